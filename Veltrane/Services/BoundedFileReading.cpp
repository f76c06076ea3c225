#include "Veltrane/Services/BoundedFileReading.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Veltrane/Support/RegularFile.h"
#include "Veltrane/Vendors/Firefox/FirefoxUpdateError.h"

namespace veltrane {

Data readBoundedFileData(const URL& fileURL, std::int64_t maximumBytes) {
    const OpenedRegularFile file = openRegularFileForReading(fileURL.fileSystemPath());
    if (maximumBytes < 0) {
        throw FirefoxUpdateError(FirefoxUpdateError::Kind::unknownDistribution);
    }
    const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(maximumBytes), std::numeric_limits<std::size_t>::max()));
    auto bytes = readWholeRegularFile(file, limit);
    if (!bytes || bytes->empty()) {
        throw FirefoxUpdateError(FirefoxUpdateError::Kind::unknownDistribution);
    }
    return std::move(*bytes);
}

} // namespace veltrane
