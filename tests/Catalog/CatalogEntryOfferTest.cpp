#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Support/Data.h"

namespace veltrane {
namespace {

using Channel = AppInventoryItem::UpdateChannel;
using Signing = AppInventoryItem::SigningStatus;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

TEST(CatalogEntryOfferTest, OfferedVersionMetadata) {
    AppVersionMetadata own;
    own.marketingVersion = "1.0";
    const CatalogEntry withMetadata = [&] {
        CatalogEntry entry;
        entry.latestVersion = "9.9";
        entry.versionMetadata = own;
        return entry;
    }();
    EXPECT_EQ(offeredVersionMetadata(withMetadata), own);

    CatalogEntry caskOnly;
    caskOnly.homebrewCaskVersion = "2.0,200";
    caskOnly.latestVersion = "  ";
    EXPECT_EQ(offeredVersionMetadata(caskOnly), std::nullopt);

    CatalogEntry cask;
    cask.provider = CatalogEntry::Provider::homebrewCask;
    cask.homebrewCaskToken = "foo@beta";
    cask.latestVersion = " 2.0 ";
    cask.homebrewCaskVersion = "2.0,200 ";
    const auto built = offeredVersionMetadata(cask);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->marketingVersion, "2.0");
    EXPECT_EQ(built->build, std::nullopt);
    EXPECT_EQ(built->rawSourceValue, "2.0,200");
    EXPECT_EQ(built->releaseChannel, AppReleaseChannel::beta);
    EXPECT_TRUE(built->isActionable);

    CatalogEntry curated = cask;
    curated.provider = CatalogEntry::Provider::curated;
    curated.updateChannel = Channel::direct;
    EXPECT_EQ(offeredVersionMetadata(curated)->releaseChannel, AppReleaseChannel::stable);
}

TEST(CatalogEntryOfferTest, SHA512PublisherChecksum) {
    CatalogEntry entry;
    entry.updateDownloadURL = url("https://example.com/app.zip");
    UpdateArtifact artifact;
    artifact.downloadURL = entry.updateDownloadURL;
    artifact.evidence = {UpdateArtifactEvidence::embeddedPublisherMetadata};
    const std::string hex128(128, 'a');
    const std::string base64Of64 = base64Encoded(Data(64, 7));
    const std::string base64Of63 = base64Encoded(Data(63, 7));
    struct Case {
        std::string checksum;
        bool expected;
    };
    for (const auto& [checksum, expected] : std::vector<Case>{
             {"sha512:" + hex128, true},
             {"sha512:" + hex128.substr(1), false},
             {"sha512:" + base64Of64, true},
             {"sha512:" + base64Of63, false},
             {"SHA512:" + hex128, false},
             {hex128, false},
         }) {
        artifact.publisherChecksum = checksum;
        EXPECT_EQ(hasSHA512PublisherChecksum(artifact, entry), expected) << checksum;
    }
    artifact.publisherChecksum = "sha512:" + hex128;
    UpdateArtifact otherURL = artifact;
    otherURL.downloadURL = url("https://example.com/other.zip");
    EXPECT_FALSE(hasSHA512PublisherChecksum(otherURL, entry));
    UpdateArtifact review = artifact;
    review.disposition = UpdateArtifactDisposition::reviewFirst;
    EXPECT_FALSE(hasSHA512PublisherChecksum(review, entry));
    UpdateArtifact noEvidence = artifact;
    noEvidence.evidence.clear();
    EXPECT_FALSE(hasSHA512PublisherChecksum(noEvidence, entry));
}

TEST(CatalogEntryOfferTest, AssistedInstall) {
    CatalogEntry github;
    github.isGitHubReleaseSource = true;
    github.updateDownloadURL = url("https://github.com/o/r/releases/download/v1/App.zip");
    github.expectedUpdateSHA256 = std::string(64, 'a');
    const std::optional<std::string> team = "ABCDE12345";

    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(github, Signing::valid, std::nullopt));
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(github, Signing::valid, std::string("  ")));
    EXPECT_FALSE(catalogEntryRequiresAssistedInstall(github, Signing::valid, team));
    EXPECT_FALSE(catalogEntryRequiresAssistedInstall(github, Signing::managed, team));
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(github, Signing::unsigned_, team));

    CatalogEntry unpinned = github;
    unpinned.expectedUpdateSHA256.reset();
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(unpinned, Signing::valid, team));
    // An Electron release whose artifact carries the publisher's SHA-512 needs no pinned digest.
    CatalogEntry electron = unpinned;
    electron.provider = CatalogEntry::Provider::electron;
    electron.updateChannel = Channel::electron;
    UpdateArtifact artifact;
    artifact.downloadURL = electron.updateDownloadURL;
    artifact.evidence = {UpdateArtifactEvidence::embeddedPublisherMetadata};
    artifact.publisherChecksum = "sha512:" + std::string(128, 'b');
    electron.updateArtifacts = {artifact};
    EXPECT_FALSE(catalogEntryRequiresAssistedInstall(electron, Signing::valid, team));

    CatalogEntry package = github;
    package.updateDownloadURL = url("https://github.com/o/r/releases/download/v1/App.PKG");
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(package, Signing::valid, team));

    CatalogEntry notNotarized;
    notNotarized.artifactNotarizationStatus =
        AppInventoryItem::ArtifactNotarizationStatus::notNotarized;
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(notNotarized, Signing::valid, team));
    CatalogEntry flagged;
    flagged.requiresAssistedInstall = true;
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(flagged, Signing::valid, team));
    CatalogEntry confirmedCask = flagged;
    confirmedCask.updateChannel = Channel::homebrewCask;
    confirmedCask.homebrewCaskToken = "app";
    confirmedCask.confirmsHomebrewCaskInstallation = true;
    EXPECT_FALSE(
        catalogEntryRequiresAssistedInstall(confirmedCask, Signing::unknown, std::nullopt));
    EXPECT_FALSE(
        catalogEntryRequiresAssistedInstall(CatalogEntry{}, Signing::unsigned_, std::nullopt));
}

