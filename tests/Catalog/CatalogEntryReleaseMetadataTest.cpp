#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEntryReleaseMetadata.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::testURL;
using Channel = AppInventoryItem::UpdateChannel;
using Provider = CatalogEntry::Provider;

CatalogEntry makeEntry(Provider provider = Provider::curated) {
    CatalogEntry entry;
    entry.provider = provider;
    entry.bundleIdentifier = "com.example.app";
    entry.updateChannel = Channel::sparkle;
    entry.latestVersion = "2.0";
    entry.latestBuild = "200";
    entry.updateDownloadURL = testURL("https://example.com/Example-2.0.zip");
    entry.releaseNotesURL = testURL("https://example.com/notes");
    entry.releaseNotesSummary = "  Bug fixes.\n";
    return entry;
}

AppVersionMetadata makeVersionMetadata(bool isActionable) {
    AppVersionMetadata metadata;
    metadata.marketingVersion = "2.0";
    metadata.build = "200";
    metadata.packageRevision = " 3 ";
    metadata.releaseChannel = AppReleaseChannel::phasedCohort;
    metadata.componentVersion = "\n";
    metadata.rawSourceValue = "2.0,200";
    metadata.isActionable = isActionable;
    return metadata;
}

TEST(CatalogEntryReleaseMetadataTest, OfferOfAnOrdinaryEntry) {
    const auto release = releaseMetadata(makeEntry(), AppReleaseTrack::ga);
    ASSERT_TRUE(release);
    AppReleaseMetadata expected;
    expected.track = AppReleaseTrack::ga;
    expected.evidenceSource = AppReleaseEvidenceSource::otherCatalog;
    expected.version = "2.0";
    expected.build = "200";
    expected.channel = "Sparkle";
    expected.releaseChannel = AppReleaseChannel::stable;
    expected.isActionable = true;
    expected.downloadURL = testURL("https://example.com/Example-2.0.zip");
    expected.releaseNotesURL = testURL("https://example.com/notes");
    expected.releaseNotesSummary = "Bug fixes.";
    EXPECT_EQ(*release, expected);
}

TEST(CatalogEntryReleaseMetadataTest, VersionMetadataSuppliesItsFieldsAndActionability) {
    CatalogEntry entry = makeEntry();
    entry.versionMetadata = makeVersionMetadata(false);
    const auto release = releaseMetadata(entry, AppReleaseTrack::ga);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->packageRevision, "3");
    EXPECT_EQ(release->componentVersion, std::nullopt);
    EXPECT_EQ(release->rawSourceValue, "2.0,200");
    EXPECT_EQ(release->releaseChannel, AppReleaseChannel::phasedCohort);
    EXPECT_FALSE(release->isActionable);

    entry.versionMetadata = makeVersionMetadata(true);
    EXPECT_TRUE(releaseMetadata(entry, AppReleaseTrack::ga)->isActionable);
}

TEST(CatalogEntryReleaseMetadataTest, EvidenceSourceAndActionabilityByProviderAndPublicFields) {
    struct Case {
        const char* label;
        Provider provider;
        std::optional<std::string> publicVersion;
        std::optional<std::string> publicBuild;
        AppReleaseEvidenceSource source;
        bool actionable;
    };
    const std::vector<Case> cases = {
        {"App Store catalog", Provider::appStore, std::nullopt, std::nullopt,
         AppReleaseEvidenceSource::appStoreCatalog, false},
        {"App Store update", Provider::appStoreAvailableUpdate, std::nullopt, std::nullopt,
         AppReleaseEvidenceSource::appStoreInstalledUpdate, true},
        {"hosted", Provider::hosted, std::nullopt, std::nullopt,
         AppReleaseEvidenceSource::otherCatalog, true},
        {"public version", Provider::curated, "2.1", std::nullopt,
         AppReleaseEvidenceSource::publicCatalogInformational, false},
        {"public build only", Provider::appStoreAvailableUpdate, std::nullopt, "210",
         AppReleaseEvidenceSource::publicCatalogInformational, false},
    };
    for (const auto& c : cases) {
        CatalogEntry entry = makeEntry(c.provider);
        entry.publicLatestVersion = c.publicVersion;
        entry.publicLatestBuild = c.publicBuild;
        // Even actionable version metadata does not make an informational release actionable.
        entry.versionMetadata = makeVersionMetadata(true);
        const auto release = releaseMetadata(entry, AppReleaseTrack::ga);
        ASSERT_TRUE(release) << c.label;
        EXPECT_EQ(release->evidenceSource, c.source) << c.label;
        EXPECT_EQ(release->isActionable, c.actionable) << c.label;
    }
}

