#include "Veltrane/Catalog/HomebrewCaskCoalescing.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogEntryTestSupport.h"

namespace veltrane {
namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;
using testing::caskCatalogEntry;
using testing::catalogEntry;
using testing::webURL;

InstalledArtifact installed(std::string_view version, std::string_view build = "") {
    return InstalledArtifact::fromValues(
        "item", "/Applications/App.app",
        InstalledApplicationIdentity{"com.example.app", "direct", {}, {}}, std::set<std::string>{},
        version, build);
}

std::vector<std::string> tokens(const std::vector<CatalogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.homebrewCaskToken.value_or(toRawValue(entry.provider).data()));
    }
    return result;
}

TEST(HomebrewCaskCoalescingTest, PrereleaseCasksAreRecognisedByMetadataVersionOrName) {
    EXPECT_TRUE(isPrereleaseHomebrewCaskEntry(caskCatalogEntry("app@beta", "2.1")));
    EXPECT_TRUE(isPrereleaseHomebrewCaskEntry(caskCatalogEntry("app", "2.1-rc1")));
    EXPECT_FALSE(isPrereleaseHomebrewCaskEntry(caskCatalogEntry("app", "2.1")));
    CatalogEntry hosted = catalogEntry(Provider::hosted, "2.1b3");
    EXPECT_FALSE(isPrereleaseHomebrewCaskEntry(hosted)); // not on the cask channel
    hosted.updateChannel = Channel::homebrewCask;
    EXPECT_TRUE(isPrereleaseHomebrewCaskEntry(hosted));
    CatalogEntry stableMetadata = caskCatalogEntry("app@beta", "2.1");
    AppVersionMetadata metadata;
    metadata.releaseChannel = AppReleaseChannel::stable;
    stableMetadata.versionMetadata = metadata;
    EXPECT_FALSE(isPrereleaseHomebrewCaskEntry(stableMetadata));
}

struct PrereleaseRemovalFixture : ::testing::Test {
    CatalogEntry stable = caskCatalogEntry("app", "2.0");
    CatalogEntry confirmedBeta = caskCatalogEntry("app@beta", "2.1");
    CatalogEntry offeredBeta = caskCatalogEntry("other@beta", "2.2");
    CatalogEntry bareBeta = caskCatalogEntry("bare@beta", "2.2");

    PrereleaseRemovalFixture() {
        confirmedBeta.confirmsHomebrewCaskInstallation = true;
        confirmedBeta.homebrewCaskVersion = "2.1,123";
        offeredBeta.updateDownloadURL = webURL("https://example.com/app-2.2.zip");
    }
    std::vector<CatalogEntry> list() const {
        return {stable, confirmedBeta, offeredBeta, bareBeta};
    }
};

TEST_F(PrereleaseRemovalFixture, KeptWhenTheInstalledCopyIsThePrerelease) {
    EXPECT_EQ(removingInapplicablePrereleaseCasks(list(), installed("2.2-beta3"), false), list());
    EXPECT_EQ(removingInapplicablePrereleaseCasks(list(), installed("2.1"), false), list());
    EXPECT_EQ(removingInapplicablePrereleaseCasks(list(), installed("1.9", "2.1"), false), list());
}

TEST_F(PrereleaseRemovalFixture, RemovedForAStableCopyExceptOfferedBetaCasks) {
    EXPECT_EQ(tokens(removingInapplicablePrereleaseCasks(list(), installed("2.0"), false)),
              (std::vector<std::string>{"app"}));
    EXPECT_EQ(tokens(removingInapplicablePrereleaseCasks(list(), installed("2.0"), true)),
              (std::vector<std::string>{"app", "other@beta"}));
    const std::vector<CatalogEntry> stableOnly{stable};
    EXPECT_EQ(removingInapplicablePrereleaseCasks(stableOnly, installed("2.0"), false), stableOnly);
}

