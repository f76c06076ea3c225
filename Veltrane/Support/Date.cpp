#include "Veltrane/Support/Date.h"

#include <cmath>

namespace veltrane {
namespace {

constexpr Date unixEpoch{std::chrono::sys_days{std::chrono::year{1970} / 1 / 1}};

Date fromSecondsSince(Date epoch, double seconds) {
    // Round to the microsecond so a value read back from a double equals the one written.
    const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6));
    return epoch + std::chrono::microseconds(micros);
}

double secondsSince(Date epoch, Date date) {
    return static_cast<double>((date - epoch).count()) / 1e6;
}

} // namespace

double toReferenceSeconds(Date date) { return secondsSince(referenceDate, date); }
Date fromReferenceSeconds(double seconds) { return fromSecondsSince(referenceDate, seconds); }

double toUnixSeconds(Date date) { return secondsSince(unixEpoch, date); }
Date fromUnixSeconds(double seconds) { return fromSecondsSince(unixEpoch, seconds); }

} // namespace veltrane
