#include "Veltrane/Updates/ReviewedMacOSCeiling.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(ReviewedMacOSCeilingTest, AppleSiliconFrom15UpTo28Exclusive) {
    struct Case {
        const char* architecture;
        const char* version;
        bool within;
    };
    const Case cases[] = {
        {"arm64", "15.0", true},       {"arm64", "15", true},
        {"arm64", "27.9.1", true},     {"arm64", "27.99999.99999", true},
        {"arm64", "28.0", false},      {"arm64", "28", false},
        {"arm64", "14.7", false},      {"arm64", "15.0.0.1", false},
        {"arm64", "15.0 beta", false}, {"arm64", "1000.0", false},
        {"arm64", "15.123456", false}, {"arm64", "15.0\n", false},
        {"arm64", "", false},          {"x86_64", "20.0", false},
        {"unknown", "20.0", false},    {"ARM64", "20.0", false},
        {"arm64e", "20.0", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(isWithinReviewedMacOSCeiling(testCase.architecture, testCase.version),
                  testCase.within)
            << testCase.architecture << " " << testCase.version;
        EXPECT_EQ(isWithinRosettaQualificationWindow(testCase.architecture, testCase.version),
                  testCase.within)
            << testCase.architecture << " " << testCase.version;
    }
}

} // namespace
} // namespace veltrane
