#include "Veltrane/Catalog/VendorReleaseRules.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;
using Provider = CatalogEntry::Provider;

constexpr std::string_view fxFactoryTeam = "FXFACTORY1";
constexpr std::string_view obsidianTeam = "OBSIDIAN01";
constexpr std::string_view boom3DTeam = "BOOM3DTEAM";

VendorReleaseRuleConfiguration configuredPublishers() {
    return {std::string(fxFactoryTeam), std::string(obsidianTeam), std::string(boom3DTeam)};
}

CatalogEntry entry(std::optional<std::string> version, std::optional<std::string> build = {},
                   Provider provider = Provider::curated, Channel channel = Channel::sparkle) {
    CatalogEntry result;
    result.provider = provider;
    result.updateChannel = channel;
    result.latestVersion = std::move(version);
    result.latestBuild = std::move(build);
    return result;
}

CatalogEntry cask(std::optional<std::string> version, std::optional<std::string> caskVersion = {},
                  std::optional<std::string> build = {}) {
    CatalogEntry result =
        entry(std::move(version), std::move(build), Provider::homebrewCask, Channel::homebrewCask);
    result.homebrewCaskToken = "example";
    result.homebrewCaskVersion = std::move(caskVersion);
    return result;
}

CatalogEntry withTeam(CatalogEntry value, std::string_view team) {
    value.expectedTeamIdentifier = std::string(team);
    return value;
}

struct Case {
    std::string name;
    Channel channel;
    std::string bundleIdentifier;
    std::string installedVersion;
    std::string installedBuild;
    std::optional<CatalogEntry> entry;
    Status expected;
};

CatalogEntry obsidianEntry(std::optional<std::string> localAppVersion) {
    CatalogEntry value = withTeam(entry("1.8.0"), obsidianTeam);
    AppVersionMetadata metadata;
    ObsidianReleaseState state;
    state.localAppVersion = std::move(localAppVersion);
    metadata.obsidianReleaseState = state;
    value.versionMetadata = metadata;
    return value;
}

CatalogEntry vendorBuildEntry(std::string build) {
    using Source = AppVersionDisplayPolicy::VersionSource;
    CatalogEntry value = entry("1.0", std::move(build));
    AppVersionDisplayPolicy policy;
    policy.installedVersionSource = Source::buildVersion;
    policy.latestVersionSource = Source::buildVersion;
    policy.buildVersionRole = AppVersionDisplayPolicy::BuildVersionRole::vendorBuild;
    value.versionDisplayPolicy = policy;
    return value;
}

CatalogEntry unconfirmedCaskWithSuffix() {
    CatalogEntry value = cask("1.4.2", "1.4.2,1402");
    value.confirmsHomebrewCaskInstallation = false;
    return value;
}

