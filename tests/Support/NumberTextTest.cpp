#include "Veltrane/Support/NumberText.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(NumberText, DoubleDescriptionMatchesThePlatform) {
    const std::pair<double, const char*> cases[] = {
        {120.0, "120.0"},
        {0.0001, "0.0001"},
        {10000000.0, "10000000.0"},
        {1e16, "1e+16"},
        {0.00005, "5e-05"},
        {0.000015, "1.5e-05"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000.0"},
        {9007199254740991.0, "9007199254740991.0"},
        {9007199254740992.0, "9.007199254740992e+15"},
        {-1e16, "-1e+16"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.00009999999999999999, "9.999999999999999e-05"},
        {123456.789, "123456.789"},
        {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(formatDoubleDescription(value), expected);
    }
}

TEST(NumberText, FixedRoundsLikePrintf) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {1.5, 3, "1.500"},
        {0.0005, 3, "0.001"}, // the double is slightly above one half
        {0.0015, 3, "0.002"},
        {2.675, 2, "2.67"}, // the double is slightly below one half
        {-0.0004, 3, "-0.000"},
        {12.345678, 0, "12"},
        {2.5, 0, "2"},
        {7.0, -2, "7"},
        {1e20, 1, "100000000000000000000.0"},
        {std::numeric_limits<double>::max(), 0, nullptr}, // 309 digits: printf is the reference
        {std::nan(""), 3, "nan"},
        {-std::numeric_limits<double>::infinity(), 3, "-inf"},
    };
    for (const auto& c : cases) {
        // The test process runs in the C locale, where printf is the reference.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*f", c.decimals > 0 ? c.decimals : 0, c.value);
        if (c.expected != nullptr) {
            EXPECT_EQ(formatFixed(c.value, c.decimals), c.expected) << c.value;
        }
        EXPECT_EQ(formatFixed(c.value, c.decimals), expected) << c.value;
    }
}

} // namespace
} // namespace veltrane
