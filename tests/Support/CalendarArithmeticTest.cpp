#include "Veltrane/Support/CalendarArithmetic.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A moment given in UTC.
Date utc(year_month_day day, hours hour = 0h, minutes minute = 0min) {
    return Date{sys_days{day} + hour + minute};
}

TEST(CalendarArithmetic, StepsCarryOverAndKeepTheWallClockTime) {
    const CalendarArithmetic berlin("Europe/Berlin");
    struct Case {
        CalendarUnit unit;
        int amount;
        Date start;
        Date expected;
    };
    const Case cases[] = {
        // 14 days after 25 January is 8 February (10:00 in Berlin, UTC+1).
        {CalendarUnit::day, 14, utc(2024y / 1 / 25, 9h), utc(2024y / 2 / 8, 9h)},
        // Across the spring change a day is 23 hours: 12:00 CET to 12:00 CEST.
        {CalendarUnit::day, 1, utc(2024y / 3 / 30, 11h), utc(2024y / 3 / 31, 10h)},
        // A day of month past the end of the target month becomes its last day.
        {CalendarUnit::month, 1, utc(2024y / 1 / 31, 9h), utc(2024y / 2 / 29, 9h)},
        {CalendarUnit::month, 1, utc(2023y / 1 / 31, 9h), utc(2023y / 2 / 28, 9h)},
        {CalendarUnit::month, 6, utc(2024y / 8 / 31, 8h), utc(2025y / 2 / 28, 9h)},
        {CalendarUnit::month, -1, utc(2024y / 3 / 31, 8h), utc(2024y / 2 / 29, 9h)},
        {CalendarUnit::year, 20, utc(2024y / 3 / 15, 9h), utc(2044y / 3 / 15, 9h)},
        {CalendarUnit::year, 1, utc(2024y / 2 / 29, 9h), utc(2025y / 2 / 28, 9h)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(berlin.adding(c.unit, c.amount, c.start), c.expected)
            << "amount " << c.amount << " from " << c.start.time_since_epoch().count();
    }
}

TEST(CalendarArithmetic, TheZoneDecidesWhichDayOfTheMonthItIs) {
    // 23:30 UTC on 30 January is 00:30 on 31 January in Berlin: a month later is the last day of
    // February there, one day earlier than in UTC.
    const Date start = utc(2024y / 1 / 30, 23h, 30min);
    EXPECT_EQ(CalendarArithmetic("Europe/Berlin").adding(CalendarUnit::month, 1, start),
              utc(2024y / 2 / 28, 23h, 30min));
    EXPECT_EQ(CalendarArithmetic("UTC").adding(CalendarUnit::month, 1, start),
              utc(2024y / 2 / 29, 23h, 30min));
}

TEST(CalendarArithmetic, KeepsMicrosecondsAndRefusesDatesOutOfRange) {
    const CalendarArithmetic calendar("UTC");
    const Date start = utc(2024y / 1 / 1) + 123456us;
    EXPECT_EQ(calendar.adding(CalendarUnit::day, 1, start), utc(2024y / 1 / 2) + 123456us);
    const Date beforeEpoch = utc(1969y / 12 / 31) + 999999us;
    EXPECT_EQ(calendar.adding(CalendarUnit::day, 1, beforeEpoch), utc(1970y / 1 / 1) + 999999us);

    EXPECT_EQ(calendar.adding(CalendarUnit::year, 20, distantFuture - days(1)), std::nullopt);
    EXPECT_EQ(calendar.adding(CalendarUnit::day, 1, Date::max()), std::nullopt);
}

TEST(CalendarArithmetic, UnknownZoneIsRefusedAndTheHostZoneIsUsable) {
    EXPECT_THROW(CalendarArithmetic("Europe/Atlantis"), std::invalid_argument);
    const auto current = CalendarArithmetic::current();
    EXPECT_FALSE(current.timeZoneIdentifier().empty());
    EXPECT_TRUE(current.adding(CalendarUnit::day, 1, utc(2024y / 6 / 1)).has_value());
}

} // namespace
} // namespace veltrane
