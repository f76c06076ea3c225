#include "Veltrane/Catalog/AppStoreEvidenceEntry.h"

#include <gtest/gtest.h>

#include "Veltrane/Model/ReleaseNotesMarkdown.h"

#include "tests/Catalog/CatalogEntryTestSupport.h"

namespace veltrane {
namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;
using testing::caskCatalogEntry;
using testing::catalogEntry;
using testing::webURL;

struct AppStoreEvidenceFixture : ::testing::Test {
    CatalogEntry offer = catalogEntry(Provider::appStoreAvailableUpdate, "3.1", "310");
    CatalogEntry lookup = catalogEntry(Provider::appStore, "3.0", "300");

    AppStoreEvidenceFixture() {
        offer.updateChannel = Channel::appStore;
        offer.updateDownloadURL = webURL("https://apps.example.com/offer");
        offer.publicLatestVersion = "3.1";
        offer.homebrewAdoptionCandidate = testing::adoptionCandidate("app");
        offer.versionEquivalences = {{"3.1", "3.1.0"}};
        offer.evidenceProviderIdentifiers = {"offer"};
        lookup.updateChannel = Channel::appStore;
        lookup.name = "Example";
        lookup.homepageURL = webURL("https://example.com");
        lookup.releaseNotesSummary = "<p>Fixes</p>";
        lookup.updateDownloadURL = webURL("https://apps.example.com/lookup");
        lookup.expectedUpdateSHA256 = std::string(64, 'c');
        lookup.updateArtifacts = {UpdateArtifact{}};
        lookup.confirmsHomebrewCaskInstallation = true;
        lookup.versionEquivalences = {{"3", "3.0"}};
        lookup.evidenceProviderIdentifiers = {"lookup"};
    }
};

TEST_F(AppStoreEvidenceFixture, OfferAloneIsUsedUnchanged) {
    EXPECT_EQ(appStoreCatalogEntry({caskCatalogEntry("app"), offer}), offer);
}

TEST_F(AppStoreEvidenceFixture, OfferIsCompletedFromTheLookupEntry) {
    const auto merged = appStoreCatalogEntry({lookup, offer});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->provider, Provider::appStoreAvailableUpdate);
    EXPECT_EQ(merged->latestVersion, "3.1");
    EXPECT_EQ(merged->latestBuild, "310");
    EXPECT_EQ(merged->updateDownloadURL, offer.updateDownloadURL);
    EXPECT_EQ(merged->name, "Example");
    EXPECT_EQ(merged->homepageURL, lookup.homepageURL);
    EXPECT_EQ(merged->releaseNotesSummary,
              ReleaseNotesMarkdown::plainText(lookup.releaseNotesSummary));
    EXPECT_TRUE(merged->confirmsHomebrewCaskInstallation);
    EXPECT_EQ(merged->publicLatestVersion, std::nullopt);
    EXPECT_EQ(merged->homebrewAdoptionCandidate, std::nullopt);
    EXPECT_TRUE(merged->versionEquivalences.empty());
    EXPECT_EQ(merged->evidenceProviderIdentifiers, (std::set<std::string>{"lookup", "offer"}));
}

TEST_F(AppStoreEvidenceFixture, LookupAloneKeepsItsReleaseButNoDownload) {
    const auto reduced = appStoreCatalogEntry({caskCatalogEntry("app", "9.0"), lookup});
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->provider, Provider::appStore);
    EXPECT_EQ(reduced->latestVersion, "3.0");
    EXPECT_EQ(reduced->latestBuild, "300");
    EXPECT_EQ(reduced->releaseNotesSummary,
              ReleaseNotesMarkdown::plainText(lookup.releaseNotesSummary));
    EXPECT_EQ(reduced->updateDownloadURL, std::nullopt);
    EXPECT_EQ(reduced->expectedUpdateSHA256, std::nullopt);
    EXPECT_TRUE(reduced->updateArtifacts.empty());
    EXPECT_TRUE(reduced->versionEquivalences.empty());
    EXPECT_TRUE(reduced->confirmsHomebrewCaskInstallation);
}

TEST_F(AppStoreEvidenceFixture, ReviewedEntriesRoutedThroughTheAppStoreGiveNoRelease) {
    CatalogEntry curated = lookup;
    curated.provider = Provider::curated;
    const auto routed = appStoreCatalogEntry({caskCatalogEntry("app", "9.0"), curated});
    ASSERT_TRUE(routed);
    EXPECT_EQ(routed->provider, Provider::curated);
    EXPECT_EQ(routed->latestVersion, std::nullopt);
    EXPECT_EQ(routed->latestBuild, std::nullopt);
    EXPECT_EQ(routed->releaseNotesSummary, std::nullopt);
    EXPECT_EQ(routed->updateDownloadURL, std::nullopt);
    EXPECT_EQ(routed->homepageURL, lookup.homepageURL);

    curated.updateChannel = Channel::direct;
    EXPECT_EQ(appStoreCatalogEntry({curated}), std::nullopt);
    CatalogEntry sparkle = catalogEntry(Provider::electron, "1.0");
    sparkle.updateChannel = Channel::sparkle;
    EXPECT_EQ(appStoreCatalogEntry({caskCatalogEntry("app", "9.0"), sparkle}), std::nullopt);
}

} // namespace
} // namespace veltrane
