#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/VersionAxis.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Policy = AppVersionDisplayPolicy;
using Role = AppVersionDisplayPolicy::BuildVersionRole;
using Source = AppVersionDisplayPolicy::VersionSource;
using Status = AppInventoryItem::UpdateStatus;
using Text = std::optional<std::string>;

struct ComparableCase {
    std::string note;
    std::string bundleIdentifier;
    std::string version;
    std::string build;
    Text offeredVersion;
    Text offeredBuild;
    std::optional<Policy> policy;
    std::string expected;
};

TEST(InstalledVersionText, ComparableInstalledVersionText) {
    const Policy vendorBuild{.buildVersionRole = Role::vendorBuild};
    const std::vector<ComparableCase> cases = {
        {"nothing known", "com.example.app", " ", "", "2.0", std::nullopt, std::nullopt, "Unknown"},
        {"the marker itself", "com.example.app", "Unknown", "5", "2.0", "6", std::nullopt,
         "Unknown"},
        {"build when the version is blank", "com.example.app", "", " 512 ", std::nullopt,
         std::nullopt, std::nullopt, "512"},
        {"Android Studio carrying the offered build", "com.google.android.studio", "2024.2",
         "AI-242.23339.11", "2024.2.1 Patch 1", "ai-242.23339.11", std::nullopt,
         "2024.2.1 Patch 1"},
        {"Brave without the Chromium major", "com.brave.Browser", "131.1.73.104", "", "1.73.105",
         std::nullopt, std::nullopt, "1.73.104"},
        {"same version, newer build", "com.example.app", "5.1", "200", "5.1", "201", std::nullopt,
         "5.1 (200)"},
        {"same version, newer build equal to the version", "com.example.app", "5.1", "5.1", "5.1",
         "5.2", vendorBuild, "5.1"},
        {"Adobe vendor build", "com.adobe.Photoshop", "25.1", "25.1.0.23", "25.1", "25.1.0.31",
         vendorBuild, "25.1.0.23"},
        {"pre-release kept whole", "com.example.app", "2.0-beta3", "", "2.0", std::nullopt,
         std::nullopt, "2.0-beta3"},
        {"commit-qualified", "com.example.app", "1.4.2", "3f9c2ab", "1.4.3", "4a0b1cd",
         Policy{.buildVersionRole = Role::commitQualifiedFullVersion}, "1.4.2 (3f9c2ab)"},
        {"marketing version source", "com.example.app", "4.2.1", "4.2.1.15", std::nullopt,
         "4.2.1.16", Policy{.installedVersionSource = Source::marketingVersion}, "4.2.1"},
        {"no reference", "com.example.app", "4.2.1", "15", std::nullopt, std::nullopt, std::nullopt,
         "4.2.1"},
        {"OneDrive read back from its build", "com.microsoft.OneDrive", "24.201", "24201.1006.0003",
         "24.201.1006.3", std::nullopt, std::nullopt, "24.201.1006.3"},
        {"version followed by the build", "com.example.app", "5.2", "5200", "5.2.5201",
         std::nullopt, std::nullopt, "5.2.5200"},
        {"build on the offer's axis", "com.example.app", "4.2.1", "4.2.1.15", std::nullopt,
         "4.2.1.16", std::nullopt, "4.2.1.15"},
        {"date build beside a version", "com.example.app", "4.2.1", "2024.01.15", std::nullopt,
         "2024.01.16", std::nullopt, "4.2.1"},
        {"one-run date builds skip the reference", "com.example.app", "4.2.1", "20240115",
         std::nullopt, "20240116", std::nullopt, "4.2.1"},
        {"another product's build", "com.example.app", "131.0.6778.85", "6778.85", std::nullopt,
         "6778.86", std::nullopt, "6778.85"},
        {"Chrome never shows its build", "com.google.chrome", "131.0.6778.85", "6778.85",
         std::nullopt, "6778.86", std::nullopt, "131.0.6778.85"},
        {"Chrome build extended by the offer", "com.google.chrome", "6778.85", "", "131.0.6778.86",
         std::nullopt, std::nullopt, "131.0.6778.85"},
        {"compact major-minor build", "com.example.app", "24", "2405.3", "24.5.4", std::nullopt,
         std::nullopt, "24.5.3"},
        {"qualifier stripped", "com.example.app", "2.3.1-hotfix2", "", "2.3.2", std::nullopt,
         std::nullopt, "2.3.1"},
        {"truncated to the offer's runs", "com.example.app", "6.1.2.45", "", "6.1.3", std::nullopt,
         std::nullopt, "6.1.2"},
        {"comma tail finalized away", "com.example.app", "1.2,3", "", std::nullopt, std::nullopt,
         std::nullopt, "1.2"},
        {"lower-case unknown is a version text", "com.example.app", "unknown", "", "2.0",
         std::nullopt, std::nullopt, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comparableInstalledVersionText(c.bundleIdentifier, c.version, c.build,
                                                 c.offeredVersion, c.offeredBuild, c.policy),
                  c.expected)
            << c.note;
    }
}

