#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// The stored timing record of one update run.
struct UpdateRunTimingSummary {
    enum class Kind { availableUpdates, homebrew };
    enum class Outcome { running, completed, needsAttention, stopped, failed };

    struct Measurement {
        std::int64_t count = 0;
        double totalSeconds = 0;
        double longestSeconds = 0;

        bool operator==(const Measurement&) const = default;
    };

    UUID id;
    Kind kind = Kind::availableUpdates;
    Date startedAt{};
    std::string version;
    std::string build;
    std::int64_t applicationCount = 0;
    std::optional<Date> finishedAt;
    double durationSeconds = 0;
    Outcome outcome = Outcome::running;
    // Keyed by metric name.
    std::map<std::string, Measurement> measurements;

    bool operator==(const UpdateRunTimingSummary&) const = default;
};

inline constexpr auto updateRunTimingKindRawValues =
    makeRawValueTable<UpdateRunTimingSummary::Kind>({
        {UpdateRunTimingSummary::Kind::availableUpdates, "availableUpdates"},
        {UpdateRunTimingSummary::Kind::homebrew, "homebrew"},
    });
[[nodiscard]] inline std::string_view toRawValue(UpdateRunTimingSummary::Kind kind) {
    return updateRunTimingKindRawValues.toRaw(kind);
}
[[nodiscard]] inline std::optional<UpdateRunTimingSummary::Kind>
fromRawValue(std::string_view raw, std::type_identity<UpdateRunTimingSummary::Kind>) {
    return updateRunTimingKindRawValues.fromRaw(raw);
}

inline constexpr auto updateRunTimingOutcomeRawValues =
    makeRawValueTable<UpdateRunTimingSummary::Outcome>({
        {UpdateRunTimingSummary::Outcome::running, "running"},
        {UpdateRunTimingSummary::Outcome::completed, "completed"},
        {UpdateRunTimingSummary::Outcome::needsAttention, "needsAttention"},
        {UpdateRunTimingSummary::Outcome::stopped, "stopped"},
        {UpdateRunTimingSummary::Outcome::failed, "failed"},
    });
[[nodiscard]] inline std::string_view toRawValue(UpdateRunTimingSummary::Outcome outcome) {
    return updateRunTimingOutcomeRawValues.toRaw(outcome);
}
[[nodiscard]] inline std::optional<UpdateRunTimingSummary::Outcome>
fromRawValue(std::string_view raw, std::type_identity<UpdateRunTimingSummary::Outcome>) {
    return updateRunTimingOutcomeRawValues.fromRaw(raw);
}

void encodeJSON(JSONWriter& writer, const UpdateRunTimingSummary::Measurement& measurement);
UpdateRunTimingSummary::Measurement
decodeJSON(const JSONReader& reader, std::type_identity<UpdateRunTimingSummary::Measurement>);
void encodeJSON(JSONWriter& writer, const UpdateRunTimingSummary& summary);
UpdateRunTimingSummary decodeJSON(const JSONReader& reader,
                                  std::type_identity<UpdateRunTimingSummary>);

} // namespace veltrane
