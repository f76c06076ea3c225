#include "Veltrane/Catalog/CatalogVersionClaims.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogEntryTestSupport.h"

namespace veltrane {
namespace {

using Provider = CatalogEntry::Provider;
using Channel = AppInventoryItem::UpdateChannel;
using Texts = std::vector<std::optional<std::string>>;

TEST(CatalogVersionClaimsTest, CaskVersionForms) {
    struct Case {
        std::string_view text;
        std::optional<std::string> head, numeric, buildPart;
    };
    const Case cases[] = {
        {"1.2.3-beta,456", "1.2.3-beta", "1.2.3", "456"},
        {"1.2.3,456,7", "1.2.3", std::nullopt, "456,7"},
        {" 1.2.3 ", "1.2.3", std::nullopt, std::nullopt},
        {"1.2.3,", "1.2.3", std::nullopt, std::nullopt},
        {",5.0", "5.0", std::nullopt, std::nullopt},
        {"1.2.3, ", "1.2.3", std::nullopt, std::nullopt},
        {"beta-1", "beta-1", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caskVersionHead(c.text), c.head) << c.text;
        EXPECT_EQ(caskNumericVersion(c.text), c.numeric) << c.text;
        EXPECT_EQ(caskVersionBuildPart(c.text), c.buildPart) << c.text;
    }
}

TEST(CatalogVersionClaimsTest, OfferedVersionMatchesInstalledVersionOrBuild) {
    EXPECT_TRUE(offeredVersionMatchesInstalled("5.1", "5.1.0", ""));
    EXPECT_TRUE(offeredVersionMatchesInstalled("5.1", "5.0", "5.1"));
    EXPECT_FALSE(offeredVersionMatchesInstalled("5.1", "5.0", ""));
    EXPECT_FALSE(offeredVersionMatchesInstalled("", "", ""));
}

TEST(CatalogVersionClaimsTest, TargetFallsBackToTheLatestValuesOnlyWhenMissing) {
    UpdateEvidence target;
    target.latestVersion = "3.0";
    EXPECT_TRUE(versionClaimsMatch(Texts{"3.0"}, {}, target));
    target.versionEvidence.marketingVersion = "  ";
    EXPECT_FALSE(versionClaimsMatch(Texts{"3.0"}, {}, target)); // blank, not missing
    target.versionEvidence.marketingVersion.reset();
    target.latestBuild = "456";
    EXPECT_FALSE(versionClaimsMatch(Texts{"3.0"}, Texts{"457"}, target));
}

TEST(CatalogVersionClaimsTest, HostedCaskClaimsVouchOnlyForConfirmedTokens) {
    UpdateEvidence target;
    target.latestVersion = "2.0";
    CatalogEvidenceCandidate hosted;
    hosted.catalogEntry = testing::catalogEntry(Provider::hosted, "2.0");
    hosted.catalogEntry.updateChannel = Channel::homebrewCask;
    hosted.catalogEntry.homebrewCaskToken = "  Foo ";
    hosted.evidence.claim = UpdateEvidence::Claim::updateAvailable;
    hosted.evidence.sourceOwnership = UpdateEvidence::SourceOwnership::reviewedIdentity;
    EXPECT_TRUE(candidateVouchesForHomebrewClaim(hosted, target, {"foo"}));
    EXPECT_FALSE(candidateVouchesForHomebrewClaim(hosted, target, {"bar"}));
    hosted.catalogEntry.updateChannel = Channel::direct;
    EXPECT_FALSE(candidateVouchesForHomebrewClaim(hosted, target, {"foo"}));

    CatalogEvidenceCandidate cask;
    cask.catalogEntry = testing::caskCatalogEntry("foo", "2.0");
    cask.updateChannel = Channel::homebrewCask;
    cask.evidence.claim = UpdateEvidence::Claim::updateAvailable;
    cask.evidence.sourceOwnership = UpdateEvidence::SourceOwnership::confirmed;
    cask.evidence.updateAuthority = UpdateEvidence::UpdateAuthority::automatic;
    cask.evidence.versionEvidence.packageVersion = "2.0,77";
    EXPECT_TRUE(candidateVouchesForHomebrewClaim(cask, target, {}));
    cask.evidence.updateAuthority = UpdateEvidence::UpdateAuthority::reviewFirst;
    EXPECT_FALSE(candidateVouchesForHomebrewClaim(cask, target, {}));
}

} // namespace
} // namespace veltrane
