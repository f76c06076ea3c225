#include "Veltrane/Catalog/CatalogEntryOverlay.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogEntryTestSupport.h"

namespace veltrane {
namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;
using testing::caskCatalogEntry;
using testing::catalogEntry;
using testing::webURL;

TEST(CatalogEntryOverlayTest, ProviderRanksFollowTheirTwoOrders) {
    struct Case {
        Provider provider;
        int enrichment;
        int display;
    };
    const Case cases[] = {
        {Provider::hosted, 0, 3},
        {Provider::curated, 1, 4},
        {Provider::homebrewCask, 2, 0},
        {Provider::maxon, 3, 1},
        {Provider::warp, 3, 1},
        {Provider::tauri, 4, 2},
        {Provider::electron, 5, 5},
        {Provider::mozilla, 6, 6},
        {Provider::githubProvenance, 7, 7},
        {Provider::appStoreAvailableUpdate, 8, 8},
        {Provider::appStore, 9, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enrichmentRank(c.provider), c.enrichment) << toRawValue(c.provider);
        EXPECT_EQ(displayPolicyRank(c.provider), c.display) << toRawValue(c.provider);
    }
}

TEST(CatalogEntryOverlayTest, SameReleaseComparesTrimmedVersionsThenBuilds) {
    struct Case {
        std::optional<std::string> caskVersion, caskBuild, otherVersion, otherBuild;
        bool same;
    };
    const Case cases[] = {
        {"2.0", "5", std::nullopt, std::nullopt, true}, // the other names no release
        {"2.0", "5", " ", "\n", true},                  // blank counts as absent
        {"2.0", "5", " 2.0 ", std::nullopt, true},      // any build of the same version
        {"2.0", std::nullopt, "2.0", "7", false},       // the other's build needs one here
        {"2.0", "7", "2.0", "7", true},
        {"2.0", "7", "2.0", "8", false},
        {std::nullopt, "7", "2.0", std::nullopt, false},
        {"2.1", "7", "2.0", std::nullopt, false},
        {std::nullopt, "7", std::nullopt, "7", true},
    };
    for (const auto& c : cases) {
        const CatalogEntry cask = caskCatalogEntry("app", c.caskVersion, c.caskBuild);
        const CatalogEntry other = catalogEntry(Provider::hosted, c.otherVersion, c.otherBuild);
        EXPECT_EQ(denotesSameRelease(cask, other), c.same)
            << c.otherVersion.value_or("-") << "/" << c.otherBuild.value_or("-");
    }
}

struct OverlayFixture : ::testing::Test {
    CatalogEntry base = caskCatalogEntry("app", "2.0", "200");
    CatalogEntry overlay = catalogEntry(Provider::hosted, "2.0");

