#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Model/PreferenceKeys.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Status = Item::UpdateStatus;
using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::makeTestPackageRow;
using testing::TestPackageKind;
using testing::testURL;

// An environment over its own in-memory defaults, on an up-to-date Apple silicon Mac.
class UpdateAvailabilityTest : public ::testing::Test {
protected:
    UpdateAvailabilityTest() {
        environment.defaults = defaults.get();
        environment.hostArchitecture = VeltraneArchitecture::arm64;
        environment.macOSVersion = "15.4.0";
    }

    bool offered(const Item& item) const { return item.hasAvailableUpdate(environment); }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    InventoryRuleEnvironment environment;
};

Item packageRow(TestPackageKind kind, std::string installed, std::string latest, Status status,
                std::optional<std::string> checkError = std::nullopt) {
    auto item = makeTestPackageRow(kind);
    item.version = std::move(installed);
    item.latestVersion = std::move(latest);
    item.updateStatus = status;
    item.updateCheckError = std::move(checkError);
    if (kind == TestPackageKind::go) {
        AppVersionMetadata metadata;
        GoPackageState state;
        state.sourceQualified = true;
        metadata.goPackage = state;
        item.installedVersionMetadata = metadata;
    }
    return item;
}

TEST_F(UpdateAvailabilityTest, PackageRowsFollowTheirOwnVersionRules) {
    using Kind = TestPackageKind;
    constexpr auto available = Status::updateAvailable;
    constexpr auto downloaded = Status::downloaded;
    struct Case {
        const char* what;
        Item item;
        bool expected;
    };
    const Case cases[] = {
        {"go newer", packageRow(Kind::go, "v1.2.0", "v1.3.0", available), true},
        {"go pre-release of the installed core is older",
         packageRow(Kind::go, "v1.3.0", "v1.3.0-rc.1", available), false},
        {"go without the v", packageRow(Kind::go, "1.2.0", "1.3.0", available), false},
        {"go downloaded", packageRow(Kind::go, "v1.2.0", "v1.3.0", downloaded), false},
        {"go with a check error", packageRow(Kind::go, "v1.2.0", "v1.3.0", available, "offline"),
         false},
        {"python newer, downloaded", packageRow(Kind::python, "1.0", "1.1", downloaded), true},
        {"python 1.0 and 1.0.0 are equal", packageRow(Kind::python, "1.0", "1.0.0", available),
         false},
        {"python pre-release before its release",
         packageRow(Kind::python, "2.0rc1", "2.0", available), true},
        {"python with a check error", packageRow(Kind::python, "1.0", "1.1", available, "offline"),
         false},
        {"python requires administrator",
         packageRow(Kind::python, "1.0", "1.1", Status::requiresAdministrator), false},
        {"cargo with a check error still offered",
         packageRow(Kind::cargo, "1.0.0", "1.0.1", available, "offline"), true},
        {"npm with a check error still offered",
         packageRow(Kind::npm, "1.0.0", "1.1.0", available, "offline"), true},
        {"npm downloaded", packageRow(Kind::npm, "1.0.0", "1.1.0", downloaded), false},
        {"npm not semantic", packageRow(Kind::npm, "1.0", "1.1", available), false},
        {"npm pre-release ordering",
         packageRow(Kind::npm, "1.0.0-beta.2", "1.0.0-beta.11", available), true},
        {"npm older offer", packageRow(Kind::npm, "2.0.0", "1.9.9", available), false},
        {"composer 1.2 to 1.2.0", packageRow(Kind::composer, "1.2", "1.2.0", available), true},
        {"composer 1.2.0 to 1.2", packageRow(Kind::composer, "1.2.0", "1.2", available), false},
        {"composer with v prefix", packageRow(Kind::composer, "v2.4", "v2.10", available), true},
        {"composer dev branch", packageRow(Kind::composer, "1.0", "dev-main", available), false},
        {"composer downloaded", packageRow(Kind::composer, "1.0", "1.1", downloaded), false},
        {"composer with a check error",
         packageRow(Kind::composer, "1.0", "1.1", available, "offline"), false},
        {"cargo downloaded", packageRow(Kind::cargo, "1.0.0", "1.0.1", downloaded), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offered(c.item), c.expected) << c.what;
    }
}

