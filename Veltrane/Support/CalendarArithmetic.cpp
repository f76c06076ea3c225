#include "Veltrane/Support/CalendarArithmetic.h"

#include <chrono>
#include <stdexcept>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace veltrane {

struct CalendarArithmetic::Zone {
    std::unique_ptr<icu::TimeZone> rules;
};

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

UCalendarDateFields field(CalendarUnit unit) {
    switch (unit) {
    case CalendarUnit::day:
        return UCAL_DATE;
    case CalendarUnit::month:
        return UCAL_MONTH;
    case CalendarUnit::year:
        return UCAL_YEAR;
    }
    throw std::invalid_argument("unknown calendar unit");
}

} // namespace

CalendarArithmetic::CalendarArithmetic(const std::string& timeZoneIdentifier)
    : identifier_(timeZoneIdentifier) {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneIdentifier)));
    // ICU answers an unknown name with its "unknown" zone, which behaves as GMT; a misspelt zone
    // must not silently become UTC.
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        throw std::invalid_argument("unknown time zone \"" + timeZoneIdentifier + "\"");
    }
    zone_ = std::make_shared<const Zone>(Zone{std::move(zone)});
}

CalendarArithmetic CalendarArithmetic::current() {
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (host && *host != icu::TimeZone::getUnknown()) {
        icu::UnicodeString id;
        host->getID(id);
        try {
            return CalendarArithmetic(utf8(id));
        } catch (const std::invalid_argument&) {
            // A host zone that ICU detects but cannot load by name: fall through to UTC.
        }
    }
    return CalendarArithmetic("UTC");
}

std::optional<Date> CalendarArithmetic::adding(CalendarUnit unit, int amount, Date start) const {
    if (start < distantPast || start > distantFuture) {
        return std::nullopt;
    }
    // ICU counts whole milliseconds; the microseconds below them ride along unchanged.
    const auto sinceEpoch = start.time_since_epoch();
    auto wholeMilliseconds = std::chrono::floor<milliseconds>(sinceEpoch);
    const microseconds rest = sinceEpoch - wholeMilliseconds;

    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone_->rules->clone(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    calendar.setTime(static_cast<UDate>(wholeMilliseconds.count()), status);
    calendar.add(field(unit), amount, status);
    const UDate moved = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Checked as a double first, so a far-off answer never overflows the conversion.
    const auto bound = [](Date date) {
        return static_cast<double>(
            std::chrono::floor<milliseconds>(date.time_since_epoch()).count());
    };
    if (!(moved >= bound(distantPast) && moved <= bound(distantFuture))) {
        return std::nullopt;
    }
    const Date result{milliseconds(static_cast<milliseconds::rep>(moved)) + rest};
    if (result > distantFuture) {
        return std::nullopt;
    }
    return result;
}

} // namespace veltrane
