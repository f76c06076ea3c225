#include "Veltrane/Catalog/CatalogEntryEnrichment.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogEntryTestSupport.h"

namespace veltrane {
namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;
using Notarization = AppInventoryItem::ArtifactNotarizationStatus;
using testing::caskCatalogEntry;
using testing::catalogEntry;
using testing::webURL;

const std::string validDigest(64, 'b');

// Marks the artifact list so a test sees that the builder's list was taken over.
const CorroboratedArtifactsBuilder markedArtifacts = [](const CatalogEntry& witness,
                                                        const CatalogEntry&) {
    UpdateArtifact artifact;
    artifact.downloadURL = witness.updateDownloadURL;
    return std::vector<UpdateArtifact>{artifact};
};

CatalogEntry enriched(const CatalogEntry& entry, const std::vector<CatalogEntry>& entries,
                      bool homebrewOwned = false) {
    return enrichedCatalogEntry(entry, entries, homebrewOwned, false, markedArtifacts);
}

TEST(CatalogEntryEnrichmentTest, CaskOverlayPrefersTheSameReleaseElseTheFirstCask) {
    CatalogEntry chosen = catalogEntry(Provider::hosted, "2.0");
    chosen.updateChannel = Channel::direct;
    CatalogEntry older = caskCatalogEntry("app-old", "1.0");
    CatalogEntry matching = caskCatalogEntry("app", "2.0", "77");
    const std::vector<CatalogEntry> list{chosen, older, matching};

    EXPECT_EQ(matchingHomebrewCaskEntry(chosen, list), matching);
    const CatalogEntry result = enriched(chosen, list, true);
    EXPECT_EQ(result.homebrewCaskToken, "app");
    EXPECT_EQ(result.latestBuild, "77");
    EXPECT_EQ(result.updateChannel, Channel::homebrewCask); // Homebrew owns the copy
    EXPECT_EQ(enriched(chosen, list, false).updateChannel, Channel::direct);

    chosen.latestVersion = "3.0";
    EXPECT_EQ(matchingHomebrewCaskEntry(chosen, list), older);
    const CatalogEntry noRelease = catalogEntry(Provider::hosted);
    EXPECT_EQ(matchingHomebrewCaskEntry(noRelease, list), older);
    EXPECT_EQ(matchingHomebrewCaskEntry(chosen, {chosen}), std::nullopt);

    // A chosen cask entry is never laid over another cask.
    const CatalogEntry cask = caskCatalogEntry("app-old", "1.0");
    EXPECT_EQ(enriched(cask, {cask, matching}).homebrewCaskToken, "app-old");
}

TEST(CatalogEntryEnrichmentTest, ObsidianReleaseStateReturnsTheEntryUnchanged) {
    CatalogEntry chosen = catalogEntry(Provider::hosted, "1.5");
    AppVersionMetadata metadata;
    metadata.obsidianReleaseState = ObsidianReleaseState{};
    chosen.versionMetadata = metadata;
    CatalogEntry cask = caskCatalogEntry("obsidian", "1.5");
    cask.homebrewAdoptionCandidate = testing::adoptionCandidate("obsidian");
    EXPECT_EQ(enriched(chosen, {chosen, cask}), chosen);
}

struct CorroborationFixture : ::testing::Test {
    CatalogEntry electron = catalogEntry(Provider::electron, "v1.4.0");
    CatalogEntry hosted = catalogEntry(Provider::hosted, "1.4.0");

    CorroborationFixture() {
        electron.isGitHubReleaseSource = true;
        electron.updateDownloadURL =
            webURL("https://github.com/Owner/Repo/releases/download/v1.4.0/App-mac.zip");
        hosted.isGitHubReleaseSource = true;
        hosted.artifactNotarizationStatus = Notarization::notarized;
        hosted.expectedUpdateSHA256 = validDigest;
        hosted.expectedBundleIdentifier = "COM.example.App";
        hosted.expectedTeamIdentifier = "TEAM123456";
        hosted.catalogConfidence = 90;
        hosted.updateDownloadURL =
            webURL("https://github.com/owner/repo/releases/download/1.4.0/App-mac.zip");
        hosted.evidenceProviderIdentifiers = {"hosted"};
    }