TEST(InstalledVersionText, OfferedVersionDisplayText) {
    struct Case {
        Text version;
        Text build;
        std::string installed;
        Status status;
        std::optional<Policy> policy;
        Text expected;
    };
    const Policy marketing{.latestVersionSource = Source::marketingVersion};
    const std::vector<Case> cases = {
        // Only a pending update shows the build when only the build is newer.
        {"16.93", "16.93.25011212", "16.93", Status::updateAvailable, std::nullopt,
         "16.93.25011212"},
        {"16.93", "16.93.25011212", "16.93", Status::current, std::nullopt, "16.93"},
        {"16.93", "16.93.25011212", "16.93", Status::installerOpened, std::nullopt, "16.93"},
        {"16.94", "16.94.25011212", "16.93", Status::downloaded, std::nullopt, "16.94"},
        {"16.93", "16.93.25011212", "16.93", Status::updateAvailable, marketing, "16.93"},
        {"16.93", "2025011212", "16.93", Status::requiresAdministrator, std::nullopt, "16.93"},
        {std::nullopt, " 512 ", "500", Status::updateAvailable, std::nullopt, "512"},
        {" 2.0 ", std::nullopt, "1.0", Status::updateAvailable, std::nullopt, "2.0"},
        {" ", "512", "500", Status::current, std::nullopt, "512"},
        {std::nullopt, std::nullopt, "500", Status::updateAvailable, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offeredVersionDisplayText(c.version, c.build, c.installed, c.status, c.policy),
                  c.expected)
            << c.version.value_or("-") << " / " << c.build.value_or("-") << " status "
            << toRawValue(c.status);
    }
}

TEST(InstalledVersionText, NormalizedBrowserVersion) {
    constexpr std::string_view brave = "com.brave.Browser";
    // Both reduce to 1.73.104: the offer is the installed release, written as offered.
    EXPECT_EQ(normalizedBrowserVersion(brave, "131.1.73.104", "", "1.73.104", std::nullopt),
              "1.73.104");
    // Two four-run versions that differ keep the installed text.
    EXPECT_EQ(normalizedBrowserVersion(brave, "131.1.73.104", "", "132.1.74.100", std::nullopt),
              "131.1.73.104");
    EXPECT_EQ(normalizedBrowserVersion(brave, "131.1.73.104", "", "1.73.105", std::nullopt),
              "1.73.104");
    EXPECT_EQ(normalizedBrowserVersion("com.example.app", " ", " 77 ", "1.0", std::nullopt), "77");
    EXPECT_EQ(normalizedBrowserVersion("com.example.app", "", "", std::nullopt, std::nullopt), "");
}

TEST(InstalledVersionText, ComparableInstalledVersionOfAnItem) {
    using testing::makeTestItem;
    using testing::makeTestPackageRow;
    using testing::TestPackageKind;

    // A package row keeps its version text whatever rules would say about it.
    auto python = makeTestPackageRow(TestPackageKind::python);
    python.version = " 2.0-beta3,1 ";
    python.latestVersion = "2.0";
    EXPECT_EQ(python.comparableInstalledVersion(), " 2.0-beta3,1 ");

    // A Go tool key without the Go identity is no package row: the rules apply.
    auto notGo = makeTestItem([](Item& item) {
        item.path = "go-tool:example";
        item.version = "1.2,3";
    });
    EXPECT_EQ(notGo.comparableInstalledVersion(), "1.2");

    // The build of the stored installed record counts as the installed build.
    auto withMetadata = makeTestItem([](Item& item) {
        item.version = "5.1";
        item.build = "150";
        item.latestVersion = "5.1";
        item.latestBuild = "201";
        item.installedVersionMetadata = AppVersionMetadata{.build = "200"};
    });
    EXPECT_EQ(withMetadata.comparableInstalledVersion(), "5.1 (200)");

    // The Command Line Tools row shows its package version in display form.
    auto tools = makeTestItem([](Item& item) {
        item.version = "16.4.0.0.1.1747106510";
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->nestedItem = CatalogNestedItemIdentity{};
        item.catalogUpdatePolicy->nestedItem->adapter = CatalogInventoryAdapter::xcode;
        item.catalogUpdatePolicy->nestedItem->packageID = "com.apple.pkg.CLTools_Executables";
        item.catalogUpdatePolicy->nestedItem->installedPath = "/Library/Developer/CommandLineTools";
    });
    EXPECT_EQ(tools.comparableInstalledVersion(), "16.4");
}

} // namespace
} // namespace veltrane
