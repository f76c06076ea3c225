#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogInventoryPolicy.h"
#include "Veltrane/Catalog/CatalogNestedInventoryScanner.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/NestedCatalogItemRefresh.h"
#include "Veltrane/Updates/MacOSSoftwareUpdateChecker.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

#include "tests/Scanning/InspectionTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Items = std::vector<AppInventoryItem>;

class FakePolicyProvider final : public CatalogInventoryPolicyProvider {
public:
    CatalogInventoryPolicyList inventoryPolicies(std::stop_token) const override {
        ++requests;
        if (fails) {
            throw std::runtime_error("hosted catalog unavailable");
        }
        return policies;
    }
    CatalogInventoryPolicyList policies{std::make_shared<const CatalogInventoryPolicy>(
        CatalogInventoryPolicy{nlohmann::json{{"hostBundleIdentifier", "com.example.editor"}}})};
    bool fails = false;
    mutable std::atomic<int> requests{0};
};

// What one nested inventory scan was asked.
struct NestedScanRequest {
    Items applications;
    CatalogInventoryPolicyList policies;
    bool includesBetaUpdates = false;
    std::optional<std::string> targetItemID;
    std::optional<CatalogNestedItemIdentity> targetIdentity;
    Items existingItems;
    UpdateScanCategories categories;
};

class FakeNestedScanner final : public CatalogNestedInventoryScanner {
public:
    Items scan(const Items& applications, const CatalogInventoryPolicyList& policies,
               bool includesBetaUpdates, const std::optional<std::string>& targetItemID,
               const std::optional<CatalogNestedItemIdentity>& targetIdentity,
               const Items& existingItems, const UpdateScanCategories& categories,
               std::stop_token) const override {
        requests.push_back({applications, policies, includesBetaUpdates, targetItemID,
                            targetIdentity, existingItems, categories});
        return rows;
    }
    Items rows;
    mutable std::vector<NestedScanRequest> requests;
};

class CountingUpdateChecker final : public MacOSSoftwareUpdateChecker {
public:
    MacOSSoftwareUpdateCheckResult check(std::stop_token) const override {
        ++calls;
        return MacOSSoftwareUpdateCheckResult::noUpdate();
    }
    mutable std::atomic<int> calls{0};
};

// A nested row: "catalog-item:" id and path, and the identity of its package.
AppInventoryItem nestedRow(std::string packageID, std::optional<std::string> parentPath,
                           CatalogInventoryAdapter adapter = CatalogInventoryAdapter::jetbrains,
                           std::string installedPath = "/plugins/example") {
    AppInventoryItem item = testing::makeTestItem();
    item.id = "catalog-item:" + packageID;
    item.path = item.id;
    CatalogNestedItemIdentity identity;
    identity.adapter = adapter;
    identity.kind = "plugin";
    identity.packageID = std::move(packageID);
    identity.installedPath = std::move(installedPath);
    identity.parentPath = std::move(parentPath);
    item.catalogUpdatePolicy.emplace();
    item.catalogUpdatePolicy->nestedItem = identity;
    return item;
}

class NestedCatalogItemRefreshTest : public ::testing::Test {
protected:
    NestedCatalogItemRefreshTest() {
        scanner.catalogInventoryPolicyProvider = policies;
        scanner.catalogInventoryScanner = nested;
        scanner.includesBetaUpdates = [this] { return beta; };
    }

    testing::Sandbox sandbox;
    std::shared_ptr<FakePolicyProvider> policies = std::make_shared<FakePolicyProvider>();
    std::shared_ptr<FakeNestedScanner> nested = std::make_shared<FakeNestedScanner>();
    bool beta = true;
    ApplicationScanner scanner;
};

TEST_F(NestedCatalogItemRefreshTest, RowsThatAreNotNestedItemsAskNothing) {
    AppInventoryItem withoutIdentity = nestedRow("a", std::nullopt);
    withoutIdentity.catalogUpdatePolicy->nestedItem = std::nullopt;
    AppInventoryItem withoutPrefix = nestedRow("a", std::nullopt);
    withoutPrefix.path = "/Applications/Editor.app";

    EXPECT_EQ(refreshCatalogNestedItem(scanner, withoutIdentity), std::nullopt);
    EXPECT_EQ(refreshCatalogNestedItem(scanner, withoutPrefix), std::nullopt);
    EXPECT_EQ(policies->requests, 0);

    // The hosted catalog switched off: nothing requested, nothing scanned.
    scanner.catalogInventoryPolicyProvider = nullptr;
    nested->rows = {nestedRow("a", std::nullopt)};
    EXPECT_EQ(refreshCatalogNestedItem(scanner, nestedRow("a", std::nullopt)), std::nullopt);
    EXPECT_TRUE(nested->requests.empty());
}

TEST_F(NestedCatalogItemRefreshTest, FailedPolicyRequestGivesNothing) {
    policies->fails = true;
    nested->rows = {nestedRow("a", std::nullopt)};
    EXPECT_EQ(refreshCatalogNestedItem(scanner, nestedRow("a", std::nullopt)), std::nullopt);
    EXPECT_EQ(policies->requests, 1);
    EXPECT_TRUE(nested->requests.empty());
}

