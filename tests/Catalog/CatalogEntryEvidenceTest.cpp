#include "Veltrane/Catalog/CatalogEntryEvidence.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogEntryTestSupport.h"

namespace veltrane {
namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;
using Ownership = UpdateEvidence::SourceOwnership;
using Assurance = UpdateEvidence::UpdateAuthority;
using Reason = UpdateEvidence::ReasonCode;
using Notarization = AppInventoryItem::ArtifactNotarizationStatus;
using testing::caskCatalogEntry;
using testing::catalogEntry;

InstalledArtifact installed(std::string_view version, std::string_view build = "") {
    return InstalledArtifact::fromValues(
        "item", "/Applications/App.app",
        InstalledApplicationIdentity{"com.example.app", "direct", {}, {}}, std::set<std::string>{},
        version, build);
}

TEST(CatalogEntryEvidenceTest, LatestVersionExtendsOnlyADottedInstalledVersion) {
    CatalogEntry cask = caskCatalogEntry("app", "2.4.1.1093");
    cask.homebrewCaskAutoUpdates = true;
    struct Case {
        std::string_view latest, version, build;
        bool extends;
    };
    const Case cases[] = {
        {"2.4.1.1093", "2.4.1", "", true},
        {"2.4.1.1093", "2.4.1", "2.4.1", true},
        {"2.4.1.beta", "2.4.1", "", false},
        {"2.4.1093", "2.4", "", false},         // two parts never qualify
        {"2.4.1.1093", "2.4.1", "1093", false}, // a differing build stops the rule
        {"2.4.1.", "2.4.1", "", false},
        {"2.4.10", "2.4.1", "", false},
        {"2.4..1.5", "2.4..1", "", false},
        {"2.4.1.5", "", "", false},
    };
    for (const auto& c : cases) {
        cask.latestVersion = std::string(c.latest);
        EXPECT_EQ(latestVersionExtendsInstalledVersion(cask, c.version, c.build, true), c.extends)
            << c.latest << " over " << c.version << "/" << c.build;
    }
    cask.latestVersion = "2.4.1.1093";
    EXPECT_FALSE(latestVersionExtendsInstalledVersion(cask, "2.4.1", "", false));
    cask.homebrewCaskOutdated = true;
    EXPECT_FALSE(latestVersionExtendsInstalledVersion(cask, "2.4.1", "", true));
}

TEST(CatalogEntryEvidenceTest, VersionEquivalencesMapInstalledToOfferedValues) {
    CatalogEntry entry = catalogEntry(Provider::hosted, " 7.0 ", "700");
    entry.versionEquivalences = {{"6.9", "9.9"}, {"69", "7.0"}};
    // The second equivalence matches through the installed build.
    EXPECT_TRUE(matchesInstalledByVersionEquivalence(entry, "6.9", "69"));
    // The first finds the installed value but no offered one, the second no installed one.
    EXPECT_FALSE(matchesInstalledByVersionEquivalence(entry, "6.9", "68"));
    entry.latestVersion.reset();
    entry.latestBuild = " ";
    entry.updateChannel = Channel::homebrewCask;
    EXPECT_FALSE(matchesInstalledByVersionEquivalence(entry, "6.9", "69"));
}

TEST(CatalogEntryEvidenceTest, EvidenceIdentifierPrefersTheCaskToken) {
    CatalogEntry cask = caskCatalogEntry("app");
    cask.expectedBundleIdentifier = "com.example.expected";
    EXPECT_EQ(evidenceIdentifier(cask), "Homebrew Cask:app");
    cask.homebrewCaskToken.reset();
    EXPECT_EQ(evidenceIdentifier(cask), "Homebrew Cask:com.example.expected");
    EXPECT_EQ(evidenceIdentifier(catalogEntry(Provider::hosted)),
              "Veltrane Catalog:com.example.app");
}

TEST(CatalogEntryEvidenceTest, ArtifactAssuranceNeedsOwnershipNotarizationAndDigest) {
    CatalogEntry entry = catalogEntry(Provider::hosted, "2.0");
    entry.updateDownloadURL = testing::webURL("https://example.com/app.zip");
    entry.artifactNotarizationStatus = Notarization::notarized;
    entry.expectedUpdateSHA256 = std::string(64, 'a');
    EXPECT_EQ(artifactAssurance(entry, Ownership::confirmed), Assurance::automatic);
    EXPECT_EQ(artifactAssurance(entry, Ownership::reviewedIdentity), Assurance::none);
    entry.artifactNotarizationStatus = Notarization::notNotarized;
    EXPECT_EQ(artifactAssurance(entry, Ownership::confirmed), Assurance::reviewFirst);
    entry.artifactNotarizationStatus.reset();
    entry.requiresAssistedInstall = true;
    EXPECT_EQ(artifactAssurance(entry, Ownership::confirmed), Assurance::reviewFirst);
    entry.updateDownloadURL.reset();
    EXPECT_EQ(artifactAssurance(entry, Ownership::confirmed), Assurance::none);

    EXPECT_EQ(artifactAssurance(caskCatalogEntry("app"), Ownership::confirmed),
              Assurance::automatic);
    EXPECT_EQ(artifactAssurance(caskCatalogEntry("app"), Ownership::discovery), Assurance::none);
    EXPECT_EQ(
        artifactAssurance(catalogEntry(Provider::appStoreAvailableUpdate), Ownership::discovery),
        Assurance::automatic);
}

TEST(CatalogEntryEvidenceTest, ClaimsFollowTheStatus) {
    const CatalogEntry entry = catalogEntry(Provider::curated, "2.0");
    const std::pair<Status, UpdateEvidence::Claim> cases[] = {
        {Status::current, UpdateEvidence::Claim::current},
        {Status::installerOpened, UpdateEvidence::Claim::current},
        {Status::requiresAdministrator, UpdateEvidence::Claim::updateAvailable},
        {Status::downloaded, UpdateEvidence::Claim::updateAvailable},
        {Status::sourceConflict, UpdateEvidence::Claim::unknown},
        {Status::selfManaged, UpdateEvidence::Claim::unknown},
    };
    for (const auto& [status, claim] : cases) {
        EXPECT_EQ(updateEvidence(entry, installed("1.0"), Channel::direct, status).claim, claim);
    }
}

TEST(CatalogEntryEvidenceTest, BuildSuffixAndEquivalenceChooseTheReason) {
    CatalogEntry cask = caskCatalogEntry("app", "2.4.1.1093", "99");
    cask.homebrewCaskAutoUpdates = true;
    const auto suffix =
        updateEvidence(cask, installed("2.4.1"), Channel::homebrewCask, Status::updateAvailable);
    EXPECT_EQ(suffix.reasonCode, Reason::packageRevisionOnly);
    EXPECT_EQ(suffix.latestVersion, "2.4.1");
    EXPECT_EQ(suffix.latestBuild, std::nullopt);
    EXPECT_EQ(suffix.versionEvidence.marketingVersion, "2.4.1");
    EXPECT_EQ(suffix.versionEvidence.packageVersion, "2.4.1.1093");

    CatalogEntry hosted = catalogEntry(Provider::hosted, "7.0");
    hosted.versionEquivalences = {{"69", "7.0"}};
    EXPECT_EQ(
        updateEvidence(hosted, installed("6.9", "69"), Channel::direct, Status::current).reasonCode,
        Reason::catalogVersionEquivalence);
    EXPECT_EQ(
        updateEvidence(hosted, installed("6.9", "69"), Channel::direct, Status::updateAvailable)
            .reasonCode,
        Reason::catalogMarketingVersion);

    // A Homebrew-channel item reads the package version from another provider's entry too.
    hosted.homebrewCaskVersion = " 7.0,12 ";
    const auto hostedCask =
        updateEvidence(hosted, installed("6.9"), Channel::homebrewCask, Status::unknown);
    EXPECT_EQ(hostedCask.versionEvidence.packageVersion, "7.0,12");
    EXPECT_EQ(hostedCask.versionEvidence.receiptVersion, std::nullopt);
    EXPECT_EQ(hostedCask.proposedUpdateChannel, Channel::homebrewCask);
    EXPECT_EQ(updateEvidence(hosted, installed("6.9"), Channel::direct, Status::unknown)
                  .versionEvidence.packageVersion,
              std::nullopt);
}

TEST(CatalogEntryEvidenceTest, ItemSupportCoversComponentsOfKnownKindsOnly) {
    CatalogItemSupport support;
    support.kinds = {"component"};
    EXPECT_TRUE(support.supportsComponent());
    support.kinds = {"application", "component"};
    EXPECT_TRUE(support.supportsComponent());
    support.kinds = {"component", "other"};
    EXPECT_FALSE(support.supportsComponent());
    support.kinds = {"audio_plugin"};
    EXPECT_FALSE(support.supportsComponent());
}

} // namespace
} // namespace veltrane
