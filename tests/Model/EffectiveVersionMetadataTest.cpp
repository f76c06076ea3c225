#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/VersionAxis.h"
#include "Veltrane/Model/VersionPublisherTeams.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Channel = AppInventoryItem::UpdateChannel;
using Policy = AppVersionDisplayPolicy;
using Role = AppVersionDisplayPolicy::BuildVersionRole;
using Source = AppVersionDisplayPolicy::VersionSource;
using testing::makeTestItem;
using testing::testURL;

const Policy vendorBuildPolicy{
    .installedVersionSource = Source::marketingVersion,
    .latestVersionSource = Source::marketingVersion,
    .buildVersionRole = Role::vendorBuild,
};
const Policy independentAxisPolicy{.latestVersionUsesIndependentProductAxis = true};

Item taskManager(std::string version) {
    return makeTestItem([&](Item& item) {
        item.bundleIdentifier = "com.tmog.taskmanager";
        item.teamIdentifier = std::string(publisher_team::taskManager);
        item.version = std::move(version);
        item.build = " 71 ";
        item.installedVersionMetadata = AppVersionMetadata{
            .marketingVersion = "0.1.7",
            .releaseChannel = AppReleaseChannel::stable,
        };
    });
}

TEST(EffectiveVersionMetadata, InstalledRecordBuiltFromTheItem) {
    const auto empty = makeTestItem([](Item& item) {
        item.version = " ";
        item.build = "";
    });
    EXPECT_EQ(
        empty.effectiveInstalledVersionMetadata(),
        (AppVersionMetadata{.releaseChannel = AppReleaseChannel::stable, .isActionable = true}));

    const auto cask = makeTestItem([](Item& item) {
        item.name = "Example Beta";
        item.version = " 5.1 ";
        item.build = " 512 ";
        item.homebrewCaskVersion = "5.1,2024.3";
    });
    EXPECT_EQ(cask.effectiveInstalledVersionMetadata(),
              (AppVersionMetadata{.marketingVersion = "5.1",
                                  .build = "512",
                                  .packageRevision = "2024.3",
                                  .releaseChannel = AppReleaseChannel::beta,
                                  .isActionable = true}));

    for (const std::string caskVersion : {"5.0,2024.3", "5.1"}) {
        const auto other = makeTestItem([&](Item& item) {
            item.version = "5.1";
            item.homebrewCaskVersion = caskVersion;
        });
        EXPECT_EQ(other.effectiveInstalledVersionMetadata().packageRevision, std::nullopt)
            << caskVersion;
    }
}

TEST(EffectiveVersionMetadata, StoredInstalledRecordIsCopiedUnchanged) {
    const AppVersionMetadata stored{.marketingVersion = " 2.0 ",
                                    .releaseChannel = AppReleaseChannel::unknown};
    const auto item = makeTestItem([&](Item& item) { item.installedVersionMetadata = stored; });
    EXPECT_EQ(item.effectiveInstalledVersionMetadata(), stored);
}

TEST(EffectiveVersionMetadata, TaskManagerPreReleaseSeriesNeedsTheConfiguredTeam) {
    // The build carries no team identifier for this publisher, so no copy is taken for its
    // pre-release series and the stored record stands.
    ASSERT_TRUE(publisher_team::taskManager.empty());
    std::vector<Item> copies = {taskManager("0.1.7"), taskManager("0.2.0"), taskManager("0.1.7")};
    copies[2].teamIdentifier.reset();
    for (const auto& item : copies) {
        EXPECT_EQ(item.effectiveInstalledVersionMetadata(), *item.installedVersionMetadata)
            << item.version;
    }
    EXPECT_FALSE(publisher_team::matches(std::string(), publisher_team::taskManager));
    EXPECT_TRUE(publisher_team::matches(std::string("TEAM123456"), "TEAM123456"));
    EXPECT_FALSE(publisher_team::matches(std::string("team123456"), "TEAM123456"));
    EXPECT_FALSE(publisher_team::matches(std::nullopt, "TEAM123456"));
}