TEST_F(NestedCatalogItemRefreshTest, ScanIsRestrictedToTheRowWithEveryCategoryAndTheFirstRowWins) {
    const AppInventoryItem row = nestedRow("plugin.one", std::nullopt);
    AppInventoryItem first = row;
    first.version = "2.0";
    nested->rows = {first, nestedRow("plugin.two", std::nullopt)};

    const auto result = refreshCatalogNestedItem(scanner, row);

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, first);
    ASSERT_EQ(nested->requests.size(), 1u);
    const auto& request = nested->requests.front();
    // No host named: an empty host list.
    EXPECT_TRUE(request.applications.empty());
    EXPECT_EQ(request.policies, policies->policies);
    EXPECT_TRUE(request.includesBetaUpdates);
    EXPECT_EQ(request.targetItemID, row.id);
    EXPECT_EQ(request.targetIdentity, row.catalogUpdatePolicy->nestedItem);
    EXPECT_EQ(request.existingItems, Items{row});
    EXPECT_EQ(request.categories, UpdateScanCategories::all());

    nested->rows.clear();
    beta = false;
    EXPECT_EQ(refreshCatalogNestedItem(scanner, row), std::nullopt);
    EXPECT_FALSE(nested->requests.back().includesBetaUpdates);
}

TEST_F(NestedCatalogItemRefreshTest, HostIsInspectedAfreshOrLeftOutWhenGone) {
    const URL host = testing::makeApplicationBundle(sandbox, "Apps/Editor.app",
                                                    {{"CFBundleIdentifier", "com.example.editor"},
                                                     {"CFBundleName", "Editor"},
                                                     {"CFBundleShortVersionString", "3.1"},
                                                     {"CFBundleVersion", "310"}});
    nested->rows = {nestedRow("plugin.one", host.path())};

    ASSERT_TRUE(refreshCatalogNestedItem(scanner, nestedRow("plugin.one", host.path())));
    ASSERT_EQ(nested->requests.back().applications.size(), 1u);
    EXPECT_EQ(nested->requests.back().applications[0].bundleIdentifier, "com.example.editor");
    EXPECT_EQ(nested->requests.back().applications[0].version, "3.1");

    // The Info dictionary is read afresh, not from the inspection cache.
    testing::writeInfoPlist(sandbox, "Apps/Editor.app/Contents/Info.plist",
                            {{"CFBundleIdentifier", "com.example.editor"},
                             {"CFBundleName", "Editor"},
                             {"CFBundleShortVersionString", "3.2"},
                             {"CFBundleVersion", "320"},
                             {"CFBundleExecutable", "main"}});
    ASSERT_TRUE(refreshCatalogNestedItem(scanner, nestedRow("plugin.one", host.path())));
    EXPECT_EQ(nested->requests.back().applications.at(0).version, "3.2");

    // A deleted host: the scan still runs, with no host.
    const std::string missing = (sandbox / "Apps/Deleted.app").string();
    EXPECT_TRUE(refreshCatalogNestedItem(scanner, nestedRow("plugin.one", missing)));
    EXPECT_TRUE(nested->requests.back().applications.empty());
}

TEST_F(NestedCatalogItemRefreshTest, CommandLineToolsRowGetsTheSoftwareUpdateCheck) {
    auto checker = std::make_shared<CountingUpdateChecker>();
    scanner.macOSSoftwareUpdateChecker = checker;
    const auto tools =
        nestedRow(std::string(commandLineToolsPackageIdentifier), std::nullopt,
                  CatalogInventoryAdapter::xcode, std::string(commandLineToolsInstalledPath));
    nested->rows = {tools};
    ASSERT_TRUE(refreshCatalogNestedItem(scanner, tools));
    EXPECT_EQ(checker->calls, 1);

    // Same package at another installed path: as the scan produced it, and not checked.
    const auto elsewhere =
        nestedRow(std::string(commandLineToolsPackageIdentifier), std::nullopt,
                  CatalogInventoryAdapter::xcode, "/Applications/Xcode.app/Contents/Developer");
    nested->rows = {elsewhere};
    EXPECT_EQ(refreshCatalogNestedItem(scanner, elsewhere), elsewhere);
    EXPECT_EQ(checker->calls, 1);
}

TEST_F(NestedCatalogItemRefreshTest, ChosenCategoriesDoNotHideTheRequestedRow) {
    // Plug-in checks off in the user's settings make no difference to a single refresh.
    const auto plugin = nestedRow("plugin.one", std::nullopt, CatalogInventoryAdapter::jetbrains);
    UpdateScanCategories settings;
    settings.plugins = false;
    ASSERT_FALSE(settings.includes(plugin));
    nested->rows = {plugin};
    EXPECT_TRUE(refreshCatalogNestedItem(scanner, plugin));
    EXPECT_TRUE(nested->requests.back().categories.plugins);
}

} // namespace
} // namespace veltrane