TEST_F(UpdateAvailabilityTest, GoRowNeedsAQualifiedSourceAndAnOffer) {
    auto item = packageRow(TestPackageKind::go, "v1.2.0", "v1.3.0", Status::updateAvailable);
    ASSERT_TRUE(offered(item));
    item.installedVersionMetadata->goPackage->sourceQualified = false;
    EXPECT_FALSE(offered(item));
    item.installedVersionMetadata->goPackage.reset();
    EXPECT_FALSE(offered(item));
    item.installedVersionMetadata.reset();
    EXPECT_FALSE(offered(item));

    auto noOffer = packageRow(TestPackageKind::go, "v1.2.0", "v1.3.0", Status::updateAvailable);
    noOffer.latestVersion.reset();
    EXPECT_FALSE(offered(noOffer));
}

TEST_F(UpdateAvailabilityTest, PackageRowsAreNotJudgedByTheGeneralRules) {
    // The same npm row as an ordinary item (only one identity prefix) goes through the general
    // rules, where a text that is no semantic version still offers.
    auto npm = packageRow(TestPackageKind::npm, "1.0", "1.1", Status::updateAvailable);
    EXPECT_FALSE(offered(npm));
    npm.bundleIdentifier = "com.example.cli";
    EXPECT_TRUE(offered(npm));
}

TEST_F(UpdateAvailabilityTest, OnlyOfferingStatusesPassTheStatusGate) {
    struct Case {
        Status status;
        bool expected;
    };
    const Case cases[] = {
        {Status::updateAvailable, true},
        {Status::downloaded, true},
        {Status::requiresAdministrator, true},
        {Status::installerOpened, false},
        {Status::current, false},
        {Status::installed, false},
        {Status::unknown, false},
        {Status::appStoreManaged, false},
        {Status::systemManaged, false},
        {Status::selfManaged, false},
        {Status::unsupported, false},
        {Status::discontinued, false},
        {Status::sourceConflict, false},
    };
    for (const auto& c : cases) {
        auto item = makeTestItemOfferingUpdate("2.0");
        item.updateStatus = c.status;
        EXPECT_EQ(offered(item), c.expected) << toRawValue(c.status);
    }
}

TEST_F(UpdateAvailabilityTest, OrdinaryItemsKeepAnOfferUnlessTheVersionsAreTheSame) {
    struct Case {
        const char* installed;
        std::optional<std::string> latest;
        bool expected;
    };
    const Case cases[] = {
        {"1.0", "2.0", true},
        // An older offer of another version family is still offered: the source said so. One
        // of the same family is shown as the installed version, and so is no update.
        {"2024.10", "5.0.1", true},
        {"2.0", "1.0", false},
        {"1.0", "1.0", false},
        {"1.0", "1.0.0", false},
        {"1.0", " 1.0\n", false},
        {"1.0", "-", true},
        {"1.0", "Unknown", true},
        {"1.0", std::nullopt, true},
        {"Unknown", "1.0", true},
    };
    for (const auto& c : cases) {
        auto item = makeTestItemOfferingUpdate("2.0");
        item.version = c.installed;
        item.latestVersion = c.latest;
        EXPECT_EQ(offered(item), c.expected) << c.installed << " -> " << c.latest.value_or("none");
    }
}

TEST_F(UpdateAvailabilityTest, SameVersionWithANewerBuildIsOffered) {
    auto item = makeTestItemOfferingUpdate("1.0");
    item.build = "100";
    item.latestBuild = "101";
    EXPECT_TRUE(offered(item));
    item.latestBuild = "100";
    EXPECT_FALSE(offered(item));
}

TEST_F(UpdateAvailabilityTest, TestFlightAndOwnStagingBuildsAreNeverOffered) {
    auto testFlight = makeTestItemOfferingUpdate("2.0");
    testFlight.source = Item::Source::testFlight;
    EXPECT_FALSE(offered(testFlight));
    testFlight.updateChannel = Item::UpdateChannel::appStore;
    EXPECT_FALSE(offered(testFlight));

    for (const char* identifier : {"com.zantiva-technologies.veltrane.staging",
                                   "COM.Zantiva-Technologies.Veltrane.Staging.UI"}) {
        auto staging = makeTestItemOfferingUpdate("2.0");
        staging.bundleIdentifier = identifier;
        EXPECT_FALSE(offered(staging)) << identifier;
    }
    auto release = makeTestItemOfferingUpdate("2.0");
    release.bundleIdentifier = "com.zantiva-technologies.veltrane";
    EXPECT_TRUE(offered(release));
}

