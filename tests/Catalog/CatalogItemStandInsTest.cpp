#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Catalog/NestedInventoryRules.h"
#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

TEST(CatalogPackageContainment, BlocksReviewedApplicationsOnly) {
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(testing::makeTestItem()));
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(testing::makeTestItemOfferingUpdate()));

    const auto item = [](std::string bundleIdentifier, std::optional<std::string> team,
                         bool offersDownload) {
        auto row = offersDownload ? testing::makeTestItemOfferingUpdate() : testing::makeTestItem();
        row.bundleIdentifier = std::move(bundleIdentifier);
        row.teamIdentifier = std::move(team);
        return row;
    };
    struct Case {
        const char* name;
        AppInventoryItem item;
        bool blocked;
    };
    const Case cases[] = {
        // No offer at all is allowed; any offer is not.
        {"no-offer row without offer", item("LaunchNext", std::nullopt, false), false},
        {"no-offer row with offer", item("launchnext", std::nullopt, true), true},
        {"no-offer row with a team", item("launchnext", "ABCDE12345", false), true},
        // The unsigned vendor needs a qualification that vouches for nothing yet.
        {"unsigned vendor without download", item("com.makemkv.makemkv", "", false), false},
        {"unsigned vendor with download", item("com.makemkv.makemkv", std::nullopt, true), true},
        // Rows whose reviewed team is not configured block every copy.
        {"unconfigured team", item("com.viber.osx", "ABCDE12345", false), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCatalogPackageContainmentBlocked(c.item), c.blocked) << c.name;
    }

    // The two utilities known by their authors' handles take the bundle identifiers the
    // deployment supplies, in any letter case; their reviewed teams are not configured, so every
    // copy is blocked. Without the identifiers nothing matches their rows.
    const ReviewedPackagedApplications withUtilities(
        ReviewedHandleUtilities{"org.example.Handle-Utility", "org.example.handle-runtime"});
    const Case utilityCases[] = {
        {"team-only utility", item("org.example.handle-utility", "ABCDE12345", false), true},
        {"runtime-owner utility", item("ORG.EXAMPLE.HANDLE-RUNTIME", "ABCDE12345", true), true},
        {"another application", item("org.example.other", "ABCDE12345", true), false},
        {"a reviewed publisher row", item("launchnext", std::nullopt, false), false},
    };
    for (const auto& c : utilityCases) {
        EXPECT_EQ(isCatalogPackageContainmentBlocked(c.item, withUtilities), c.blocked) << c.name;
    }
    const ReviewedPackagedApplications unconfigured(ReviewedHandleUtilities{});
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(utilityCases[0].item, unconfigured));
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(utilityCases[1].item, unconfigured));
}

TEST(CatalogPackageContainment, ApplyingStripsTheOfferAndKeepsTheInstalledCopy) {
    auto offered = testing::makeTestItemOfferingUpdate();
    EXPECT_EQ(applyingCatalogPackageContainment(offered), offered);

    offered.bundleIdentifier = "launchnext";
    offered.teamIdentifier.reset();
    const auto blocked = applyingCatalogPackageContainment(offered);
    EXPECT_EQ(blocked.updateStatus, AppInventoryItem::UpdateStatus::unknown);
    EXPECT_EQ(blocked.updateCheckError, std::string(catalogPackageContainmentMessage));
    EXPECT_FALSE(blocked.latestVersion);
    EXPECT_FALSE(blocked.updateDownloadURL);
    EXPECT_FALSE(blocked.expectedUpdateSHA256);
    EXPECT_TRUE(blocked.availableUpdateArtifacts.empty());
    EXPECT_EQ(blocked.version, offered.version);
    EXPECT_EQ(blocked.path, offered.path);
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(blocked));
    EXPECT_STREQ(CatalogPackageContainmentError().what(), catalogPackageContainmentMessage.data());
}

TEST(NestedInventoryRules, CatalogDownloadURLDecisionLeavesUnqualifiedItemsOpen) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    EXPECT_EQ(catalogDownloadURLDecision(item, *item.updateDownloadURL),
              CatalogDownloadURLDecision::open);
    EXPECT_EQ(
        catalogDownloadURLDecision(item, testing::testURL("https://mirror.example.net/x.zip")),
        CatalogDownloadURLDecision::open);
}

} // namespace
} // namespace veltrane
