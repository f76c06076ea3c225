#include "Veltrane/Services/ZIPArchiveSafety.h"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {

namespace {

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

const Regex& totalsPattern() {
    static const Regex pattern("(?m)^([0-9,]+) files?, ([0-9,]+) bytes uncompressed,");
    return pattern;
}

std::optional<std::int64_t> parseGroupedInteger(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != ',') {
            digits.push_back(c);
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// An integer with "," between groups of three digits, as the application's English texts write
// counts.
std::string groupedInteger(std::int64_t value) {
    const std::string plain = std::to_string(value);
    const bool negative = value < 0;
    const std::string_view digits = std::string_view(plain).substr(negative ? 1 : 0);
    std::string grouped = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

} // namespace

std::string formattedFileSize(std::int64_t bytes) {
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        return fmt::format("{} {}", bytes, bytes == 1 || bytes == -1 ? "byte" : "bytes");
    }
    static constexpr std::array<std::string_view, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double scaled = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    while (std::fabs(scaled) >= 999.5 && unit + 1 < units.size()) {
        scaled /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes with one decimal, larger units with two; no trailing zeros.
    std::string number = formatFixed(scaled, unit == 0 ? 0 : unit == 1 ? 1 : 2);
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') {
            number.pop_back();
        }
        if (number.back() == '.') {
            number.pop_back();
        }
    }
    return fmt::format("{} {}", number, units[unit]);
}

std::optional<ZIPArchiveSafety::Totals>
ZIPArchiveSafety::parseTotals(std::string_view zipinfoOutput) {
    const auto match = totalsPattern().firstMatch(zipinfoOutput);
    if (!match || !match->groups.at(1) || !match->groups.at(2)) {
        return std::nullopt;
    }
    const auto entries = parseGroupedInteger(match->group(zipinfoOutput, 1));
    const auto bytes = parseGroupedInteger(match->group(zipinfoOutput, 2));
    if (!entries || !bytes) {
        return std::nullopt;
    }
    return Totals{*entries, *bytes};
}

std::optional<ZIPArchiveSafety::Rejection>
ZIPArchiveSafety::evaluate(std::int64_t entryCount, std::int64_t uncompressedBytes,
                           std::optional<std::int64_t> availableBytes, bool allowsLargeExpansion) {
    if (entryCount <= 0 || uncompressedBytes <= 0) {
        return Rejection{Rejection::InvalidTotals{entryCount, uncompressedBytes}};
    }
    if (entryCount > maximumEntryCount) {
        return Rejection{Rejection::EntryCountExceeded{entryCount, maximumEntryCount}};
    }
    const std::int64_t limit =
        allowsLargeExpansion ? maximumLargeExpandedBytes : maximumExpandedBytes;
    if (uncompressedBytes > limit) {
        return Rejection{Rejection::ExpandedSizeExceeded{uncompressedBytes, limit}};
    }
    if (!availableBytes) {
        return std::nullopt;
    }
    // Cannot overflow: the expanded size is at most 32 GiB here.
    const std::int64_t required = uncompressedBytes + freeSpaceReserveBytes;
    if (*availableBytes < required) {
        return Rejection{Rejection::InsufficientFreeSpace{required, *availableBytes}};
    }
    return std::nullopt;
}

std::string ZIPArchiveSafety::Rejection::message() const {
    return std::visit(
        Overloaded{
            [](const InvalidTotals& r) {
                return localizedFormat(
                    localized("zipArchiveSafety.invalidTotals",
                              "The update archive reported invalid extraction totals (%@ entries, "
                              "%@ bytes)."),
                    {std::to_string(r.entryCount), std::to_string(r.uncompressedBytes)});
            },
            [](const EntryCountExceeded& r) {
                return localizedFormat(
                    localized("zipArchiveSafety.entryCountExceeded",
                              "The update archive contains %@ entries, exceeding Veltrane's safe "
                              "limit of %@."),
                    {groupedInteger(r.actual), groupedInteger(r.maximum)});
            },
            [](const ExpandedSizeExceeded& r) {
                return localizedFormat(
                    localized("zipArchiveSafety.expandedSizeExceeded",
                              "The update archive expands to %@, exceeding Veltrane's safe limit "
                              "of %@."),
                    {formattedFileSize(r.actual), formattedFileSize(r.maximum)});
            },
            [](const InsufficientFreeSpace& r) {
                return localizedFormat(
                    localized("zipArchiveSafety.insufficientFreeSpace",
                              "The update needs %@ of temporary disk space, but only %@ is safely "
                              "available."),
                    {formattedFileSize(r.required), formattedFileSize(r.available)});
            },
            [](const InspectionFailed&) {
                return localized("zipArchiveSafety.inspectionFailed",
                                 "Veltrane could not safely inspect the update archive before "
                                 "extraction.");
            },
        },
        value);
}

} // namespace veltrane