TEST_F(UpdateAvailabilityTest, StablePreferenceHoldsBackPrereleaseOffers) {
    auto item = makeTestItemOfferingUpdate("2.0b1");
    AppVersionMetadata latest;
    latest.marketingVersion = "2.0b1";
    latest.releaseChannel = AppReleaseChannel::beta;
    item.latestVersionMetadata = latest;
    defaults->set(preference_keys::includeBetaUpdates, true);
    ASSERT_TRUE(offered(item));

    setStoredApplicationReleasePreference(ApplicationReleasePreference::stable, item, *defaults);
    EXPECT_FALSE(offered(item));
    item.latestVersionMetadata->releaseChannel = AppReleaseChannel::releaseCandidate;
    EXPECT_FALSE(offered(item));
    // A stable offer still goes through; so does any offer once the preference is cleared.
    item.latestVersionMetadata->releaseChannel = AppReleaseChannel::stable;
    item.latestVersion = "2.0";
    item.latestVersionMetadata->marketingVersion = "2.0";
    EXPECT_TRUE(offered(item));
    setStoredApplicationReleasePreference(ApplicationReleasePreference::automatic, item, *defaults);
    item.latestVersionMetadata->releaseChannel = AppReleaseChannel::beta;
    EXPECT_TRUE(offered(item));
}

TEST_F(UpdateAvailabilityTest, ReleaseChannelGateOfTheCatalogWithholdsTheOffer) {
    auto item = makeTestItemOfferingUpdate("2.0");
    AppVersionMetadata installed;
    installed.marketingVersion = "1.0";
    installed.releaseChannel = AppReleaseChannel::beta;
    item.installedVersionMetadata = installed;
    CatalogUpdatePolicy policy;
    policy.requiredReleaseChannel = AppReleaseChannel::stable;
    item.catalogUpdatePolicy = policy;
    EXPECT_FALSE(offered(item));
    item.catalogUpdatePolicy->requiredReleaseChannel = AppReleaseChannel::beta;
    EXPECT_TRUE(offered(item));
}

Item appStoreItem(std::optional<AppReleaseMetadata> ga) {
    return makeTestItem([&](Item& item) {
        item.source = Item::Source::appStore;
        item.updateChannel = Item::UpdateChannel::appStore;
        item.updateStatus = Status::updateAvailable;
        item.version = "1.5";
        item.gaRelease = std::move(ga);
    });
}

AppReleaseMetadata installedUpdateRelease(std::optional<std::string> version) {
    AppReleaseMetadata release;
    release.evidenceSource = AppReleaseEvidenceSource::appStoreInstalledUpdate;
    release.version = std::move(version);
    return release;
}

TEST_F(UpdateAvailabilityTest, AppStoreItemsAreDecidedByTheirGARelease) {
    EXPECT_FALSE(offered(appStoreItem(std::nullopt)));
    EXPECT_TRUE(offered(appStoreItem(installedUpdateRelease(std::nullopt))));
    EXPECT_TRUE(offered(appStoreItem(installedUpdateRelease("1.6"))));
    EXPECT_TRUE(offered(appStoreItem(installedUpdateRelease("1.5"))));
    EXPECT_FALSE(offered(appStoreItem(installedUpdateRelease("1.4"))));
    // Still behind the status gate.
    auto settled = appStoreItem(installedUpdateRelease("1.6"));
    settled.updateStatus = Status::appStoreManaged;
    EXPECT_FALSE(offered(settled));
}

TEST_F(UpdateAvailabilityTest, AppStoreOfferThatCannotRunHereIsHeldBack) {
    auto item = appStoreItem(installedUpdateRelease("2.0"));
    item.latestVersion = "2.0";
    UpdateCompatibilityEvidence evidence{testURL("https://apps.apple.com/app/id1")};
    evidence.minimumSystemVersion = "26.0";
    evidence.available = true;
    AppVersionMetadata latest;
    latest.marketingVersion = "2.0";
    latest.compatibilityEvidence = evidence;
    item.latestVersionMetadata = latest;
    EXPECT_FALSE(offered(item));
    environment.macOSVersion = "26.0.0";
    EXPECT_TRUE(offered(item));
}

