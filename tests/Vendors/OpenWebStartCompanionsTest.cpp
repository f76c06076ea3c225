#include <gtest/gtest.h>

#include "Veltrane/Vendors/OpenWebStart/OpenWebStartCompanions.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

AppInventoryItem bundle(std::string path, std::string identifier, std::string version = "1.9") {
    return testing::makeTestItem([&](AppInventoryItem& item) {
        item.id = path;
        item.path = path;
        item.bundleIdentifier = std::move(identifier);
        item.version = std::move(version);
        item.teamIdentifier = "TEAM123456";
    });
}

TEST(OpenWebStartCompanions, UnconfiguredIdentityRemovesNothing) {
    const std::vector<AppInventoryItem> items = {
        bundle("/Applications/OpenWebStart/OpenWebStart javaws.app", "launcher"),
        bundle("/Applications/OpenWebStart/Settings.app", "companion")};
    EXPECT_EQ(removingOpenWebStartCompanions(items), items);
}

TEST(OpenWebStartCompanions, CompanionBesideMatchingLauncherIsRemoved) {
    const OpenWebStartCompanionIdentity identity{{"companion.settings"}, "TEAM123456"};
    const auto launcher = bundle("/Apps/OWS/OpenWebStart javaws.app", "launcher");
    const auto companion = bundle("/Apps/OWS/Settings.app", "Companion.Settings");
    const auto elsewhere = bundle("/Apps/Other/Settings.app", "companion.settings");
    const auto otherVersion = bundle("/Apps/OWS/Settings 2.app", "companion.settings", "2.0");
    auto otherTeam = bundle("/Apps/OWS/Settings 3.app", "companion.settings");
    otherTeam.teamIdentifier = "OTHER00000";
    const auto result = removingOpenWebStartCompanions(
        {launcher, companion, elsewhere, otherVersion, otherTeam}, identity);
    EXPECT_EQ(result,
              (std::vector<AppInventoryItem>{launcher, elsewhere, otherVersion, otherTeam}));
}

} // namespace
} // namespace veltrane
