#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Reads one small member (at most 64 KiB) of a ZIP archive through exactly four byte-range
// requests: the archive's tail, its central directory, the member's local header, and the
// member's name, extra field and data. Every inconsistency between the archive's structures and
// every answer outside the limits is refused with URLError(cannotParseResponse); nothing is
// repaired or guessed, retried or cached. The reader never loads URLs itself: the caller hands it
// a RangeLoader (an HTTP one, or the file-backed one of readLocalArchiveMember).
class PublisherZIPMetadata {
public:
    PublisherZIPMetadata() = delete;

    // One accepted range of the archive. Invariants: 0 <= start <= end < total <= maximum archive
    // size; data holds end - start + 1 bytes; at least one of etag and modified is present.
    struct Part {
        Data data;
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t total = 0;
        std::optional<std::string> etag;     // strong entity tag as received, quotes included
        std::optional<std::string> modified; // Last-Modified as received

        bool operator==(const Part&) const = default;
    };

    // What a loader hands back: the body and the response it came with.
    struct LoadedRange {
        Data body;
        HTTPResponse response;
    };

    // Executes one range request. `maximumLength` is the largest body the reader accepts for it; a
    // loader may stop reading there, and the reader checks the length in any case. Whatever it
    // throws reaches the reader's caller unchanged.
    using RangeLoader =
        std::function<LoadedRange(const HTTPRequest& request, std::int64_t maximumLength)>;

    static constexpr std::int64_t maximumArchiveSize = 536'870'912;
    static constexpr std::int64_t tailLength = 65'557; // 22 + the longest comment
    static constexpr std::int64_t maximumEntryCount = 49'999;
    static constexpr std::int64_t maximumDirectorySize = 2'097'152;
    static constexpr std::int64_t maximumMemberSize = 65'536;
    static constexpr std::int64_t maximumDataRangeLength = 131'072;
    static constexpr double requestTimeoutSeconds = 8.0;

    // The uncompressed bytes (1 to 65,536) of the member stored under `name` ("/" separated,
    // compared up to Unicode canonical equivalence). Throws URLError(cannotParseResponse) for
    // every refusal; passes on the loader's errors and CancellationError unchanged.
    [[nodiscard]] static Data
    readMember(std::string_view name, const URL& archiveURL, const RangeLoader& loader,
               const std::stop_token& stopToken = TaskContext::current().stopToken);

    // Fetches one range ("-65557" or "first-last", the text after "bytes=") and accepts it only
    // as a genuine 206 answer for exactly this resource and range, of an archive of at most
    // 512 MiB, and, when `validator` is given, of the very same version of the archive.
    [[nodiscard]] static Part
    fetchPart(std::string_view range, const URL& archiveURL, std::int64_t maximumLength,
              const std::optional<Part>& validator, const RangeLoader& loader,
              const std::stop_token& stopToken = TaskContext::current().stopToken);

    // The member of a ZIP archive on the local disk, read with the same four ranges and checks
    // through a file-backed loader. A path with a symbolic link anywhere, a file that is not a
    // regular file, is empty or larger than 512 MiB, or that changes during the read is refused
    // with URLError(cannotParseResponse); errors opening or reading the file pass on unchanged.
    [[nodiscard]] static Data
    readLocalArchiveMember(std::string_view name, const URL& fileURL,
                           const std::stop_token& stopToken = TaskContext::current().stopToken);

    // The fixed URL that local reads request and the file-backed loader answers for. It is never
    // contacted.
    [[nodiscard]] static const URL& localPlaceholderURL();

    // A file's identity while a local read runs: its size and modification time.
    struct LocalFileStamp {
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;     // since 1970
        std::int64_t modifiedNanoseconds = 0; // within the second

        bool operator==(const LocalFileStamp&) const = default;
    };

    // The file-backed loader, bound to the placeholder URL, the standardized file URL and the
    // file's stamp when the read started. It answers each range from the file with a synthetic
    // 206 response carrying a Content-Range and a strong entity tag built from the stamp.
    [[nodiscard]] static RangeLoader localArchiveLoader(URL placeholderURL, URL fileURL,
                                                        LocalFileStamp stamp);

    // The entity tag of the synthetic responses: "\"local-" + size + "-" + modification time in
    // seconds since 1970 (shortest text that reads back, "1700000000.0" when integral) + "\"".
    [[nodiscard]] static std::string localEntityTag(const LocalFileStamp& stamp);
};

} // namespace veltrane