std::vector<Case> cases() {
    const auto fx = [](std::string build) {
        return withTeam(entry("8.0.14", std::move(build)), fxFactoryTeam);
    };
    return {
        {"no entry", Channel::sparkle, "a.b", "1.0", "", std::nullopt, Status::unknown},
        {"nothing offered", Channel::sparkle, "a.b", "1.0", "", entry(std::nullopt),
         Status::unknown},
        {"same version", Channel::sparkle, "a.b", "1.0", "", entry("1.0"), Status::current},
        {"newer version", Channel::sparkle, "a.b", "1.0", "", entry("1.1"),
         Status::updateAvailable},
        {"build only offer", Channel::sparkle, "a.b", "1.0", "5", entry(std::nullopt, "5"),
         Status::current},

        {"parsec plain version", Channel::sparkle, "tv.parsec.www", "1.2.3", "", entry("9.0"),
         Status::unknown},
        {"parsec own numbering", Channel::sparkle, "TV.Parsec.WWW", "150-97c", "", entry("150-98"),
         Status::updateAvailable},
        {"cascadeur year version", Channel::sparkle, "com.nekki.cascadeur", "2024.2.1", "",
         entry("2024.3"), Status::updateAvailable},
        {"cascadeur other numbering", Channel::sparkle, "com.nekki.cascadeur", "1.5", "",
         entry("2024.3"), Status::unknown},
        {"cascadeur overlong", Channel::sparkle, "com.nekki.cascadeur",
         "2024.1.1" + std::string(25, ' '), "", entry("2024.3"), Status::unknown},

        {"fxfactory newer build date", Channel::sparkle, "com.fxfactory.FxFactory", "8.0.14",
         "8.0.14.2024.05.01", fx("8.0.14.2024.06.01"), Status::updateAvailable},
        {"fxfactory installed build not dated", Channel::sparkle, "com.fxfactory.FxFactory",
         "8.0.14", "8014", fx("8.0.14.2024.06.01"), Status::unknown},
        {"fxfactory older installed version", Channel::sparkle, "com.fxfactory.FxFactory", "8.0.13",
         "8.0.13.2024.01.01", fx("8.0.14.2024.06.01"), Status::updateAvailable},
        {"fxfactory other team", Channel::sparkle, "com.fxfactory.FxFactory", "8.0.14", "8014",
         withTeam(entry("8.0.14", "8.0.14.2024.06.01"), "OTHERTEAM1"), Status::current},

        {"android studio without build", Channel::sparkle, "com.google.android.studio", "1.0",
         "AI-241.1.1", entry("9.0"), Status::unknown},
        {"android studio newer build", Channel::sparkle, "com.google.android.studio", "1.0",
         "AI-241.1.1", entry("9.0", "AI-242.1.1"), Status::updateAvailable},

        {"obsidian without local version", Channel::sparkle, "md.obsidian", "0.1", "",
         obsidianEntry(std::nullopt), Status::unknown},
        {"obsidian local version decides", Channel::sparkle, "md.obsidian", "0.1", "",
         obsidianEntry("1.8.0"), Status::current},

        {"boom 3d of its team", Channel::sparkle, "com.globaldelight.Boom3D", "2.0", "999",
         withTeam(entry("1.9", "1"), boom3DTeam), Status::current},

        {"vendor build not numeric", Channel::sparkle, "a.b", "1.0", "100",
         vendorBuildEntry("1.2.a"), Status::unknown},
        {"vendor build higher", Channel::sparkle, "a.b", "1.0", "100", vendorBuildEntry("101"),
         Status::updateAvailable},

        {"onedrive build form equal", Channel::sparkle, "com.microsoft.OneDrive", "24.171",
         "24171.0825.0003", entry("24.171.0825.0003"), Status::current},
        {"onedrive build form newer", Channel::sparkle, "com.microsoft.OneDrive", "24.170",
         "24170.0820.0002", entry("24.171.0825.0003"), Status::updateAvailable},

        {"date stamped cask against dotted", Channel::homebrewCask, "a.b", "3.2", "",
         cask("20240115"), Status::unknown},
        {"date stamped cask against date stamp", Channel::homebrewCask, "a.b", "20240101", "",
         cask("20240115"), Status::updateAvailable},
        {"unconfirmed cask build suffix", Channel::homebrewCask, "a.b", "9.9", "1402",
         unconfirmedCaskWithSuffix(), Status::current},

        {"brave newer build of same version", Channel::sparkle, "com.brave.Browser", "1.70.117",
         "170.116", entry("1.70.117", "170.117"), Status::updateAvailable},
        {"brave without installed build", Channel::sparkle, "com.brave.Browser", "1.70.117", "",
         entry("1.70.117", "170.117"), Status::current},
        {"sparkle older build despite newer version", Channel::sparkle, "a.b", "2.0", "121",
         entry("2.1", "120"), Status::current},
    };
}

TEST(VendorReleaseRulesTest, DecidesEachPublishersNumbering) {
    for (const auto& c : cases()) {
        EXPECT_EQ(vendorRuleUpdateStatus(configuredPublishers(), c.channel, c.bundleIdentifier,
                                         c.installedVersion, c.installedBuild, c.entry),
                  c.expected)
            << c.name;
    }
}

TEST(VendorReleaseRulesTest, UnconfiguredPublisherTeamsSwitchTheirRulesOff) {
    // Boom 3D's rule would call an older offer current; without its team the generic comparison
    // reads the higher installed build and still calls it current, but a newer offer whose build
    // is lower is judged by the build.
    const CatalogEntry offer = withTeam(entry("2.1", "1"), boom3DTeam);
    EXPECT_EQ(vendorRuleUpdateStatus(configuredPublishers(), Channel::sparkle,
                                     "com.globaldelight.Boom3D", "2.0", "999", offer),
              Status::updateAvailable);
    EXPECT_EQ(vendorRuleUpdateStatus({}, Channel::sparkle, "com.globaldelight.Boom3D", "2.0", "999",
                                     offer),
              Status::current);
}