TEST(EffectiveVersionMetadata, LatestRecord) {
    const AppVersionMetadata stored{.build = "9", .isActionable = false};
    EXPECT_EQ(makeTestItem([&](Item& item) {
                  item.latestVersion = "2.0";
                  item.latestVersionMetadata = stored;
              }).effectiveLatestVersionMetadata(),
              stored);

    // Without a GA offer: the plain fields, the inferred channel, actionable.
    EXPECT_EQ(makeTestItem([](Item& item) {
                  item.latestBuild = " 1234 ";
              }).effectiveLatestVersionMetadata(),
              (AppVersionMetadata{.build = "1234",
                                  .releaseChannel = AppReleaseChannel::stable,
                                  .isActionable = true}));
    EXPECT_EQ(makeTestItem([](Item& item) { item.latestVersion = "3.0-rc1"; })
                  .effectiveLatestVersionMetadata()
                  ->releaseChannel,
              AppReleaseChannel::releaseCandidate);
    EXPECT_EQ(makeTestItem([](Item& item) {
                  item.homebrewCaskVersion = "5.1,2024.3";
              }).effectiveLatestVersionMetadata(),
              std::nullopt);
    EXPECT_EQ(makeTestItem().effectiveLatestVersionMetadata(), std::nullopt);

    // The GA offer's fields first, the plain ones where it has none; its channel as given.
    const auto ga = makeTestItem([](Item& item) {
        item.latestVersion = " 3.0 ";
        item.latestBuild = "300";
        item.gaRelease = AppReleaseMetadata{
            .version = std::nullopt,
            .build = " 301 ",
            .channel = "beta",
            .releaseChannel = AppReleaseChannel::phasedCohort,
            .componentVersion = " 7 ",
            .rawSourceValue = "3.0 (301)",
            .isActionable = false,
            .downloadURL = testURL("https://example.com/a.zip"),
        };
    });
    EXPECT_EQ(ga.effectiveLatestVersionMetadata(),
              (AppVersionMetadata{.marketingVersion = "3.0",
                                  .build = "301",
                                  .releaseChannel = AppReleaseChannel::phasedCohort,
                                  .componentVersion = "7",
                                  .rawSourceValue = "3.0 (301)",
                                  .isActionable = false}));

    // A raw source text alone is no offer.
    EXPECT_EQ(makeTestItem([](Item& item) {
                  item.gaRelease = AppReleaseMetadata{.rawSourceValue = "latest"};
              }).effectiveLatestVersionMetadata(),
              std::nullopt);
}

TEST(EffectiveVersionMetadata, PublisherDisplayPoliciesWinOverAStoredOne) {
    const Policy stored{.buildVersionRole = Role::sequenceBuild};

    auto tools = makeTestItem([&](Item& item) {
        item.versionDisplayPolicy = stored;
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->nestedItem = CatalogNestedItemIdentity{};
        item.catalogUpdatePolicy->nestedItem->adapter = CatalogInventoryAdapter::xcode;
        item.catalogUpdatePolicy->nestedItem->packageID = "com.apple.pkg.CLTools_Executables";
        item.catalogUpdatePolicy->nestedItem->installedPath = "/Library/Developer/CommandLineTools";
    });
    EXPECT_EQ(tools.effectiveVersionDisplayPolicy(), independentAxisPolicy);

    auto beyondCompare = makeTestItem([&](Item& item) {
        item.bundleIdentifier = "com.scootersoftware.BEYONDCOMPARE";
        item.versionDisplayPolicy = stored;
    });
    EXPECT_EQ(beyondCompare.effectiveVersionDisplayPolicy(), vendorBuildPolicy);

    // Publishers named with their team are recognised only with the team the build configures;
    // without one their copies keep no vendor-build policy.
    auto camtasia = makeTestItem([](Item& item) {
        item.bundleIdentifier = "com.TechSmith.Camtasia";
        item.teamIdentifier = "ABCDE12345";
    });
    EXPECT_EQ(camtasia.effectiveVersionDisplayPolicy(), std::nullopt);
    auto foobar = makeTestItem([](Item& item) {
        item.bundleIdentifier = "com.foobar2000.mac";
        item.teamIdentifier = "ABCDE12345";
    });
    EXPECT_EQ(foobar.effectiveVersionDisplayPolicy(), std::nullopt);

    EXPECT_EQ(makeTestItem([&](Item& item) {
                  item.versionDisplayPolicy = stored;
              }).effectiveVersionDisplayPolicy(),
              stored);
}

