#include "Veltrane/Persistence/StoredRecordRestoration.h"

#include <gtest/gtest.h>

#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Updates/OwnStagingBuildRow.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using testing::makeTestItemOfferingUpdate;

const Date seenAt = fromReferenceSeconds(780000000.0);

TEST(StoredRecordRestoration, StagingBuildIsRestoredSelfManagedWithoutUpdateData) {
    for (const std::string_view identifier : {"com.zantiva-technologies.Veltrane.staging",
                                              "COM.ZANTIVA-TECHNOLOGIES.VELTRANE.STAGING.UI"}) {
        auto item = makeTestItemOfferingUpdate("9.0");
        item.bundleIdentifier = std::string(identifier);
        item.updateChannel = Item::UpdateChannel::sparkle;
        item.appcastURL = testing::testURL("https://example.com/appcast.xml");
        item.releaseNotesSummary = "Notes";
        item.updateCheckError = "The feed failed.";
        const Item restored = inventoryItem(makeStoredApplicationRecord(item, seenAt));

        SCOPED_TRACE(identifier);
        EXPECT_EQ(restored.updateChannel, Item::UpdateChannel::trackedSource);
        EXPECT_EQ(restored.updateStatus, Item::UpdateStatus::selfManaged);
        EXPECT_TRUE(restored.suppressesAppcastChecks);
        EXPECT_EQ(restored.latestVersion, std::nullopt);
        EXPECT_EQ(restored.updateDownloadURL, std::nullopt);
        EXPECT_EQ(restored.expectedUpdateSHA256, std::nullopt);
        EXPECT_EQ(restored.releaseNotesSummary, std::nullopt);
        EXPECT_EQ(restored.updateCheckError, std::nullopt);
        // Identity, installed version and path stay.
        EXPECT_EQ(restored.name, item.name);
        EXPECT_EQ(restored.version, item.version);
        EXPECT_EQ(restored.path, item.path);
        EXPECT_EQ(restored.appcastURL, item.appcastURL);
    }
}

TEST(StoredRecordRestoration, ProductionBuildAndOtherRowsAreNotStagingRows) {
    auto production = makeTestItemOfferingUpdate("9.0");
    production.bundleIdentifier = "com.zantiva-technologies.Veltrane";
    EXPECT_EQ(markOwnStagingBuildSelfManaged(production), production);
    const auto other = makeTestItemOfferingUpdate();
    EXPECT_EQ(markOwnStagingBuildSelfManaged(other), other);
}

TEST(StoredRecordRestoration, ReleasesComeFromSparkleTracksOrTheObsidianState) {
    AppReleaseMetadata stable;
    stable.version = "2.0";
    AppReleaseMetadata beta;
    beta.track = AppReleaseTrack::beta;
    beta.version = "2.1b1";
    AppVersionMetadata sparkleMetadata;
    sparkleMetadata.sparkleReleaseTracks = SparkleReleaseTracks{stable, beta};
    EXPECT_EQ(restoredReleases(Item::UpdateChannel::sparkle, sparkleMetadata),
              (RestoredReleases{stable, beta}));
    // Tracks of another channel are not read.
    EXPECT_EQ(restoredReleases(Item::UpdateChannel::direct, sparkleMetadata), RestoredReleases{});

    AppVersionMetadata obsidianMetadata;
    obsidianMetadata.obsidianReleaseState = ObsidianReleaseState{
        .localAppVersion = std::nullopt,
        .installerVersion = "1.4.0",
        .stableVersion = " 1.5.3\n",
        .betaVersion = "1.6.0",
    };
    const auto releases = restoredReleases(Item::UpdateChannel::direct, obsidianMetadata);
    ASSERT_TRUE(releases.gaRelease && releases.betaRelease);
    EXPECT_EQ(releases.gaRelease->version, "1.5.3");
    EXPECT_EQ(releases.gaRelease->track, AppReleaseTrack::ga);
    EXPECT_EQ(releases.gaRelease->build, std::nullopt);
    EXPECT_EQ(releases.betaRelease->version, "1.6.0");
    EXPECT_EQ(releases.betaRelease->track, AppReleaseTrack::beta);
    EXPECT_EQ(restoredReleases(Item::UpdateChannel::direct, std::nullopt), RestoredReleases{});

    // Through the record: the Obsidian state stored with the latest-version metadata.
    auto item = makeTestItemOfferingUpdate();
    item.latestVersionMetadata = obsidianMetadata;
    const Item restored = inventoryItem(makeStoredApplicationRecord(item, seenAt));
    ASSERT_TRUE(restored.gaRelease);
    EXPECT_EQ(restored.gaRelease->version, "1.5.3");
}

} // namespace
} // namespace veltrane