TEST(VendorReleaseRulesTest, CaskPredicates) {
    CatalogEntry confirmed = cask("2.0", "2.0");
    confirmed.confirmsHomebrewCaskInstallation = true;
    EXPECT_TRUE(confirmedCaskIsCurrent(confirmed));
    confirmed.homebrewCaskVersion = "latest";
    EXPECT_FALSE(confirmedCaskIsCurrent(confirmed));

    CatalogEntry autoUpdating = cask("2.4.1.820");
    autoUpdating.homebrewCaskAutoUpdates = true;
    EXPECT_TRUE(autoUpdatingCaskAddsBuildNumber("2.4.1", "", autoUpdating));
    EXPECT_TRUE(autoUpdatingCaskAddsBuildNumber("2.4.1", "2.4.1", autoUpdating));
    EXPECT_FALSE(autoUpdatingCaskAddsBuildNumber("2.4", "", autoUpdating));
    EXPECT_FALSE(autoUpdatingCaskAddsBuildNumber("2.4.1", "77", autoUpdating));

    EXPECT_TRUE(caskVersionAndBuildMatchInstalled("1.2", "12", cask("1.2", "1.2,12", "12")));
    EXPECT_FALSE(caskVersionAndBuildMatchInstalled("1.2", "12", cask("1.2", "1.2,13", "12")));

    EXPECT_TRUE(offerBuildOnlyAddsLabel("2.1", "", entry("2.1", "2.1-beta")));
    EXPECT_FALSE(offerBuildOnlyAddsLabel("2.1", "", entry("2.1", "2.1-7")));

    CatalogEntry outdated = cask("3.0", "2.9");
    EXPECT_TRUE(outdatedCaskHasNewerOffer(outdated));
    EXPECT_FALSE(outdatedCaskHasNewerOffer(cask("3.0", "3.0")));

    CatalogEntry equivalence = entry("5.0.1");
    equivalence.versionEquivalences = {{" 5.0 (12) ", " 5.0.1 "}};
    EXPECT_TRUE(reviewedEquivalenceMatchesOffer("5.0 (12)", "", equivalence));
    EXPECT_FALSE(reviewedEquivalenceMatchesOffer("4.0", "", equivalence));

    EXPECT_TRUE(
        microsoftBuildMatchesOffer("24.171.0825.0003", "com.microsoft.Word", "24171.0825.0003"));
    EXPECT_FALSE(
        microsoftBuildMatchesOffer("24.171.0825.0003", "com.example.app", "24171.0825.0003"));

    CatalogEntry shim = cask("16.0");
    shim.homebrewCaskToken = "microsoft-office-businesspro";
    EXPECT_TRUE(isOfficeBusinessProShimEntry("com.microsoft.Word.shim", shim));
    EXPECT_FALSE(isOfficeBusinessProShimEntry("com.microsoft.Word", shim));
}

TEST(VendorReleaseRulesTest, CaskVersionForms) {
    EXPECT_EQ(caskVersionHead(",1.2.3,456"), "1.2.3");
    EXPECT_EQ(caskVersionHead(" , "), std::nullopt);
    EXPECT_EQ(caskNumericVersion("1.2.3-beta,456"), "1.2.3");
    EXPECT_EQ(caskNumericVersion("1.2.3"), std::nullopt);
    EXPECT_EQ(caskNumericVersion("1-beta"), std::nullopt);
    EXPECT_EQ(versionDigitsKey("1.02.3"), "123");
    EXPECT_EQ(versionDigitsKey("v.00"), "0");
    EXPECT_EQ(versionDigitsKey("beta"), std::nullopt);
    EXPECT_TRUE(installedVersionAgreesWithBuild("1.2.3", "123"));
    EXPECT_TRUE(installedVersionAgreesWithBuild("beta", "alpha"));
    EXPECT_FALSE(installedVersionAgreesWithBuild("1.2.3", "alpha"));
    EXPECT_FALSE(installedVersionAgreesWithBuild("1.2.3", "124"));
}

TEST(VendorReleaseRulesTest, EntryTrailingTheInstalledCopy) {
    EXPECT_FALSE(catalogEntryTrailsInstalledCopy("2.0", "", std::nullopt));
    EXPECT_TRUE(catalogEntryTrailsInstalledCopy("2.0", "", entry("1.9")));
    EXPECT_FALSE(catalogEntryTrailsInstalledCopy("2.0", "", entry("2.0", "1")));
    EXPECT_TRUE(catalogEntryTrailsInstalledCopy("2.0", "10", entry("2.0", "9")));
    EXPECT_FALSE(catalogEntryTrailsInstalledCopy("", "", entry("1.0", "1")));
}

} // namespace
} // namespace veltrane