// A Sparkle item offering 5.0 build 900 from its stable track while 5.1 build 800 is installed.
Item sparkleOfferFromTrack(bool withCompatibilityEvidence) {
    return makeTestItem([&](Item& item) {
        item.updateChannel = Channel::sparkle;
        item.version = "5.1";
        item.build = "800";
        item.latestVersion = "5.0";
        item.latestBuild = "900";
        item.latestVersionMetadata =
            AppVersionMetadata{.marketingVersion = "5.0",
                               .sparkleReleaseTracks = SparkleReleaseTracks{
                                   .stable = AppReleaseMetadata{.version = "5.0", .build = "900"},
                               }};
        if (withCompatibilityEvidence) {
            item.latestVersionMetadata->compatibilityEvidence = UpdateCompatibilityEvidence{
                .sourceURL = testURL("https://example.com/compatibility.json")};
        }
        // A stored policy would otherwise decide after the Sparkle rule.
        item.versionDisplayPolicy = Policy{.buildVersionRole = Role::dateBuild};
    });
}

TEST(EffectiveVersionMetadata, SparkleBuildMovingOnItsOwn) {
    EXPECT_EQ(sparkleOfferFromTrack(true).effectiveVersionDisplayPolicy(), independentAxisPolicy);
    EXPECT_EQ(sparkleOfferFromTrack(false).effectiveVersionDisplayPolicy(),
              Policy{.buildVersionRole = Role::dateBuild});

    auto notOnATrack = sparkleOfferFromTrack(true);
    notOnATrack.latestVersionMetadata->sparkleReleaseTracks->stable->build = "901";
    EXPECT_NE(notOnATrack.effectiveVersionDisplayPolicy(), independentAxisPolicy);

    auto betaTrack = sparkleOfferFromTrack(true);
    betaTrack.latestVersionMetadata->sparkleReleaseTracks =
        SparkleReleaseTracks{.beta = AppReleaseMetadata{.version = "5.0", .build = "900"}};
    EXPECT_EQ(betaTrack.effectiveVersionDisplayPolicy(), independentAxisPolicy);

    auto olderBuild = sparkleOfferFromTrack(true);
    olderBuild.build = "1000";
    EXPECT_NE(olderBuild.effectiveVersionDisplayPolicy(), independentAxisPolicy);
}

TEST(EffectiveVersionMetadata, DisplayPolicyByKindAndChannel) {
    const auto adobeComponent = makeTestItem([](Item& item) {
        item.path = "adobe-component:ACR";
        item.installedVersionMetadata =
            AppVersionMetadata{.componentVersionSource = Source::bundleVersion};
    });
    EXPECT_EQ(adobeComponent.effectiveVersionDisplayPolicy(),
              (Policy{.installedVersionSource = Source::bundleVersion,
                      .latestVersionSource = Source::bundleVersion,
                      .buildVersionRole = Role::vendorBuild}));

    EXPECT_EQ(makeTestItem([](Item& item) {
                  item.updateChannel = Channel::adobeRemoteUpdateManager;
              }).effectiveVersionDisplayPolicy(),
              vendorBuildPolicy);
    EXPECT_EQ(makeTestItem([](Item& item) {
                  item.bundleIdentifier = "com.NousResearch.Hermes";
              }).effectiveVersionDisplayPolicy(),
              (Policy{.installedVersionSource = Source::marketingVersion,
                      .latestVersionSource = Source::marketingVersion,
                      .buildVersionRole = Role::commitQualifiedFullVersion}));

    // Sparkle and cask items whose builds move on their own axis.
    const auto cask = makeTestItem([](Item& item) {
        item.updateChannel = Channel::homebrewCask;
        item.version = "5.1";
        item.build = "800";
        item.latestVersion = "5.2";
        item.latestVersionMetadata =
            AppVersionMetadata{.marketingVersion = "5.2", .packageRevision = "900"};
    });
    EXPECT_EQ(cask.effectiveVersionDisplayPolicy(), vendorBuildPolicy);
    auto direct = cask;
    direct.updateChannel = Channel::direct;
    EXPECT_EQ(direct.effectiveVersionDisplayPolicy(), std::nullopt);
}

