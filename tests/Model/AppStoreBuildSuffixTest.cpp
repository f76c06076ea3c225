#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/VersionAxis.h"
#include "Veltrane/Sources/AppVersionComparator.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Order = std::optional<ComparisonResult>;

TEST(AppStoreBuildSuffix, OfferedSuffixAgainstInstalledBuild) {
    struct Case {
        std::string version;
        std::string build;
        std::string offered;
        Order expected;
    };
    const std::vector<Case> cases = {
        {"1.4.2", "310", "1.4.2.310", ComparisonResult::orderedSame},
        {"1.4.2", "310", "1.4.2.311", ComparisonResult::orderedDescending},
        {"1.4.2", "310", "1.4.2.309", ComparisonResult::orderedAscending},
        // The long form of the installed build loses its version first.
        {"1.4.2", "1.4.2.309", "1.4.2.310", ComparisonResult::orderedDescending},
        {" 1.4.2\n", " 310 ", " 1.4.2.310 ", ComparisonResult::orderedSame},
        // Only three-part versions, plain dotted numbers, and one extra number.
        {"1.4", "310", "1.4.310", std::nullopt},
        {"1.4.2.1", "310", "1.4.2.1.310", std::nullopt},
        {"1.4.2b", "310", "1.4.2b.310", std::nullopt},
        {"1.4..2", "310", "1.4..2.310", std::nullopt},
        {"1.4.2", "310", "1.5.0.310", std::nullopt},
        {"1.4.2", "310", "1.4.2", std::nullopt},
        {"1.4.2", "310", "1.4.2.310.1", std::nullopt},
        {"1.4.2", "31.0", "1.4.2.310", std::nullopt},
        {"1.4.2", "310a", "1.4.2.310", std::nullopt},
        {"1.4.2", "", "1.4.2.310", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appStoreBuildSuffixOrder(c.version, c.build, c.offered), c.expected)
            << c.version << " (" << c.build << ") offered " << c.offered;
    }
}

TEST(AppStoreBuildSuffix, CatalogListingTrust) {
    struct Case {
        Item::Source source;
        Item::UpdateChannel channel;
        std::string bundleIdentifier;
        bool expected;
    };
    using S = Item::Source;
    using C = Item::UpdateChannel;
    const std::vector<Case> cases = {
        {S::testFlight, C::appStore, "dev.visby.purifai", true},
        {S::direct, C::sparkle, "dev.visby.purifai", true},
        {S::system, C::system, "com.nacon.robocoproguecity", true},
        {S::appStore, C::appStore, "COM.NACON.ROBOCOPROGUECITY", false},
        {S::direct, C::appStore, "dev.visby.purifai", false},
        {S::appStore, C::appStore, " dev.visby.purifai", true}, // blanks are not removed
        {S::appStore, C::appStore, "com.example.app", true},
    };
    for (const auto& c : cases) {
        const auto item = testing::makeTestItem([&](Item& item) {
            item.source = c.source;
            item.updateChannel = c.channel;
            item.bundleIdentifier = c.bundleIdentifier;
        });
        EXPECT_EQ(item.isAppStoreCatalogListingTrusted(), c.expected)
            << toRawValue(c.source) << " / " << toRawValue(c.channel) << " / '"
            << c.bundleIdentifier << "'";
    }
}

} // namespace
} // namespace veltrane