    std::optional<CatalogEntry> witness(const std::vector<CatalogEntry>& others) const {
        std::vector<CatalogEntry> list{electron};
        list.insert(list.end(), others.begin(), others.end());
        return corroboratingGitHubReleaseEntry(electron, list);
    }
};

TEST_F(CorroborationFixture, OneHostedReleaseOfTheSameAssetCorroborates) {
    EXPECT_EQ(witness({hosted}), hosted);
    const CatalogEntry result = enriched(electron, {electron, hosted});
    EXPECT_EQ(result.provider, Provider::electron);
    EXPECT_EQ(result.updateDownloadURL, hosted.updateDownloadURL);
    EXPECT_EQ(result.expectedUpdateSHA256, validDigest);
    EXPECT_EQ(result.artifactNotarizationStatus, Notarization::notarized);
    EXPECT_EQ(result.expectedTeamIdentifier, "TEAM123456");
    EXPECT_EQ(result.catalogConfidence, 90);
    ASSERT_EQ(result.updateArtifacts.size(), 1U);
    EXPECT_EQ(result.updateArtifacts[0].downloadURL, hosted.updateDownloadURL);
    EXPECT_TRUE(result.evidenceProviderIdentifiers.contains("hosted"));
    EXPECT_FALSE(result.requiresTeamIdentifierConfirmation);

    // Without the artifact list builder no download identity is taken over.
    EXPECT_EQ(
        enrichedCatalogEntry(electron, {electron, hosted}, false, false, {}).updateDownloadURL,
        electron.updateDownloadURL);

    // Two witnesses give none.
    EXPECT_EQ(witness({hosted, hosted}), std::nullopt);
}

TEST_F(CorroborationFixture, ExtensionsDigestsAndAliasesDecide) {
    electron.updateDownloadURL =
        webURL("https://github.com/Owner/Repo/releases/download/v1.4.0/App-mac.ZIP");
    hosted.updateDownloadURL =
        webURL("https://github.com/owner/repo/releases/download/1.4.0/App-mac.ZIP");
    EXPECT_EQ(witness({hosted}), hosted) << "zip in capitals";

    CatalogEntry prefixed = hosted;
    prefixed.expectedUpdateSHA256 = "SHA256:" + std::string(64, 'B');
    EXPECT_EQ(witness({prefixed}), prefixed);
    CatalogEntry shortDigest = hosted;
    shortDigest.expectedUpdateSHA256 = std::string(63, 'b');
    EXPECT_EQ(witness({shortDigest}), std::nullopt);

    CatalogEntry diskImage = hosted;
    diskImage.updateDownloadURL =
        webURL("https://github.com/owner/repo/releases/download/1.4.0/App-mac.dmg");
    EXPECT_EQ(witness({diskImage}), std::nullopt);

    // The latest alias is accepted on the Electron side only.
    CatalogEntry aliasWitness = hosted;
    aliasWitness.updateDownloadURL =
        webURL("https://github.com/owner/repo/releases/latest/download/App-mac.ZIP");
    EXPECT_EQ(witness({aliasWitness}), std::nullopt);
    electron.updateDownloadURL =
        webURL("https://github.com/owner/repo/releases/latest/download/App-mac.ZIP");
    EXPECT_EQ(witness({hosted}), hosted);
    EXPECT_EQ(witness({aliasWitness}), std::nullopt);

    CatalogEntry otherBuild = hosted;
    electron.latestBuild = "140";
    otherBuild.latestBuild = "141";
    EXPECT_EQ(witness({otherBuild}), std::nullopt);
    CatalogEntry assisted = hosted;
    assisted.requiresAssistedInstall = true;
    EXPECT_EQ(witness({assisted}), std::nullopt);
}

TEST(CatalogEntryEnrichmentTest, PoliciesComeFromTheRankedAndListedEntries) {
    const auto pinned = [](std::string bundleIdentifier, std::string key) {
        return CatalogSparkleStableChannelPolicy{std::move(bundleIdentifier),
                                                 "TEAM123456",
                                                 "key",
                                                 webURL("https://example.com/appcast.xml"),
                                                 "1.0",
                                                 std::move(key),
                                                 1,
                                                 {"beta"}};
    };
    const auto withPolicy = [](CatalogEntry entry, CatalogUpdatePolicy policy) {
        entry.updatePolicy = std::move(policy);
        return entry;
    };
    CatalogUpdatePolicy caskPolicy;
    caskPolicy.sparkleStableChannelPolicy = pinned("com.example.app", "cask");
    CatalogUpdatePolicy curatedPolicy;
    curatedPolicy.sparkleStableChannelPolicy = pinned("com.example.app", "curated");
    curatedPolicy.discontinuation = testing::discontinuation("Earlier");
    CatalogUpdatePolicy hostedPolicy;
    hostedPolicy.sparkleStableChannelPolicy = pinned("COM.example.app", "hosted");

    CatalogEntry chosen = catalogEntry(Provider::electron, "1.0");
    CatalogUpdatePolicy own;
    own.discontinuation = testing::discontinuation("Own");
    chosen.updatePolicy = own;
    const std::vector<CatalogEntry> list{
        withPolicy(caskCatalogEntry("other", "9.0"), caskPolicy),
        withPolicy(catalogEntry(Provider::curated), curatedPolicy),
        withPolicy(catalogEntry(Provider::hosted), hostedPolicy),
        chosen,
    };
    const CatalogEntry result = enrichedCatalogEntry(chosen, list, false, false, {});
    ASSERT_TRUE(result.updatePolicy);
    // The hosted policy ranks first but names the application in other letter case.
    EXPECT_EQ(result.updatePolicy->sparkleStableChannelPolicy->preferenceKey, "curated");
    EXPECT_EQ(result.updatePolicy->discontinuation, curatedPolicy.discontinuation);

    // Without any policy of its own the entry gets the empty policy with the pinned rule.
    const CatalogEntry bare = catalogEntry(Provider::electron, "1.0");
    CatalogUpdatePolicy vendorPolicy = caskPolicy;
    vendorPolicy.management = CatalogUpdatePolicy::Management::vendorManaged;
    const std::vector<CatalogEntry> curatedOnly{
        withPolicy(catalogEntry(Provider::curated), vendorPolicy)};
    const CatalogEntry pinnedOnly = enrichedCatalogEntry(bare, curatedOnly, false, false, {});
    ASSERT_TRUE(pinnedOnly.updatePolicy);
    EXPECT_EQ(pinnedOnly.updatePolicy->sparkleStableChannelPolicy,
              caskPolicy.sparkleStableChannelPolicy);
    EXPECT_EQ(pinnedOnly.updatePolicy->management, CatalogUpdatePolicy::Management::standard);
}

TEST(CatalogEntryEnrichmentTest, DisplayPolicyComesFromTheBestRankedEntry) {
    AppVersionDisplayPolicy caskDisplay;
    caskDisplay.suppressOlderSameFamilyLatest = true;
    AppVersionDisplayPolicy hostedDisplay;
    hostedDisplay.latestVersionUsesIndependentProductAxis = true;
    CatalogEntry hosted = catalogEntry(Provider::hosted, "1.0");
    hosted.versionDisplayPolicy = hostedDisplay;
    CatalogEntry cask = caskCatalogEntry("app", "5.0");
    cask.versionDisplayPolicy = caskDisplay;
    cask.homebrewAdoptionCandidate = testing::adoptionCandidate("app");
    EXPECT_EQ(versionDisplayPolicySourceEntry({hosted, cask}), cask);
    EXPECT_EQ(versionDisplayPolicySourceEntry({hosted}), hosted);
    EXPECT_EQ(versionDisplayPolicySourceEntry({catalogEntry(Provider::curated)}), std::nullopt);

    CatalogEntry chosen = catalogEntry(Provider::electron, "1.0");
    chosen.sourceCheckedAt = Date{std::chrono::microseconds{42}};
    chosen.reviewedInstalledExecutables = {ReviewedInstalledExecutable{}};
    const CatalogEntry filled = fillingVersionDisplayPolicy(chosen, cask);
    EXPECT_EQ(filled.versionDisplayPolicy, caskDisplay);
    EXPECT_EQ(filled.homebrewAdoptionCandidate, cask.homebrewAdoptionCandidate);
    EXPECT_TRUE(filled.reviewedInstalledExecutables.empty());
    EXPECT_EQ(filled.sourceCheckedAt, std::nullopt);
    // The pass as a whole keeps the chosen entry's check date.
    EXPECT_EQ(enrichedCatalogEntry(chosen, {cask}, false, false, {}).sourceCheckedAt,
              chosen.sourceCheckedAt);
    EXPECT_EQ(fillingVersionDisplayPolicy(chosen, hosted).versionDisplayPolicy, hostedDisplay);
    EXPECT_EQ(fillingVersionDisplayPolicy(chosen, catalogEntry(Provider::curated)), chosen);
}

TEST(CatalogEntryEnrichmentTest, AdoptionCandidateIsRefreshedFromAnUnconfirmedPinnedCask) {
    HomebrewAdoptionCandidate candidate;
    candidate.token = "Foo";
    candidate.latestVersion = "0.9";
    candidate.disposition = HomebrewAdoptionCandidate::Disposition::ready;
    candidate.reason = "   ";
    CatalogEntry carrier = catalogEntry(Provider::hosted, "1.0");
    carrier.homebrewAdoptionCandidate = candidate;
    const CatalogEntry chosen = catalogEntry(Provider::electron, "1.0");
    const auto cask = [](std::string token, bool pinned, bool confirmed) {
        CatalogEntry entry = caskCatalogEntry(std::move(token), "1.0");
        entry.homebrewCaskVersion = " 1.0,12 ";
        entry.homebrewCaskAutoUpdates = true;
        entry.confirmsHomebrewCaskInstallation = confirmed;
        if (pinned) {
            entry.expectedUpdateSHA256 = validDigest;
        }
        return entry;
    };
    const auto candidateFrom = [&](const std::vector<CatalogEntry>& casks) {
        std::vector<CatalogEntry> list{carrier};
        list.insert(list.end(), casks.begin(), casks.end());
        return enrichedCatalogEntry(chosen, list, false, false, {}).homebrewAdoptionCandidate;
    };

    const auto refreshed = candidateFrom({cask("homebrew/cask/Foo", true, false)});
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->token, "foo");
    EXPECT_EQ(refreshed->latestVersion, "1.0,12");
    EXPECT_TRUE(refreshed->autoUpdates);
    EXPECT_EQ(refreshed->disposition, HomebrewAdoptionCandidate::Disposition::ready);
    EXPECT_EQ(refreshed->reason, "Homebrew migration evidence is incomplete.");

    // Letter case differs, no digest, or a confirmed installation: kept exactly as found.
    EXPECT_EQ(candidateFrom({cask("foo", true, false)}), candidate);
    EXPECT_EQ(candidateFrom({cask("Foo", false, false)}), candidate);
    EXPECT_EQ(candidateFrom({cask("Foo", true, true)}), candidate);
}

} // namespace
} // namespace veltrane
