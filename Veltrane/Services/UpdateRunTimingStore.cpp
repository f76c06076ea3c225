#include "Veltrane/Services/UpdateRunTimingStore.h"

#include "Veltrane/Services/DebugLogFiles.h"
#include "Veltrane/Support/FileIO.h"

namespace veltrane {

UpdateRunTimingStore::UpdateRunTimingStore(std::filesystem::path url, std::size_t limit)
    : url_(std::move(url))
    , limit_(limit)
    , queue_(std::string(queueLabel)) {}

std::filesystem::path UpdateRunTimingStore::defaultFileURL(const UserLibrary& library,
                                                           const MainBundle& bundle) {
    return library.logs() / productFolderName(bundle.bundleIdentifier()) / fileName;
}

std::vector<UpdateRunTimingSummary> decodeUpdateRunTimingSummaries(std::string_view text) {
    try {
        return decodeFromString<std::vector<UpdateRunTimingSummary>>(
            text, JSONCodingOptions{.dateStrategy = JSONDateStrategy::iso8601});
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<UpdateRunTimingSummary> UpdateRunTimingStore::load() {
    return queue_.sync([this] {
        Data bytes;
        try {
            bytes = readFileBounded(url_, maximumFileSize);
        } catch (const std::exception&) {
            return std::vector<UpdateRunTimingSummary>{};
        }
        return decodeUpdateRunTimingSummaries(stringFromData(bytes));
    });
}

} // namespace veltrane
