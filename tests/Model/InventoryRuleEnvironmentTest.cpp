#include "Veltrane/Model/InventoryRuleEnvironment.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(InventoryRuleEnvironment, DefaultsDescribeAnUnknownHostWithoutPreferences) {
    const InventoryRuleEnvironment environment;
    EXPECT_EQ(environment.defaults, nullptr);
    EXPECT_FALSE(environment.otherApplicationIntegerPreference);
    EXPECT_EQ(environment.hostArchitecture, VeltraneArchitecture::unknown);
    EXPECT_EQ(environment.macOSVersion, "15.0.0");
}

} // namespace
} // namespace veltrane
