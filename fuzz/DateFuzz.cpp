// ISO 8601 dates from outside (feeds, JSON records, crash reports): a date read in either mode
// writes back as text that reads as the same date (to the millisecond with fractional seconds,
// since the writer keeps three digits), and a text of the writer's own form reads back exactly;
// seconds since the reference dates convert inside the platform's range of time.
//
// Input: a text; its first eight bytes, when there are eight, also as a double of seconds.

#include <cmath>
#include <cstring>

#include "Veltrane/Hosted/CrashReport.h"
#include "Veltrane/Support/Date.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::Date;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "Date";

std::string describe(Date date) {
    return std::to_string(date.time_since_epoch().count()) + " us since 1970";
}

void checkReading(std::string_view text, bool withFractionalSeconds) {
    const auto date = veltrane::parseISO8601(text, withFractionalSeconds);
    if (!date) {
        return;
    }
    const std::string mode = withFractionalSeconds ? "with fractional seconds" : "without";
    const std::string written = veltrane::formatISO8601(*date, withFractionalSeconds);
    const auto reread = veltrane::parseISO8601(written, withFractionalSeconds);
    const Date expected =
        withFractionalSeconds ? std::chrono::floor<std::chrono::milliseconds>(*date) : *date;
    expect(reread == expected, harness, [&] {
        return "\"" + std::string(text) + "\" reads (" + mode + ") as " + describe(*date) +
               ", written \"" + written + "\", which reads back as " +
               (reread ? describe(*reread) : std::string("nothing"));
    });
    expect(veltrane::formatISO8601(*reread, withFractionalSeconds) == written, harness,
           [&] { return "writing \"" + written + "\" again changes it"; });
    const auto crashDate = veltrane::parseCrashReportDate(std::string(text));
    expect(crashDate.has_value(), harness,
           [&] { return "\"" + std::string(text) + "\" is ISO 8601 but no crash-report date"; });
}

void checkSeconds(double seconds) {
    for (const bool fromReference : {true, false}) {
        const Date date = fromReference ? veltrane::fromReferenceSeconds(seconds)
                                        : veltrane::fromUnixSeconds(seconds);
        expect(date >= veltrane::distantPast && date <= veltrane::distantFuture, harness, [&] {
            return std::to_string(seconds) + " seconds give " + describe(date) +
                   ", outside the range of time";
        });
        const double back =
            fromReference ? veltrane::toReferenceSeconds(date) : veltrane::toUnixSeconds(date);
        const Date again =
            fromReference ? veltrane::fromReferenceSeconds(back) : veltrane::fromUnixSeconds(back);
        // Within about 270 years of the epoch a date survives the trip through a double.
        const auto years270 = std::chrono::hours(24 * 365 * 270);
        const Date epoch = fromReference ? veltrane::referenceDate : Date{};
        if (date > epoch - years270 && date < epoch + years270) {
            expect(again == date, harness,
                   [&] { return describe(date) + " changes through seconds: " + describe(again); });
        }
        (void)veltrane::formatISO8601(date, true);
        (void)veltrane::formatISO8601(date, false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = veltrane::fuzz::asText(data, size);
    checkReading(text, false);
    checkReading(text, true);
    (void)veltrane::parseCrashReportDate(std::string(text));
    if (size >= sizeof(double)) {
        double seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        checkSeconds(seconds);
    }
    return 0;
}
