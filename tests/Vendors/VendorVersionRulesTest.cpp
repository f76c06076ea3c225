#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"

namespace veltrane {
namespace {

TEST(AndroidStudioRules, CompareAndroidStudioBuilds) {
    using enum AndroidStudioBuildComparison;
    struct Case {
        std::string installed;
        std::string offered;
        AndroidStudioBuildComparison expected;
    };
    const std::vector<Case> cases = {
        {"AI-241.18034.62.2412.12266719", "AI-242.21829.142.2421.12409432", newer},
        {"AI-241.18034.62", "AI-241.18034.63", newer},
        {"AI-241.18034.62", "AI-241.18034.62", notNewer},
        {"AI-242.1", "AI-241.9", notNewer},
        {"AI-241.9", "AI-241.10", newer},      // numeric, not text, order
        {"AI-241", "AI-242.1", notComparable}, // one run of digits is no build
        {"241.18034.62", "AI-241.18034.63", notComparable},
        {"AI-241.18034.62", "ai-241.18034.63", notComparable},
        {"AI-241.18034.62", "AI-241.18034.63-beta", notComparable},
        {"AI-241.18034.62", "AI-241.18034.63\n", notComparable},
        {"", "", notComparable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareAndroidStudioBuilds(c.installed, c.offered), c.expected)
            << c.installed << " -> " << c.offered;
    }
}

TEST(VendorRules, IsCalendarDateVersion) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"2024.02.29", true},  // leap day
        {"2023.02.29", false}, // no leap day that year
        {"2024.02.30", false}, // the calendar would roll it over
        {"2024.04.31", false},   {"2024.12.31", true},  {"2024.13.01", false},
        {"2024.00.10", false},   {"2024.01.00", false}, {"2024.2.05", false}, // month not padded
        {"1999.01.01", false},   {"2100.01.01", false}, {"2024.01.01.1", false},
        {"2024.01.01\n", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCalendarDateVersion(c.text), c.expected) << "text: " << c.text;
    }
}

} // namespace
} // namespace veltrane
