#include "Veltrane/Catalog/CatalogFileReading.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/RegularFile.h"

namespace veltrane {

namespace {

std::string cocoaErrorDescription(CocoaError::Code code) {
    switch (code) {
    case CocoaError::Code::fileReadUnknown:
        break;
    }
    return "The file couldn\u2019t be opened.";
}

} // namespace

CocoaError::CocoaError(Code code)
    : Error(cocoaErrorDescription(code),
            "CocoaError(code: " + std::to_string(static_cast<int>(code)) + ")")
    , code_(code) {}

Data readCatalogFile(const URL& fileURL, std::int64_t maximumBytes) {
    const std::filesystem::path path = fileURL.fileSystemPath();
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) != 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A link whose target is gone is no regular file.
        if (S_ISLNK(linkInfo.st_mode)) {
            throw CocoaError(CocoaError::Code::fileReadUnknown);
        }
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    if (!S_ISREG(info.st_mode)) {
        throw CocoaError(CocoaError::Code::fileReadUnknown);
    }
    if (maximumBytes < 0 || info.st_size > maximumBytes) {
        throw URLError(URLError::Code::dataLengthExceedsMaximum);
    }
    OpenedRegularFile file;
    try {
        file = openRegularFileForReading(path);
    } catch (const NotRegularFileError&) {
        // Replaced by something else since it was examined.
        throw CocoaError(CocoaError::Code::fileReadUnknown);
    }
    auto bytes = readWholeRegularFile(file, static_cast<std::size_t>(maximumBytes));
    if (!bytes) {
        throw URLError(URLError::Code::dataLengthExceedsMaximum);
    }
    return *std::move(bytes);
}

} // namespace veltrane
