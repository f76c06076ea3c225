#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;
using Policy = AppVersionDisplayPolicy;
using Role = AppVersionDisplayPolicy::BuildVersionRole;
using testing::makeTestItem;
using testing::makeTestPackageRow;
using testing::TestPackageKind;

Item offering(std::string installed, std::optional<std::string> offered, Status status,
              std::optional<std::string> offeredBuild = std::nullopt) {
    return makeTestItem([&](Item& item) {
        item.version = std::move(installed);
        item.build = "";
        item.latestVersion = std::move(offered);
        item.latestBuild = std::move(offeredBuild);
        item.updateStatus = status;
    });
}

Item commandLineTools(std::string installed, std::string offered) {
    return makeTestItem([&](Item& item) {
        item.version = std::move(installed);
        item.latestVersion = std::move(offered);
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->nestedItem = CatalogNestedItemIdentity{};
        item.catalogUpdatePolicy->nestedItem->adapter = CatalogInventoryAdapter::xcode;
        item.catalogUpdatePolicy->nestedItem->packageID = "com.apple.pkg.CLTools_Executables";
        item.catalogUpdatePolicy->nestedItem->installedPath = "/Library/Developer/CommandLineTools";
    });
}

TEST(OfferedVersionText, RowsWithTheirOwnOfferedText) {
    EXPECT_EQ(
        commandLineTools("16.4.0.0.1.1747106510", "16.4.0.0.1.1747106510").offeredVersionText(),
        "16.4");
    EXPECT_EQ(
        commandLineTools("16.3.0.0.1.1740000000", "16.4.0.0.1.1747106510").offeredVersionText(),
        "16.4.0.0.1.1747106510");

    auto npm = makeTestPackageRow(TestPackageKind::npm);
    EXPECT_EQ(npm.offeredVersionText(), "Unknown");
    EXPECT_EQ(npm.latestVersionDisplayText(), "-");
    npm.latestVersion = "10.2.0,1"; // a package's offer is shown as the registry gives it
    EXPECT_EQ(npm.offeredVersionText(), "10.2.0,1");

    auto formula = makeTestItem([](Item& item) {
        item.path = "homebrew-formula:wget";
        item.source = Item::Source::homebrew;
        item.updateChannel = Channel::homebrewFormula;
        item.updateStatus = Status::updateAvailable;
        item.version = "1.24.5_1";
        item.latestVersion = "1.24.5_2";
    });
    EXPECT_EQ(formula.offeredVersionText(), "1.24.5_2");
}