TEST(CatalogEntryOfferTest, ReviewedNetBirdPackage) {
    const std::string team = "NETBRD1234";
    const URL releaseURL =
        url("https://github.com/netbirdio/netbird/releases/download/v0.30.0/netbird.pkg");
    const std::string digest(64, 'c');
    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::hosted;
    entry.bundleIdentifier = "io.netbird.client";
    entry.expectedBundleIdentifier = "io.netbird.client";
    entry.expectedTeamIdentifier = team;
    entry.isGitHubReleaseSource = true;
    entry.artifactNotarizationStatus = AppInventoryItem::ArtifactNotarizationStatus::notarized;
    entry.latestVersion = "0.30.0";
    entry.latestBuild = "0.30.0";
    entry.updateDownloadURL = releaseURL;
    entry.expectedUpdateSHA256 = digest;
    UpdateArtifact artifact;
    artifact.downloadURL = releaseURL;
    artifact.expectedSHA256 = digest;
    artifact.evidence = {UpdateArtifactEvidence::githubPublishedDigest,
                         UpdateArtifactEvidence::immutableRepositoryIdentity};
    entry.updateArtifacts = {artifact};
    ReviewedPackageConfiguration reviewed{
        .netBirdTeamIdentifier = team,
        .netBirdReleasePackageURL = [&](const std::optional<std::string>& version) {
            return version == std::optional<std::string>("0.30.0") ? std::optional<URL>(releaseURL)
                                                                   : std::nullopt;
        }};
    EXPECT_FALSE(offeredUpdateRequiresAssistedInstall(entry, Signing::valid, team, reviewed));
    // Without configured publisher values the package is never recognised.
    EXPECT_TRUE(catalogEntryRequiresAssistedInstall(entry, Signing::valid, team));
    CatalogEntry otherVersion = entry;
    otherVersion.latestVersion = otherVersion.latestBuild = "0.31.0";
    EXPECT_TRUE(offeredUpdateRequiresAssistedInstall(otherVersion, Signing::valid, team, reviewed));
    EXPECT_TRUE(offeredUpdateRequiresAssistedInstall(entry, Signing::unsigned_, team, reviewed));
}

} // namespace
} // namespace veltrane