TEST(EffectiveVersionMetadata, OfferedBuildText) {
    auto item = makeTestItem([](Item& item) {
        item.latestVersion = "5.2";
        item.updateChannel = Channel::homebrewCask;
    });
    const AppVersionMetadata withBuild{
        .marketingVersion = "5.2", .build = "7", .packageRevision = "9"};
    const AppVersionMetadata revisionOnly{.marketingVersion = "5.2", .packageRevision = "9"};
    EXPECT_EQ(offeredBuildText(withBuild, item), "7");
    EXPECT_EQ(offeredBuildText(revisionOnly, item), "9");
    EXPECT_EQ(offeredBuildText(AppVersionMetadata{.marketingVersion = "5.3", .build = "7"}, item),
              std::nullopt);
    item.updateChannel = Channel::sparkle;
    EXPECT_EQ(offeredBuildText(revisionOnly, item), std::nullopt);
    item.latestVersion.reset();
    EXPECT_EQ(offeredBuildText(AppVersionMetadata{.build = "7"}, item), "7");
}

TEST(EffectiveVersionMetadata, GAAndBetaOffers) {
    const auto offers = [](std::optional<AppReleaseMetadata> ga,
                           std::optional<AppReleaseMetadata> beta) {
        return makeTestItem([&](Item& item) {
            item.updateChannel = Channel::sparkle;
            item.gaRelease = std::move(ga);
            item.betaRelease = std::move(beta);
        });
    };
    const AppReleaseMetadata release{.version = "2.0", .build = "200"};
    const auto same = offers(release, release);
    EXPECT_TRUE(same.gaAndBetaOffersMatch());
    EXPECT_FALSE(same.hasDistinctBetaRelease());

    auto otherChannel = same;
    otherChannel.updateChannel = Channel::direct;
    EXPECT_FALSE(otherChannel.gaAndBetaOffersMatch());
    EXPECT_TRUE(otherChannel.hasDistinctBetaRelease());

    const auto noBuilds =
        offers(AppReleaseMetadata{.version = "2.0"}, AppReleaseMetadata{.version = "2.0"});
    EXPECT_FALSE(noBuilds.gaAndBetaOffersMatch());
    EXPECT_TRUE(noBuilds.hasDistinctBetaRelease());

    EXPECT_FALSE(offers(release, std::nullopt).hasDistinctBetaRelease());
    EXPECT_FALSE(offers(release, AppReleaseMetadata{}).hasDistinctBetaRelease());
    EXPECT_TRUE(
        offers(release, AppReleaseMetadata{.releaseNotesURL = testURL("https://example.com/notes")})
            .hasDistinctBetaRelease());
    EXPECT_TRUE(
        offers(std::nullopt, AppReleaseMetadata{.componentVersion = "4"}).hasDistinctBetaRelease());
}

TEST(EffectiveVersionMetadata, AppStoreCatalogOffersNewerRelease) {
    const auto appStoreItem = [](std::string bundleIdentifier, std::string offered) {
        return makeTestItem([&](Item& item) {
            item.source = Item::Source::appStore;
            item.updateChannel = Channel::appStore;
            item.bundleIdentifier = std::move(bundleIdentifier);
            item.version = "1.0";
            item.gaRelease =
                AppReleaseMetadata{.evidenceSource = AppReleaseEvidenceSource::appStoreCatalog,
                                   .version = std::move(offered)};
        });
    };
    EXPECT_TRUE(appStoreItem("com.example.app", "1.1").appStoreCatalogOffersNewerRelease());
    EXPECT_FALSE(appStoreItem("com.example.app", "1.0").appStoreCatalogOffersNewerRelease());
    EXPECT_FALSE(appStoreItem("com.example.app", " ").appStoreCatalogOffersNewerRelease());
    EXPECT_FALSE(appStoreItem("Dev.Visby.PurifAI", "1.1").appStoreCatalogOffersNewerRelease());

    auto conflict = appStoreItem("com.example.app", "1.1");
    conflict.updateStatus = Item::UpdateStatus::sourceConflict;
    EXPECT_FALSE(conflict.appStoreCatalogOffersNewerRelease());
    auto otherEvidence = appStoreItem("com.example.app", "1.1");
    otherEvidence.gaRelease->evidenceSource = AppReleaseEvidenceSource::appStoreInstalledUpdate;
    EXPECT_FALSE(otherEvidence.appStoreCatalogOffersNewerRelease());
    auto testFlight = appStoreItem("com.example.app", "1.1");
    testFlight.source = Item::Source::testFlight;
    EXPECT_FALSE(testFlight.appStoreCatalogOffersNewerRelease());
}

} // namespace
} // namespace veltrane
