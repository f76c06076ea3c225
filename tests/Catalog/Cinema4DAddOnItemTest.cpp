#include "Veltrane/Catalog/Cinema4DAddOnItem.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(Cinema4DAddOnItemTest, BecomesAVendorManagedRowWithoutAnOffer) {
    AppInventoryItem item;
    item.id = "/Applications/Adobe After Effects 2025/Cinema 4D.app";
    item.name = "Cinema 4D";
    item.bundleIdentifier = "net.maxon.cinema4d";
    item.version = "2025.1";
    item.updateChannel = AppInventoryItem::UpdateChannel::direct;
    item.updateStatus = AppInventoryItem::UpdateStatus::updateAvailable;
    item.latestVersion = "2025.2";
    item.latestBuild = "55";
    item.updateDownloadURL = *URL::fromString("https://example.com/c4d.dmg");
    item.expectedUpdateSHA256 = std::string(64, 'a');
    item.homebrewCaskToken = "cinema4d";
    item.homebrewCaskAutoUpdates = true;
    item.confirmsHomebrewCaskInstallation = true;
    item.sparkleArchiveLength = 10;
    item.requiresAssistedInstall = true;
    item.appLevelRequiresAssistedInstall = true;
    item.availableUpdateArtifacts = {UpdateArtifact{}};

    const URL guide = *URL::fromString("https://help.example.com/c4d-in-after-effects");
    const AppInventoryItem addOn = makeCinema4DAfterEffectsAddOnItem(item, guide);
    EXPECT_EQ(addOn.updateChannel, AppInventoryItem::UpdateChannel::adobeRemoteUpdateManager);
    EXPECT_EQ(addOn.updateStatus, AppInventoryItem::UpdateStatus::selfManaged);
    EXPECT_EQ(addOn.homepageURL, guide);
    EXPECT_EQ(addOn.releaseNotesURL, guide);
    EXPECT_EQ(addOn.releaseNotesSummary,
              "Cinema 4D is installed as an Adobe After Effects add-on and is updated through "
              "Adobe Creative Cloud.");
    EXPECT_EQ(addOn.latestVersion, std::nullopt);
    EXPECT_EQ(addOn.latestBuild, std::nullopt);
    EXPECT_EQ(addOn.updateDownloadURL, std::nullopt);
    EXPECT_EQ(addOn.expectedUpdateSHA256, std::nullopt);
    EXPECT_EQ(addOn.homebrewCaskToken, std::nullopt);
    EXPECT_EQ(addOn.sparkleArchiveLength, std::nullopt);
    EXPECT_FALSE(addOn.requiresAssistedInstall);
    EXPECT_FALSE(addOn.homebrewCaskAutoUpdates);
    EXPECT_FALSE(addOn.confirmsHomebrewCaskInstallation);
    EXPECT_EQ(addOn.appLevelRequiresAssistedInstall, false);
    EXPECT_TRUE(addOn.availableUpdateArtifacts.empty());
    CatalogUpdatePolicy expected;
    expected.management = CatalogUpdatePolicy::Management::vendorManaged;
    expected.vendorAction = CatalogUpdatePolicy::VendorAction::openApplication;
    EXPECT_EQ(addOn.catalogUpdatePolicy, expected);
    // What identifies the installed copy stays.
    EXPECT_EQ(addOn.id, item.id);
    EXPECT_EQ(addOn.version, "2025.1");

    // Without a configured guide there is no link rather than a guessed one.
    const AppInventoryItem unlinked = makeCinema4DAfterEffectsAddOnItem(item, std::nullopt);
    EXPECT_EQ(unlinked.homepageURL, std::nullopt);
    EXPECT_EQ(unlinked.releaseNotesURL, std::nullopt);
}

} // namespace
} // namespace veltrane