TEST(HomebrewCaskCoalescingTest, BestReleasePrefersVersionThenBuildThenCompleteness) {
    CatalogEntry noVersion = caskCatalogEntry("a", std::nullopt, "900");
    CatalogEntry low = caskCatalogEntry("b", "1.0");
    low.homepageURL = webURL("https://example.com");
    CatalogEntry high = caskCatalogEntry("c", "1.1");
    high.homebrewCaskOutdated = true;
    EXPECT_EQ(bestReleaseEntry({noVersion, low})->homebrewCaskToken, "b");
    EXPECT_EQ(bestReleaseEntry({low, high})->homebrewCaskToken, "c");

    CatalogEntry lean = caskCatalogEntry("d", "1.1", "5");
    CatalogEntry complete = lean;
    complete.homebrewCaskToken = "e";
    complete.updateDownloadURL = webURL("https://example.com/e.zip");
    complete.expectedUpdateSHA256 = std::string(64, 'd');
    EXPECT_EQ(evidenceCompleteness(complete), 4);
    EXPECT_EQ(bestReleaseEntry({lean, complete})->homebrewCaskToken, "e");
    EXPECT_EQ(bestReleaseEntry({complete, lean})->homebrewCaskToken, "e");
    CatalogEntry twin = complete;
    twin.homebrewCaskToken = "f";
    EXPECT_EQ(bestReleaseEntry({complete, twin})->homebrewCaskToken, "e"); // ties keep order

    // Entries without download, homepage, build or outdated flag name no best release.
    EXPECT_EQ(bestReleaseEntry({caskCatalogEntry("g", "3.0")}), std::nullopt);
}

TEST(HomebrewCaskCoalescingTest, WithoutABestReleaseThePrimaryIsTheReferenceOrTheFirstCask) {
    CatalogEntry first = caskCatalogEntry("first", "1.0");
    CatalogEntry installedCask = caskCatalogEntry("installed", "1.0");
    installedCask.homebrewCaskVersion = "1.0";
    installedCask.name = "Installed";
    EXPECT_EQ(coalescedHomebrewCaskEntry({first, installedCask}, false)->name, "Installed");
    first.name = "First";
    EXPECT_EQ(coalescedHomebrewCaskEntry({first}, false)->name, "First");
    EXPECT_EQ(coalescedHomebrewCaskEntry({catalogEntry(Provider::hosted, "1.0")}, false),
              std::nullopt);
}

TEST(HomebrewCaskCoalescingTest, OffTheBetaPathTheCasksPoolTheirHomebrewFacts) {
    CatalogEntry confirmed = caskCatalogEntry("app", "2.0");
    confirmed.confirmsHomebrewCaskInstallation = true;
    confirmed.homebrewCaskVersion = "2.0";
    confirmed.homebrewCaskApplicationArtifactPaths = {"/Applications/B.app"};
    confirmed.versionEquivalences = {{"2", "2.0"}};
    CatalogEntry outdated = caskCatalogEntry("app-latest", "2.1");
    outdated.homebrewCaskOutdated = true;
    outdated.updateDownloadURL = webURL("https://example.com/app-2.1.zip");
    outdated.homebrewCaskApplicationArtifactPaths = {"/Applications/A.app", "/Applications/B.app"};
    outdated.updatePublisherIdentity = std::nullopt;
    CatalogEntry candidateCarrier = caskCatalogEntry("app-old", "1.0");
    candidateCarrier.homebrewAdoptionCandidate = testing::adoptionCandidate("app");
    CatalogUpdatePolicy caskPolicy;
    caskPolicy.management = CatalogUpdatePolicy::Management::metadataOnly;
    confirmed.updatePolicy = caskPolicy;
    CatalogEntry hosted = catalogEntry(Provider::hosted, "2.1");
    CatalogUpdatePolicy hostedPolicy;
    hostedPolicy.requiresPackageManagerOwnership = true;
    hosted.updatePolicy = hostedPolicy;
    hosted.evidenceProviderIdentifiers = {"hosted"};

    const auto coalesced =
        coalescedHomebrewCaskEntry({confirmed, hosted, outdated, candidateCarrier}, true);
    ASSERT_TRUE(coalesced);
    EXPECT_EQ(coalesced->provider, Provider::homebrewCask);
    EXPECT_EQ(coalesced->latestVersion, "2.1"); // the best release
    EXPECT_EQ(coalesced->updateDownloadURL, outdated.updateDownloadURL);
    EXPECT_EQ(coalesced->homebrewCaskToken, "app"); // the installed cask
    EXPECT_EQ(coalesced->homebrewCaskVersion, "2.0");
    EXPECT_TRUE(coalesced->confirmsHomebrewCaskInstallation);
    EXPECT_TRUE(coalesced->homebrewCaskOutdated);
    EXPECT_EQ(coalesced->homebrewCaskApplicationArtifactPaths,
              (std::vector<std::string>{"/Applications/A.app", "/Applications/B.app"}));
    EXPECT_EQ(coalesced->homebrewAdoptionCandidate, candidateCarrier.homebrewAdoptionCandidate);
    EXPECT_EQ(coalesced->updatePolicy, hostedPolicy);
    EXPECT_TRUE(coalesced->evidenceProviderIdentifiers.contains("hosted"));
    EXPECT_TRUE(coalesced->versionEquivalences.empty());
    EXPECT_EQ(coalesced->updateChannel, Channel::homebrewCask);
}

