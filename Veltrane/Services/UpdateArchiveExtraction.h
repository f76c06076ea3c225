#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

// The one error an update archive extraction reports: domain "Veltrane.Archive", code 1, and one
// of the fixed sentences below as its description.
class UpdateArchiveExtractionError : public Error {
public:
    explicit UpdateArchiveExtractionError(std::string message);

    static constexpr std::string_view domain = "Veltrane.Archive";
    static constexpr int code = 1;
};

namespace archive_extraction_message {
inline constexpr std::string_view couldNotOpen = "The update archive could not be opened.";
inline constexpr std::string_view unsupported = "This update is not a supported archive.";
inline constexpr std::string_view passwordProtected =
    "Password-protected update archives are not supported.";
inline constexpr std::string_view exceedsLimit = "The update archive exceeds the extraction limit.";
inline constexpr std::string_view unsafePath = "The update archive contains an unsafe path.";
inline constexpr std::string_view emptyPath = "The update archive contains an empty path.";
inline constexpr std::string_view conflictingPaths =
    "The update archive contains conflicting paths or unsupported links.";
inline constexpr std::string_view unsupportedFileType =
    "The update archive contains an unsupported file type.";
inline constexpr std::string_view linkOutside =
    "The update archive contains a link outside its folder.";
inline constexpr std::string_view tooLarge = "The update archive is too large to extract.";
inline constexpr std::string_view notEnoughSpace =
    "There isn't enough free space to extract this update.";
inline constexpr std::string_view unsafeEntryPrefix =
    "The update archive could not be safely extracted: ";
inline constexpr std::string_view damagedOrIncomplete =
    "The update archive is damaged or incomplete.";
inline constexpr std::string_view couldNotWrite = "The update archive could not be written.";
inline constexpr std::string_view damagedOrEmpty = "The update archive is damaged or empty.";
inline constexpr std::string_view couldNotFinalize = "The extracted update could not be finalized.";
} // namespace archive_extraction_message

// Returns true to stop the run; polled on the extracting thread before each entry and each block.
using ArchiveCancellationQuery = std::function<bool()>;

// Limits of one run.
struct UpdateArchiveExtractionLimits {
    static constexpr std::size_t readBlockSize = 65'536;
    static constexpr std::uint64_t maximumEntries = 50'000;
    static constexpr std::chrono::seconds maximumRunTime{120};
    static constexpr std::size_t maximumPathLength = 4'096; // UTF-16 units
    static constexpr std::int64_t maximumTotalSize = 4'294'967'296;
    static constexpr std::int64_t freeSpaceReserve = 1'073'741'824;
    static constexpr std::uint64_t freeSpaceCheckInterval = 256;
};

// What a run asks of the system, replaceable in tests: the monotonic clock of the deadline and
// the free bytes of the destination's volume (absent when they cannot be read).
struct UpdateArchiveExtractionEnvironment {
    const Clock* clock = &systemClock();
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeSpace =
        volumeFreeSpace;

    [[nodiscard]] static std::optional<std::int64_t>
    volumeFreeSpace(const std::filesystem::path& path);
};

// Unpacks an update archive read from `descriptor` (positioned at its start; the caller keeps
// and closes it) into the existing folder `destination`, refusing anything that could write
// outside it, overwrite one entry with another, plant device files or links, exhaust the disk or
// run without end. A link is judged by where it leads through the links extracted before it, so
// none is left leading out of the folder, and no entry is written through a link. Returns true
// on success; otherwise false with the first refusal in `error`
// when given. A cancellation is reported with the extraction-limit message. Entries written
// before a refusal stay; nothing is removed. Never throws.
bool extractUpdateArchive(int descriptor, const std::filesystem::path& destination, bool sevenZip,
                          const ArchiveCancellationQuery& isCancelled,
                          std::optional<UpdateArchiveExtractionError>* error,
                          const UpdateArchiveExtractionEnvironment& environment = {});

// Tar compressed with gzip, xz or bzip2, or uncompressed; never cancelled.
bool extractTarUpdateArchive(int descriptor, const std::filesystem::path& destination,
                             std::optional<UpdateArchiveExtractionError>* error);
bool extractTarUpdateArchiveCancellable(int descriptor, const std::filesystem::path& destination,
                                        const ArchiveCancellationQuery& isCancelled,
                                        std::optional<UpdateArchiveExtractionError>* error);
bool extract7ZipUpdateArchiveCancellable(int descriptor, const std::filesystem::path& destination,
                                         const ArchiveCancellationQuery& isCancelled,
                                         std::optional<UpdateArchiveExtractionError>* error);

} // namespace veltrane