TEST(OfferedVersionText, OfferedAgainstInstalled) {
    struct Case {
        std::string note;
        Item item;
        std::string expected;
    };
    auto independent = offering("5.1", "5.0", Status::current);
    independent.versionDisplayPolicy = Policy{.latestVersionUsesIndependentProductAxis = true};
    auto suppressed = offering("2024.1", "5.0.1", Status::updateAvailable);
    suppressed.versionDisplayPolicy = Policy{.suppressOlderSameFamilyLatest = true};
    auto commit = offering("1.4.2", "1.4.3", Status::updateAvailable, "4a0b1cd");
    commit.build = "3f9c2ab";
    commit.versionDisplayPolicy = Policy{.buildVersionRole = Role::commitQualifiedFullVersion};
    auto newerBuild = offering("5.1", "5.1", Status::updateAvailable, "201");
    newerBuild.build = "200";
    auto vendorBuild = newerBuild;
    vendorBuild.versionDisplayPolicy = Policy{.buildVersionRole = Role::vendorBuild};
    auto adobeVendorBuild = vendorBuild;
    adobeVendorBuild.bundleIdentifier = "com.adobe.Photoshop";
    auto brave = offering("131.1.73.104", "132.1.74.100", Status::updateAvailable);
    brave.bundleIdentifier = "com.brave.Browser";

    const std::vector<Case> cases = {
        {"stable suffix", offering("1.2.3.40", "1.2.3.stable_45", Status::updateAvailable),
         "1.2.3.45"},
        {"comma tail", offering("1.0", "2.0,1234", Status::updateAvailable), "2.0"},
        {"equal offer shows the installed text", offering("2.0", "2.00", Status::current), "2.0"},
        {"older offer of a current item", offering("5.1", "5.0", Status::current), "5.1"},
        {"older offer of a pending update, same family",
         offering("5.1", "5.0", Status::updateAvailable), "5.1"},
        {"older offer of a pending update, other family",
         offering("2024.1", "5.0.1", Status::updateAvailable), "5.0.1"},
        {"older offer on an independent axis", independent, "5.0"},
        {"older other-family offer suppressed", suppressed, "2024.1"},
        {"no offer, settled", offering("5.1", std::nullopt, Status::current), "5.1"},
        {"no offer, unsettled", offering("5.1", std::nullopt, Status::unsupported), "Unknown"},
        {"commit-qualified offer", commit, "1.4.3 (4a0b1cd)"},
        {"same version with a newer build", newerBuild, "201"},
        {"vendor build shows version and build", vendorBuild, "5.1 (201)"},
        {"Adobe vendor build shows the build", adobeVendorBuild, "201"},
        {"Brave offer without the Chromium major", brave, "1.74.100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.offeredVersionText(), c.expected) << c.note;
    }
}

TEST(OfferedVersionText, ShowsLatestVersion) {
    struct Case {
        Status status;
        std::optional<std::string> offered;
        bool expected;
    };
    const std::vector<Case> cases = {
        {Status::updateAvailable, std::nullopt, true},
        {Status::installerOpened, "2.0", true},
        {Status::installed, "2.0", false},
        {Status::sourceConflict, "2.0", false},
        {Status::current, std::nullopt, false},
        {Status::current, "1.0", true}, // the offer is the installed version
        {Status::current, "0.9", true}, // an older offer is shown as the installed text
        {Status::current, "1.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offering("1.0", c.offered, c.status).showsLatestVersion(), c.expected)
            << toRawValue(c.status) << " " << c.offered.value_or("-");
    }

    // A current item's offered build equal to its build shows.
    auto sameBuild = offering("1.0", "1.1", Status::current, "100");
    sameBuild.build = "100";
    EXPECT_TRUE(sameBuild.showsLatestVersion());

    auto notActionable = offering("1.0", "1.0", Status::current);
    notActionable.latestVersionMetadata =
        AppVersionMetadata{.marketingVersion = "1.0", .isActionable = false};
    EXPECT_FALSE(notActionable.showsLatestVersion());

    // A trusted App Store catalog listing of a newer release shows whatever the status.
    auto appStore = offering("1.0", std::nullopt, Status::appStoreManaged);
    appStore.source = Item::Source::appStore;
    appStore.gaRelease = AppReleaseMetadata{
        .evidenceSource = AppReleaseEvidenceSource::appStoreCatalog, .version = "1.1"};
    EXPECT_TRUE(appStore.showsLatestVersion());
    appStore.bundleIdentifier = "com.nacon.robocoproguecity";
    appStore.updateStatus = Status::updateAvailable;
    EXPECT_FALSE(appStore.showsLatestVersion());
}

TEST(OfferedVersionText, ListTexts) {
    EXPECT_EQ(offering("1.0", "2.0", Status::updateAvailable).latestVersionDisplayText(), "2.0");
    EXPECT_EQ(offering("1.0", "2.0", Status::installed).latestVersionDisplayText(), "-");
    EXPECT_EQ(offering("1.0", "2.0", Status::installed).latestOrInstalledVersionText(), "1.0");
    EXPECT_EQ(offering("1.0", std::nullopt, Status::updateAvailable).latestVersionDisplayText(),
              "-");
    EXPECT_EQ(offering("", std::nullopt, Status::unknown).latestOrInstalledVersionText(),
              "Unknown");

    // Homebrew channels show their offer whatever the status.
    auto cask = offering("1.0", "2.0", Status::unsupported);
    cask.updateChannel = Channel::homebrewCask;
    EXPECT_TRUE(cask.isHomebrewChannelItem());
    EXPECT_EQ(cask.latestVersionDisplayText(), "2.0");
    cask.updateChannel = Channel::sparkle;
    EXPECT_FALSE(cask.isHomebrewChannelItem());
    EXPECT_EQ(cask.latestVersionDisplayText(), "-");
}

TEST(OfferedVersionText, SameInstalledAndLatestVersion) {
    EXPECT_TRUE(
        offering("2.0", "2.0.0", Status::updateAvailable).hasSameInstalledAndLatestVersion());
    EXPECT_FALSE(
        offering("2.0", "2.1", Status::updateAvailable).hasSameInstalledAndLatestVersion());
    EXPECT_FALSE(offering("", std::nullopt, Status::current).hasSameInstalledAndLatestVersion());
    EXPECT_FALSE(offering("1.0", std::nullopt, Status::unknown).hasSameInstalledAndLatestVersion());
    // The installed text on the offer's axis is what is compared.
    auto brave = offering("131.1.73.104", "1.73.104", Status::updateAvailable);
    brave.bundleIdentifier = "com.brave.Browser";
    EXPECT_TRUE(brave.hasSameInstalledAndLatestVersion());
    // The marker text is never a version, in either place.
    auto unknownRow = makeTestPackageRow(TestPackageKind::cargo);
    unknownRow.version = "Unknown";
    unknownRow.latestVersion = "Unknown";
    EXPECT_FALSE(unknownRow.hasSameInstalledAndLatestVersion());
}

} // namespace
} // namespace veltrane
