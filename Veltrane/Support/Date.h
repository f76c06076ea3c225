#pragma once

#include <chrono>

namespace veltrane {

// A point in time with microsecond precision. Stored dates compare exactly, so every conversion
// rounds to the microsecond.
using Date = std::chrono::sys_time<std::chrono::microseconds>;

// 2001-01-01 00:00:00 UTC, the epoch of the store, property lists and our JSON dates.
inline constexpr Date referenceDate{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}};

[[nodiscard]] double toReferenceSeconds(Date date);
[[nodiscard]] Date fromReferenceSeconds(double seconds);

[[nodiscard]] double toUnixSeconds(Date date);
[[nodiscard]] Date fromUnixSeconds(double seconds);

} // namespace veltrane