TEST(CatalogEntryReleaseMetadataTest, PublicVersionAndBuildWinOverThePrivateOnes) {
    CatalogEntry entry = makeEntry();
    entry.latestVersion = "3.0-internal";
    entry.latestBuild = "300";
    entry.publicLatestVersion = "2.5";
    entry.publicLatestBuild = "250";
    const auto release = releaseMetadata(entry, AppReleaseTrack::ga);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "2.5");
    EXPECT_EQ(release->build, "250");
    EXPECT_EQ(release->evidenceSource, AppReleaseEvidenceSource::publicCatalogInformational);

    // A public build alone keeps the private version but reports the public build.
    entry.publicLatestVersion.reset();
    const auto buildOnly = releaseMetadata(entry, AppReleaseTrack::ga);
    EXPECT_EQ(buildOnly->version, "3.0-internal");
    EXPECT_EQ(buildOnly->build, "250");
}

TEST(CatalogEntryReleaseMetadataTest, BlankTextsBecomeAbsent) {
    CatalogEntry entry = makeEntry();
    entry.latestVersion = "  \n";
    entry.latestBuild = "\t";
    entry.releaseNotesSummary = " \n ";
    const auto release = releaseMetadata(entry, AppReleaseTrack::ga);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, std::nullopt);
    EXPECT_EQ(release->build, std::nullopt);
    EXPECT_EQ(release->releaseNotesSummary, std::nullopt);
    EXPECT_EQ(release->channel, "Sparkle");
}

TEST(CatalogEntryReleaseMetadataTest, ReleaseChannelIsInferredFromTheVersionText) {
    // Without stated version metadata the entry's latest version still gives derived metadata,
    // whose channel is read from the version text.
    CatalogEntry entry = makeEntry();
    entry.latestVersion = "2.0 RC1";
    entry.latestBuild.reset();
    const auto candidate = releaseMetadata(entry, AppReleaseTrack::ga);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->releaseChannel, AppReleaseChannel::releaseCandidate);
    EXPECT_EQ(candidate->version, "2.0 RC1");
    EXPECT_TRUE(candidate->isActionable);

    // With neither a latest version nor a latest build there is no version metadata at all: the
    // public version is classified, and a version that names no channel falls back to the
    // requested track.
    entry.latestVersion.reset();
    entry.publicLatestVersion = "3.0";
    const auto ga = releaseMetadata(entry, AppReleaseTrack::ga);
    ASSERT_TRUE(ga);
    EXPECT_EQ(ga->releaseChannel, AppReleaseChannel::stable);
    EXPECT_EQ(ga->rawSourceValue, std::nullopt);
    const auto beta = releaseMetadata(entry, AppReleaseTrack::beta);
    EXPECT_EQ(beta->track, AppReleaseTrack::beta);
    EXPECT_EQ(beta->releaseChannel, AppReleaseChannel::beta);
    entry.publicLatestVersion = "3.1-rc.2";
    EXPECT_EQ(releaseMetadata(entry, AppReleaseTrack::ga)->releaseChannel,
              AppReleaseChannel::releaseCandidate);
}

TEST(CatalogEntryReleaseMetadataTest, ChannelNameIsTheUpdateChannelsDisplayName) {
    for (const auto channel : {Channel::appStore, Channel::homebrewFormula,
                               Channel::adobeRemoteUpdateManager, Channel::unknown}) {
        CatalogEntry entry = makeEntry();
        entry.updateChannel = channel;
        EXPECT_EQ(releaseMetadata(entry, AppReleaseTrack::ga)->channel,
                  std::string(toRawValue(channel)));
    }
}

} // namespace
} // namespace veltrane