    OverlayFixture() {
        base.updateDownloadURL = webURL("https://casks.example.com/app-2.0.zip");
        base.expectedUpdateSHA256 = std::string(64, 'a');
        base.homebrewCaskVersion = "2.0,200";
        base.artifactNotarizationStatus = AppInventoryItem::ArtifactNotarizationStatus::notarized;
        base.evidenceProviderIdentifiers = {"cask source"};
        overlay.evidenceProviderIdentifiers = {"hosted source"};
        overlay.name = "App";
    }
};

TEST_F(OverlayFixture, OverlayDownloadWinsAndBaseKeepsItsCaskFacts) {
    overlay.updateDownloadURL = webURL("https://publisher.example.com/app.dmg");
    overlay.updateArtifacts = {UpdateArtifact{}};
    const CatalogEntry result = overlaying(base, overlay, Channel::direct, false);
    EXPECT_EQ(result.provider, Provider::hosted);
    EXPECT_EQ(result.bundleIdentifier, base.bundleIdentifier);
    EXPECT_EQ(result.updateChannel, Channel::direct);
    EXPECT_EQ(result.updateDownloadURL, overlay.updateDownloadURL);
    EXPECT_EQ(result.expectedUpdateSHA256, std::nullopt);
    EXPECT_EQ(result.artifactNotarizationStatus, std::nullopt);
    EXPECT_EQ(result.updateArtifacts.size(), 1U);
    EXPECT_EQ(result.latestBuild, std::nullopt); // the overlay's release has no build
    EXPECT_EQ(result.homebrewCaskToken, "app");
    EXPECT_EQ(result.homebrewCaskVersion, "2.0,200");
    EXPECT_EQ(result.evidenceProviderIdentifiers,
              (std::set<std::string>{"cask source", "hosted source"}));
    EXPECT_EQ(result.name, "App");
}

TEST_F(OverlayFixture, WithoutOverlayDownloadTheBaseDownloadNeedsTheSameRelease) {
    const CatalogEntry same = overlaying(base, overlay, Channel::homebrewCask, false);
    EXPECT_EQ(same.updateDownloadURL, base.updateDownloadURL);
    EXPECT_EQ(same.expectedUpdateSHA256, base.expectedUpdateSHA256);
    EXPECT_EQ(same.artifactNotarizationStatus, base.artifactNotarizationStatus);
    EXPECT_EQ(same.latestBuild, "200");

    overlay.latestVersion = "3.0";
    const CatalogEntry differ = overlaying(base, overlay, Channel::homebrewCask, false);
    EXPECT_EQ(differ.updateDownloadURL, std::nullopt);
    EXPECT_EQ(differ.expectedUpdateSHA256, std::nullopt);
    EXPECT_EQ(differ.artifactNotarizationStatus, std::nullopt);
    EXPECT_EQ(differ.latestVersion, "3.0");
    EXPECT_EQ(differ.latestBuild, std::nullopt);
    overlay.latestBuild = "300";
    EXPECT_EQ(overlaying(base, overlay, Channel::homebrewCask, false).latestBuild, "300");
}

TEST_F(OverlayFixture, FlagsJoinAndPathsAreMergedSorted) {
    base.confirmsHomebrewCaskInstallation = true;
    base.requiresHomebrewCaskInstallationConfirmation = true;
    base.homebrewCaskApplicationArtifactPaths = {"/Applications/B.app", "/Applications/A.app"};
    overlay.homebrewCaskApplicationArtifactPaths = {"/Applications/C.app", "/Applications/A.app"};
    overlay.suppressesAppcastChecks = true;
    overlay.itemSupport = CatalogItemSupport{};
    overlay.sourceCheckedAt = Date{};
    overlay.versionEquivalences = {{"1", "1.0"}};
    const CatalogEntry result = overlaying(base, overlay, Channel::direct, false);
    EXPECT_TRUE(result.confirmsHomebrewCaskInstallation);
    EXPECT_TRUE(result.suppressesAppcastChecks);
    EXPECT_FALSE(result.requiresHomebrewCaskInstallationConfirmation);
    EXPECT_EQ(result.homebrewCaskApplicationArtifactPaths,
              (std::vector<std::string>{"/Applications/A.app", "/Applications/B.app",
                                        "/Applications/C.app"}));
    EXPECT_EQ(result.itemSupport, std::nullopt);
    EXPECT_EQ(result.sourceCheckedAt, std::nullopt);
    EXPECT_EQ(result.versionEquivalences, overlay.versionEquivalences);
    EXPECT_EQ(result.updatePolicy, std::nullopt);
}

TEST_F(OverlayFixture, PackageManagerLimitBuildsOnTheEffectivePolicy) {
    base.bundleIdentifier = "com.vivaldi.Vivaldi"; // publisher-managed by the built-in default
    const CatalogEntry limited = overlaying(base, overlay, Channel::direct, true);
    ASSERT_TRUE(limited.updatePolicy);
    EXPECT_EQ(limited.updatePolicy->management, CatalogUpdatePolicy::Management::vendorManaged);
    EXPECT_EQ(limited.updatePolicy->vendorAction,
              CatalogUpdatePolicy::VendorAction::openApplication);
    EXPECT_TRUE(limited.updatePolicy->packageManagerCannotInstallAdvertisedVersion);

    CatalogUpdatePolicy overlayPolicy;
    overlayPolicy.discontinuation = testing::discontinuation("Other");
    overlayPolicy.pythonRuntimeRelease = PythonRuntimeRelease{};
    overlay.updatePolicy = overlayPolicy;
    const CatalogEntry fromOverlay = overlaying(base, overlay, Channel::direct, true);
    ASSERT_TRUE(fromOverlay.updatePolicy);
    EXPECT_EQ(fromOverlay.updatePolicy->management, CatalogUpdatePolicy::Management::standard);
    EXPECT_EQ(fromOverlay.updatePolicy->discontinuation, overlayPolicy.discontinuation);
    EXPECT_EQ(fromOverlay.updatePolicy->pythonRuntimeRelease, std::nullopt);
    EXPECT_TRUE(fromOverlay.updatePolicy->packageManagerCannotInstallAdvertisedVersion);
    EXPECT_EQ(overlaying(base, overlay, Channel::direct, false).updatePolicy, overlayPolicy);
}

} // namespace
} // namespace veltrane
