#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Veltrane/Support/Date.h"

namespace veltrane {

enum class CalendarUnit { day, month, year };

// Steps in the Gregorian calendar of one time zone, as a user's calendar takes them: "one day
// later" keeps the wall-clock time across a daylight-saving change, so it is not always 86400
// seconds; larger units carry over (14 days after 25 January is 8 February); a day of month past
// the end of the target month becomes that month's last day (31 January + 1 month is the last
// day of February).
//
// A small value: copies share the immutable zone. Safe to use from any thread.
class CalendarArithmetic {
public:
    // `timeZoneIdentifier` is an IANA name such as "Europe/Berlin" or "UTC". Throws
    // std::invalid_argument for a name the time-zone database does not know.
    explicit CalendarArithmetic(const std::string& timeZoneIdentifier);

    // The user's calendar: the host's time zone (UTC when it cannot be determined).
    [[nodiscard]] static CalendarArithmetic current();

    [[nodiscard]] const std::string& timeZoneIdentifier() const { return identifier_; }

    // `start` moved by `amount` units (negative moves back). Absent when the calendar cannot
    // produce the date, e.g. when it would lie outside distantPast ... distantFuture.
    [[nodiscard]] std::optional<Date> adding(CalendarUnit unit, int amount, Date start) const;

private:
    struct Zone; // the time-zone rules, kept out of this header

    std::string identifier_;
    std::shared_ptr<const Zone> zone_;
};

} // namespace veltrane