TEST_F(UpdateAvailabilityTest, BraveVersionsAreNormalisedAndThenTheBuildsDecide) {
    struct Case {
        const char* installed;
        const char* latest;
        const char* build;
        std::optional<std::string> latestBuild;
        bool expected;
    };
    const Case cases[] = {
        {"130.1.70.123", "1.70.123", "", std::nullopt, false},
        {"130.1.70.123", "1.70.124", "", std::nullopt, true},
        {"130.1.70.123", "1.70.122", "", std::nullopt, false},
        {"1.70.123.0", "1.70.123", "", std::nullopt, false},
        {"130.1.70.123", "1.70.123", "170.123", "170.124", true},
        {"130.1.70.123", "1.70.123", "170.124", "170.123", false},
        {"130.1.70.123", "1.70.123", "", "170.124", false},
        {"130.1.70.123", "1.70.123", "170.123", "", false},
    };
    for (const auto& c : cases) {
        auto item = makeTestItemOfferingUpdate(c.latest);
        item.bundleIdentifier = "COM.BRAVE.BROWSER";
        item.version = c.installed;
        item.build = c.build;
        item.latestBuild = c.latestBuild;
        EXPECT_EQ(offered(item), c.expected) << c.installed << " -> " << c.latest << " builds "
                                             << c.build << " -> " << c.latestBuild.value_or("none");
    }
}

TEST_F(UpdateAvailabilityTest, FxFactoryNeedsADatedInstalledBuildWhenTheOfferIsADatedBuild) {
    // Builds are vendor builds here, so the same version with a newer build would be offered.
    const auto fxFactory = [](std::string identifier, std::string build) {
        auto item = makeTestItemOfferingUpdate("8.0.1");
        item.bundleIdentifier = std::move(identifier);
        item.version = "8.0.1";
        item.build = std::move(build);
        item.latestBuild = "8.0.1.2024.03.15";
        AppVersionDisplayPolicy policy;
        policy.buildVersionRole = AppVersionDisplayPolicy::BuildVersionRole::vendorBuild;
        item.versionDisplayPolicy = policy;
        return item;
    };
    EXPECT_TRUE(offered(fxFactory("com.example.other", "7.9")));
    EXPECT_FALSE(offered(fxFactory("com.fxfactory.FxFactory", "7.9")));
    EXPECT_TRUE(offered(fxFactory("com.fxfactory.FxFactory", "8.0.1.2024.01.10")));
    // The identifier is compared exactly.
    EXPECT_TRUE(offered(fxFactory("com.fxfactory.fxfactory", "7.9")));
    // An offer that is not the installed version is not held back by the build form.
    auto newer = fxFactory("com.fxfactory.FxFactory", "7.9");
    newer.latestVersion = "8.0.2";
    newer.latestBuild = "8.0.2.2024.03.15";
    EXPECT_TRUE(offered(newer));
}

TEST_F(UpdateAvailabilityTest, CommandLineToolsRowNeedsACheckedValidVersion) {
    auto item = makeTestItemOfferingUpdate("16.4");
    item.path = "catalog-item:xcode/com.apple.pkg.CLTools_Executables";
    CatalogUpdatePolicy policy;
    CatalogNestedItemIdentity identity;
    identity.adapter = CatalogInventoryAdapter::xcode;
    identity.kind = "component";
    identity.packageID = "com.apple.pkg.CLTools_Executables";
    identity.installedPath = "/Library/Developer/CommandLineTools";
    policy.nestedItem = identity;
    item.catalogUpdatePolicy = policy;
    item.version = "16.4";
    // The row is offered on its catalog's answer alone, even at the same version.
    EXPECT_TRUE(offered(item));
    item.latestVersion = "16.4 beta";
    EXPECT_FALSE(offered(item));
    item.latestVersion = "16.4";
    item.updateCheckError = "timed out";
    EXPECT_FALSE(offered(item));
    item.updateCheckError.reset();
    item.updateCheckedAt.reset();
    EXPECT_FALSE(offered(item));
}

TEST_F(UpdateAvailabilityTest, MacOSRowIsDecidedByItsInstalledBuild) {
    auto item = makeTestItemOfferingUpdate("15.5");
    item.bundleIdentifier = "com.apple.macOS";
    item.source = Item::Source::system;
    item.version = "15.5";
    item.build = "24F74";
    item.latestBuild = "24F74";
    EXPECT_FALSE(offered(item));
    item.latestBuild = "24F77";
    EXPECT_TRUE(offered(item));
}

TEST_F(UpdateAvailabilityTest, MissingDefaultsReadAsNoPreferences) {
    InventoryRuleEnvironment bare;
    EXPECT_TRUE(makeTestItemOfferingUpdate("2.0").hasAvailableUpdate(bare));
    EXPECT_FALSE(makeTestItem().hasAvailableUpdate(bare));
}

} // namespace
} // namespace veltrane
