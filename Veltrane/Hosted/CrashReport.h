#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The bundle identifier assumed when the main bundle has none.
inline constexpr std::string_view defaultVeltraneBundleIdentifier =
    "com.zantiva-technologies.veltrane";

// One stack frame of a crash summary: only the application's own image and system images.
struct VeltraneCrashFrame {
    std::string image;
    std::optional<std::string> imageUUID;
    std::optional<std::string> symbol;
    std::optional<std::uint64_t> offset;

    bool operator==(const VeltraneCrashFrame&) const = default;

    // The first 40 frames of a list of frame objects that parse; empty for anything else.
    [[nodiscard]] static std::vector<VeltraneCrashFrame> frames(const JSON* value,
                                                                std::span<const JSON> usedImages);
    [[nodiscard]] static std::optional<VeltraneCrashFrame> parse(const JSON& frame,
                                                                 std::span<const JSON> usedImages);
};

// A small, sanitised summary of one of the application's own crash reports.
struct VeltraneCrashSummary {
    // ISO 8601 in UTC with milliseconds.
    std::string capturedAt;
    std::optional<std::string> appVersion;
    std::optional<std::string> appBuild;
    std::optional<std::string> exceptionType;
    std::optional<std::string> signal;
    std::optional<std::string> terminationNamespace;
    std::optional<std::string> terminationCode;
    std::vector<VeltraneCrashFrame> faultFrames;
    std::vector<VeltraneCrashFrame> exceptionFrames;

    bool operator==(const VeltraneCrashSummary&) const = default;

    // Reads a report (a one-line JSON header, a line feed, a JSON body) of a crash of the
    // application `bundleIdentifier` captured within the last 7 days (up to 5 minutes ahead of
    // `now`); absent for anything else.
    [[nodiscard]] static std::optional<VeltraneCrashSummary>
    parse(std::span<const std::uint8_t> report, std::string_view bundleIdentifier, Date now);
};

// The recent crash reports of the application, for an issue report.
struct VeltraneCrashEvidence {
    enum class Availability { available, notFound, unavailable };

    Availability availability = Availability::notFound;
    // At most 3, newest capture first.
    std::vector<VeltraneCrashSummary> reports;

    bool operator==(const VeltraneCrashEvidence&) const = default;

    // Looks at the "Veltrane-*.ips" files of the last 7 days in `reportsFolder`, reads at most 20
    // of them (each at most 2 MiB) and keeps the 3 newest summaries. Never fails: a folder that
    // cannot be listed, or qualifying files that cannot be read when nothing else gives a
    // summary, make the result `unavailable`. Blocking file reads; run it off the main thread.
    [[nodiscard]] static VeltraneCrashEvidence collect(const std::filesystem::path& reportsFolder,
                                                       std::string_view bundleIdentifier, Date now);
};

inline constexpr auto crashEvidenceAvailabilityRawValues =
    makeRawValueTable<VeltraneCrashEvidence::Availability>({
        {VeltraneCrashEvidence::Availability::available, "available"},
        {VeltraneCrashEvidence::Availability::notFound, "notFound"},
        {VeltraneCrashEvidence::Availability::unavailable, "unavailable"},
    });
[[nodiscard]] inline std::string_view toRawValue(VeltraneCrashEvidence::Availability value) {
    return crashEvidenceAvailabilityRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<VeltraneCrashEvidence::Availability>
fromRawValue(std::string_view raw, std::type_identity<VeltraneCrashEvidence::Availability>) {
    return crashEvidenceAvailabilityRawValues.fromRaw(raw);
}

// A capture time: ISO 8601 with or without fractional seconds, or "yyyy-MM-dd HH:mm:ss.SSS Z"
// ("2026-01-02 03:04:05.678 +0100").
[[nodiscard]] std::optional<Date> parseCrashReportDate(const std::optional<std::string>& text);

void encodeJSON(JSONWriter& writer, const VeltraneCrashFrame& frame);
[[nodiscard]] VeltraneCrashFrame decodeJSON(const JSONReader& reader,
                                            std::type_identity<VeltraneCrashFrame>);
void encodeJSON(JSONWriter& writer, const VeltraneCrashSummary& summary);
[[nodiscard]] VeltraneCrashSummary decodeJSON(const JSONReader& reader,
                                              std::type_identity<VeltraneCrashSummary>);
void encodeJSON(JSONWriter& writer, const VeltraneCrashEvidence& evidence);
[[nodiscard]] VeltraneCrashEvidence decodeJSON(const JSONReader& reader,
                                               std::type_identity<VeltraneCrashEvidence>);

} // namespace veltrane