TEST(HomebrewCaskCoalescingTest, BetaPathOffersTheDirectPrereleaseDownload) {
    CatalogEntry stable = caskCatalogEntry("app", "2.0");
    stable.homebrewCaskVersion = "2.0";
    stable.homebrewCaskApplicationArtifactPaths = {"/Applications/Stable.app"};
    CatalogEntry beta = caskCatalogEntry("app@beta", "2.1-beta2");
    beta.updateDownloadURL = webURL("https://example.com/App-2.1-beta2.zip");
    beta.expectedUpdateSHA256 = "sha256:" + std::string(64, 'e');
    beta.homebrewCaskVersion = "2.1-beta2";
    beta.homebrewCaskApplicationArtifactPaths = {"/Applications/Beta.app"};

    const auto coalesced = coalescedHomebrewCaskEntry({stable, beta}, true);
    ASSERT_TRUE(coalesced);
    EXPECT_EQ(coalesced->updateChannel, Channel::direct);
    EXPECT_EQ(coalesced->homebrewCaskToken, "app@beta");
    EXPECT_EQ(coalesced->homebrewCaskVersion, std::nullopt);
    EXPECT_FALSE(coalesced->requiresAssistedInstall);
    EXPECT_EQ(coalesced->homebrewCaskApplicationArtifactPaths,
              (std::vector<std::string>{"/Applications/Beta.app"}));
    ASSERT_TRUE(coalesced->updatePolicy);
    EXPECT_TRUE(coalesced->updatePolicy->packageManagerCannotInstallAdvertisedVersion);

    beta.updateDownloadURL = webURL("https://example.com/App-2.1-beta2.pkg");
    EXPECT_TRUE(coalescedHomebrewCaskEntry({stable, beta}, true)->requiresAssistedInstall);
    beta.updateDownloadURL = webURL("https://example.com/App-2.1-beta2.tar.gz");
    EXPECT_FALSE(coalescedHomebrewCaskEntry({stable, beta}, true)->requiresAssistedInstall);
    beta.expectedUpdateSHA256 = std::string(63, 'e');
    EXPECT_TRUE(coalescedHomebrewCaskEntry({stable, beta}, true)->requiresAssistedInstall);

    // Without the beta preference, or when Homebrew already installs that cask, no beta path.
    EXPECT_EQ(coalescedHomebrewCaskEntry({stable, beta}, false)->updateChannel,
              Channel::homebrewCask);
    CatalogEntry installedBeta = beta;
    installedBeta.updateDownloadURL.reset();
    installedBeta.confirmsHomebrewCaskInstallation = true;
    EXPECT_EQ(coalescedHomebrewCaskEntry({installedBeta, beta}, true)->updateChannel,
              Channel::homebrewCask);
}

} // namespace
} // namespace veltrane
