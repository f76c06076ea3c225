#include "Veltrane/Support/Date.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using namespace std::chrono;

Date at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, long micros = 0) {
    return Date{sys_days{year{y} / m / d}} + hours(hh) + minutes(mm) + seconds(ss) +
           microseconds(micros);
}

TEST(Date, SecondsRoundTripExactlyToTheMicrosecond) {
    const Date dates[] = {
        referenceDate,
        referenceDate + microseconds(1),
        referenceDate - microseconds(1),
        at(1969, 12, 31, 23, 59, 59, 999'999),
        at(1970, 1, 1),
        at(1900, 3, 1, 12, 0, 0, 123'457),
        at(1776, 7, 4, 1, 2, 3, 4),
        at(2038, 1, 19, 3, 14, 8, 500'001),
        at(2024, 2, 29, 23, 59, 59, 999'999),
        at(2230, 6, 1, 0, 0, 0, 999'999),
        // Far away a double no longer holds microseconds, but whole seconds still survive.
        at(3999, 12, 31, 23, 59, 59),
        at(2, 1, 1, 0, 0, 1),
    };
    for (const Date date : dates) {
        EXPECT_EQ(fromReferenceSeconds(toReferenceSeconds(date)), date) << toReferenceSeconds(date);
        EXPECT_EQ(fromUnixSeconds(toUnixSeconds(date)), date) << toUnixSeconds(date);
    }
}

TEST(Date, SecondsHaveTheirEpochsAndRoundToTheMicrosecond) {
    EXPECT_EQ(toReferenceSeconds(at(2001, 1, 1)), 0.0);
    EXPECT_EQ(toReferenceSeconds(at(1970, 1, 1)), -978'307'200.0);
    EXPECT_EQ(toUnixSeconds(at(2001, 1, 1)), 978'307'200.0);
    EXPECT_EQ(toReferenceSeconds(at(2001, 1, 1, 0, 0, 1, 500'000)), 1.5);
    EXPECT_EQ(fromReferenceSeconds(-0.25), referenceDate - milliseconds(250));
    EXPECT_EQ(fromReferenceSeconds(1.0000004), referenceDate + seconds(1));
    EXPECT_EQ(fromReferenceSeconds(1.0000006), referenceDate + seconds(1) + microseconds(1));
    EXPECT_EQ(fromUnixSeconds(1'700'000'000.25), at(2023, 11, 14, 22, 13, 20, 250'000));
}

TEST(Date, NonFiniteAndHugeSecondsAreDefined) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fromReferenceSeconds(std::nan("")), referenceDate);
    EXPECT_EQ(fromUnixSeconds(std::nan("")), at(1970, 1, 1));
    EXPECT_EQ(fromReferenceSeconds(infinity), distantFuture);
    EXPECT_EQ(fromReferenceSeconds(-infinity), distantPast);
    EXPECT_EQ(fromUnixSeconds(1e300), distantFuture);
    EXPECT_EQ(fromUnixSeconds(-1e300), distantPast);
    EXPECT_EQ(distantFuture, at(4001, 1, 1));
    EXPECT_EQ(distantPast, at(1, 1, 1));
    // Far past the int64 range of microseconds the conversion back saturates too.
    EXPECT_GT(toReferenceSeconds(Date::max()), 9e12);
    EXPECT_LT(toUnixSeconds(Date::min()), -9e12);
    EXPECT_EQ(formatISO8601(Date::max(), true), "294247-01-10T04:00:54.775Z");
    EXPECT_EQ(formatISO8601(Date::min(), true), "-290308-12-21T19:59:05.224Z");
}

TEST(Date, FormatsISO8601InUTC) {
    struct Case {
        Date date;
        const char* whole;
        const char* fractional;
    };
    const Case cases[] = {
        {at(2024, 3, 5, 7, 8, 9, 123'456), "2024-03-05T07:08:09Z", "2024-03-05T07:08:09.123Z"},
        {at(2024, 3, 5, 7, 8, 9, 999'999), "2024-03-05T07:08:09Z", "2024-03-05T07:08:09.999Z"},
        {at(1969, 12, 31, 23, 59, 59, 500'000), "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.500Z"},
        {at(1900, 2, 28, 0, 0, 0, 1'000), "1900-02-28T00:00:00Z", "1900-02-28T00:00:00.001Z"},
        {at(2400, 2, 29, 12, 0, 0), "2400-02-29T12:00:00Z", "2400-02-29T12:00:00.000Z"},
        {at(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.000Z"},
        {at(1, 1, 1), "0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatISO8601(c.date, false), c.whole);
        EXPECT_EQ(formatISO8601(c.date, true), c.fractional);
        // Reading the text back gives the date cut to what the text holds.
        EXPECT_EQ(parseISO8601(c.whole, false), Date(floor<seconds>(c.date))) << c.whole;
        EXPECT_EQ(parseISO8601(c.fractional, true), Date(floor<milliseconds>(c.date)))
            << c.fractional;
    }
}

TEST(Date, ParsesISO8601InBothModes) {
    struct Case {
        const char* text;
        bool fractional;
        Date expected;
    };
    const Case cases[] = {
        {"2024-03-05T07:08:09Z", false, at(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T07:08:09+02:00", false, at(2024, 3, 5, 5, 8, 9)},
        {"2024-03-05T07:08:09+0200", false, at(2024, 3, 5, 5, 8, 9)},
        {"2024-12-31T23:30:00-01:00", false, at(2025, 1, 1, 0, 30, 0)},
        {"2024-03-05T07:08:09-05:30", false, at(2024, 3, 5, 12, 38, 9)},
        {"2024-02-29T00:00:00Z", false, at(2024, 2, 29)},
        {"1950-06-15T12:00:00Z", false, at(1950, 6, 15, 12)},
        {"2100-01-01T00:00:00Z", false, at(2100, 1, 1)},
        {"2024-03-05T07:08:09.1Z", true, at(2024, 3, 5, 7, 8, 9, 100'000)},
        {"2024-03-05T07:08:09.123Z", true, at(2024, 3, 5, 7, 8, 9, 123'000)},
        {"2024-03-05T07:08:09.123456Z", true, at(2024, 3, 5, 7, 8, 9, 123'456)},
        {"2024-03-05T07:08:09.1234569Z", true, at(2024, 3, 5, 7, 8, 9, 123'456)},
        {"2024-03-05T07:08:09.500+01:00", true, at(2024, 3, 5, 6, 8, 9, 500'000)},
        {"1969-12-31T23:59:59.250Z", true, at(1969, 12, 31, 23, 59, 59, 250'000)},
        {"9999-12-31T23:59:59+00:00", false, at(9999, 12, 31, 23, 59, 59)},
        {"0000-01-01T00:00:00Z", false, at(0, 1, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseISO8601(c.text, c.fractional), c.expected) << c.text;
    }
}

TEST(Date, RefusesMalformedISO8601) {
    struct Case {
        const char* text;
        bool fractional;
    };
    const Case cases[] = {
        {"2024-03-05T07:08:09.123Z", false}, // fraction where none is allowed
        {"2024-03-05T07:08:09Z", true},      // fraction required
        {"2024-03-05T07:08:09.Z", true},
        {"2024-13-01T00:00:00Z", false},
        {"2024-00-01T00:00:00Z", false},
        {"2024-01-32T00:00:00Z", false},
        {"2024-02-30T00:00:00Z", false},
        {"2023-02-29T00:00:00Z", false},
        {"2024-01-01T24:00:00Z", false},
        {"2024-01-01T12:60:00Z", false},
        {"2024-01-01T12:00:60Z", false},
        {"2024-01-01T12:00:00", false},
        {"2024-01-01T12:00:00z", false},
        {"2024-01-01t12:00:00Z", false},
        {"2024-01-01 12:00:00Z", false},
        {" 2024-01-01T12:00:00Z", false},
        {"2024-01-01T12:00:00Z ", false},
        {"2024-1-01T12:00:00Z", false},
        {"24-01-01T12:00:00Z", false},
        {"2024-01-01T12:00:00+2:00", false},
        {"2024-01-01T12:00:00+02", false},
        {"2024-01-01T12:00:00+24:00", false},
        {"2024-01-01T12:00:00+02:60", false},
        // An offset that moves the instant out of the four-digit years could not be written back.
        {"9999-12-31T23:00:00-01:00", false},
        {"0000-01-01T00:00:00+00:01", false},
        {"", false},
        {"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseISO8601(c.text, c.fractional), std::nullopt) << c.text;
    }
}

} // namespace
} // namespace veltrane
