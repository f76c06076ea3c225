#include <gtest/gtest.h>

#include "Veltrane/Scanning/CommandLineToolsRowCheck.h"
#include "Veltrane/Updates/MacOSSoftwareUpdateChecker.h"

#include "tests/Scanning/ProviderTaskTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::ProviderTaskHarness;

class CountingChecker final : public MacOSSoftwareUpdateChecker {
public:
    MacOSSoftwareUpdateCheckResult check(std::stop_token) const override {
        ++calls;
        return MacOSSoftwareUpdateCheckResult::noUpdate();
    }
    mutable int calls = 0;
};

class CountingLogitechScanner final : public LogitechOptionsUpdateScanner {
public:
    LogitechOptionsUpdateResults scan(const std::vector<AppInventoryItem>& applications,
                                      std::stop_token) const override {
        ++calls;
        return {{applications.at(0).id, {applications.at(0).id, "2.0", "9", Date{}}}};
    }
    mutable int calls = 0;
};

AppInventoryItem nestedRow(CatalogInventoryAdapter adapter, std::string packageID,
                           std::string installedPath) {
    return makeTestItem([&](AppInventoryItem& item) {
        CatalogUpdatePolicy policy;
        CatalogNestedItemIdentity identity;
        identity.adapter = adapter;
        identity.kind = "component";
        identity.packageID = std::move(packageID);
        identity.installedPath = std::move(installedPath);
        policy.nestedItem = identity;
        item.catalogUpdatePolicy = policy;
    });
}

TEST(CommandLineToolsRowCheckTest, OnlyTheCommandLineToolsRowIsChecked) {
    ProviderTaskHarness harness;
    auto checker = std::make_shared<CountingChecker>();
    harness.scanner.macOSSoftwareUpdateChecker = checker;
    const std::string package = "com.apple.pkg.CLTools_Executables";
    const std::string path = "/Library/Developer/CommandLineTools";

    const AppInventoryItem others[] = {
        makeTestItem(),
        nestedRow(CatalogInventoryAdapter::xcode, package, "/Applications/Xcode.app"),
        nestedRow(CatalogInventoryAdapter::java, package, path),
        nestedRow(CatalogInventoryAdapter::xcode, "com.apple.pkg.Other", path),
    };
    for (const auto& row : others) {
        EXPECT_EQ(checkCommandLineToolsRow(harness.scanner, row), row);
    }
    EXPECT_EQ(checker->calls, 0);
    EXPECT_TRUE(harness.lines().empty());

    const AppInventoryItem tools = nestedRow(CatalogInventoryAdapter::xcode, package, path);
    (void)checkCommandLineToolsRow(harness.scanner, tools);
    EXPECT_EQ(checker->calls, 1);
    EXPECT_EQ(harness.lines().size(), 1U);
}

TEST(SingleItemProviderTasksTest, RunTheScanTaskOverTheOneItem) {
    ProviderTaskHarness harness;
    ApplicationScanner& scanner = harness.scanner;
    int progressReports = 0;
    const ApplicationScanProgressHandler progress = [&](const ApplicationScanProgress&) {
        ++progressReports;
    };

    EXPECT_EQ(scanAdobeCreativeCloudDesktopForItem(scanner, makeTestItem()), std::nullopt);

    auto logitech = std::make_shared<CountingLogitechScanner>();
    scanner.inventorySources = {std::make_shared<const LogitechOptionsSource>(logitech)};
    EXPECT_TRUE(scanLogitechOptionsForItem(scanner, makeTestItem(), progress).empty());
    EXPECT_EQ(logitech->calls, 0);
    EXPECT_EQ(progressReports, 0);
    EXPECT_TRUE(harness.lines().empty());

    const AppInventoryItem options = makeTestItem(
        [](AppInventoryItem& item) { item.bundleIdentifier = "com.logi.optionsplus"; });
    EXPECT_EQ(scanLogitechOptionsForItem(scanner, options, progress).size(), 1U);
    EXPECT_EQ(progressReports, 1);
    EXPECT_EQ(scanAdobeCreativeCloudForItem(scanner, options, progress),
              AdobeCreativeCloudScanResults{});
    EXPECT_TRUE(scanHermesAgentForItem(scanner, options, progress).empty());
}

} // namespace
} // namespace veltrane
