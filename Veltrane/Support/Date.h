#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// A point in time with microsecond precision. Stored dates compare exactly, so every conversion
// rounds to the microsecond.
using Date = std::chrono::sys_time<std::chrono::microseconds>;

// 2001-01-01 00:00:00 UTC, the epoch of the store, property lists and our JSON dates.
inline constexpr Date referenceDate{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}};

// The platform's far ends of time: 0001-01-01 and 4001-01-01, 00:00:00 UTC. Conversions from
// seconds clamp to them, so no double can produce a date that overflows later arithmetic.
inline constexpr Date distantPast{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};
inline constexpr Date distantFuture{std::chrono::sys_days{std::chrono::year{4001} / 1 / 1}};

// Seconds since `referenceDate` / since 1970-01-01 00:00:00 UTC. Within about 270 years of the
// epoch a microsecond date survives the trip through a double exactly:
// fromReferenceSeconds(toReferenceSeconds(d)) == d.
[[nodiscard]] double toReferenceSeconds(Date date);
[[nodiscard]] double toUnixSeconds(Date date);

// Rounds to the nearest microsecond. Values before `distantPast` or after `distantFuture`
// (infinities included) clamp to those dates; NaN, which names no time, gives the epoch itself.
[[nodiscard]] Date fromReferenceSeconds(double seconds);
[[nodiscard]] Date fromUnixSeconds(double seconds);

// ISO 8601 internet date-time in UTC: "2024-03-05T07:08:09Z", or with exactly three fractional
// digits (truncated, as the platform's formatter writes them) "2024-03-05T07:08:09.123Z".
[[nodiscard]] std::string formatISO8601(Date date, bool withFractionalSeconds);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a numeric offset ("+02:00" or "+0200"), as the
// platform's internet date-time formatter does in its two modes:
// - without fractional seconds, a fractional part is refused;
// - with fractional seconds, one is required (".s" with one or more digits; digits past the
//   microsecond are dropped).
// Absent for anything else: out-of-range fields (month 13, February 30, hour 24, second 60),
// missing zone, lower-case "t"/"z", surrounding text.
[[nodiscard]] std::optional<Date> parseISO8601(std::string_view text, bool withFractionalSeconds);

} // namespace veltrane
