#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veltrane {

// Limits on what a ZIP archive may expand into, judged from the totals line of "zipinfo -t", so a
// hostile or broken archive cannot fill the disk.
struct ZIPArchiveSafety {
    static constexpr std::int64_t maximumEntryCount = 100000;
    static constexpr std::int64_t maximumExpandedBytes = 4294967296;       // 4 GiB
    static constexpr std::int64_t maximumLargeExpandedBytes = 34359738368; // 32 GiB
    static constexpr std::int64_t freeSpaceReserveBytes = 1073741824;      // 1 GiB
    // What callers give the totals run.
    static constexpr std::string_view zipinfoPath = "/usr/bin/zipinfo";
    static constexpr double zipinfoTimeoutSeconds = 30;

    struct Totals {
        std::int64_t entryCount = 0;
        std::int64_t uncompressedBytes = 0;

        bool operator==(const Totals&) const = default;
    };

    struct Rejection {
        struct InvalidTotals {
            std::int64_t entryCount = 0;
            std::int64_t uncompressedBytes = 0;
            bool operator==(const InvalidTotals&) const = default;
        };
        struct EntryCountExceeded {
            std::int64_t actual = 0;
            std::int64_t maximum = 0;
            bool operator==(const EntryCountExceeded&) const = default;
        };
        struct ExpandedSizeExceeded {
            std::int64_t actual = 0;
            std::int64_t maximum = 0;
            bool operator==(const ExpandedSizeExceeded&) const = default;
        };
        struct InsufficientFreeSpace {
            std::int64_t required = 0;
            std::int64_t available = 0;
            bool operator==(const InsufficientFreeSpace&) const = default;
        };
        struct InspectionFailed {
            bool operator==(const InspectionFailed&) const = default;
        };

        std::variant<InvalidTotals, EntryCountExceeded, ExpandedSizeExceeded, InsufficientFreeSpace,
                     InspectionFailed>
            value;

        // The text for the user.
        [[nodiscard]] std::string message() const;

        bool operator==(const Rejection&) const = default;
    };

    // The first "N file(s), M bytes uncompressed," line of the output, on any line, with "," as
    // grouping; absent when there is none or a number does not fit.
    [[nodiscard]] static std::optional<Totals> parseTotals(std::string_view zipinfoOutput);

    // The first rule that refuses the archive, or none when it may be unpacked. Unknown free
    // space skips the space rule.
    [[nodiscard]] static std::optional<Rejection>
    evaluate(std::int64_t entryCount, std::int64_t uncompressedBytes,
             std::optional<std::int64_t> availableBytes, bool allowsLargeExpansion);
};

// A byte count as a file size for people: decimal units ("999 bytes", "12 KB", "4.3 GB").
[[nodiscard]] std::string formattedFileSize(std::int64_t bytes);

} // namespace veltrane
