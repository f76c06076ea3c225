#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogInventoryPolicyProvider.h"
#include "Veltrane/Catalog/CatalogNestedInventoryScanner.h"
#include "Veltrane/Scanning/PluginsAndComponentsProvider.h"
#include "Veltrane/Services/HTTPTypes.h"

#include "tests/Scanning/ProviderTaskTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using testing::makeTestItem;
using testing::ProviderTaskHarness;
using testing::RecordedLine;

class FakePolicyProvider final : public CatalogInventoryPolicyProvider {
public:
    CatalogInventoryPolicyList inventoryPolicies(std::stop_token) const override {
        ++calls;
        if (clock != nullptr) {
            clock->advance(takes);
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return policies;
    }
    CatalogInventoryPolicyList policies;
    std::exception_ptr error;
    TestClock* clock = nullptr;
    std::chrono::microseconds takes{0};
    mutable int calls = 0;
};

class FakeNestedScanner final : public CatalogNestedInventoryScanner {
public:
    std::vector<AppInventoryItem>
    scan(const std::vector<AppInventoryItem>& applications,
         const CatalogInventoryPolicyList& policies, bool beta,
         const std::optional<std::string>& targetItemID,
         const std::optional<CatalogNestedItemIdentity>& targetIdentity,
         const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
         std::stop_token) const override {
        ++calls;
        receivedApplications = applications;
        receivedPolicyCount = policies.size();
        receivedBeta = beta;
        receivedTarget = targetItemID.has_value() || targetIdentity.has_value();
        receivedExisting = existingItems;
        receivedCategories = categories;
        if (clock != nullptr) {
            clock->advance(takes);
        }
        return result;
    }
    std::vector<AppInventoryItem> result;
    TestClock* clock = nullptr;
    std::chrono::microseconds takes{0};
    mutable int calls = 0;
    mutable std::vector<AppInventoryItem> receivedApplications;
    mutable std::size_t receivedPolicyCount = 0;
    mutable bool receivedBeta = false;
    mutable bool receivedTarget = true;
    mutable std::vector<AppInventoryItem> receivedExisting;
    mutable UpdateScanCategories receivedCategories;
};

UpdateScanCategories only(bool UpdateScanCategories::*flag) {
    UpdateScanCategories categories{false, false, false, false, false, false, false, false};
    if (flag != nullptr) {
        categories.*flag = true;
    }
    return categories;
}

std::vector<AppInventoryItem> nestedItems(int count) {
    std::vector<AppInventoryItem> items;
    for (int index = 0; index < count; ++index) {
        items.push_back(makeTestItem([&](AppInventoryItem& item) {
            item.id = "catalog-item:" + std::to_string(index);
            item.path = item.id;
        }));
    }
    return items;
}

class PluginsAndComponentsProviderTest : public ::testing::Test {
protected:
    PluginsAndComponentsProviderTest() {
        scanner.catalogInventoryPolicyProvider = policies;
        scanner.catalogInventoryScanner = nested;
        policies->policies.resize(3);
    }

    ProviderTaskHarness harness;
    ApplicationScanner& scanner = harness.scanner;
    std::shared_ptr<FakePolicyProvider> policies = std::make_shared<FakePolicyProvider>();
    std::shared_ptr<FakeNestedScanner> nested = std::make_shared<FakeNestedScanner>();
    std::vector<ScanProviderFailure> failures;
    ScanProviderFailureHandler reportFailures =
        [this](const std::vector<ScanProviderFailure>& reported) {
            failures.insert(failures.end(), reported.begin(), reported.end());
        };
};

TEST_F(PluginsAndComponentsProviderTest, OnlyThePluginEditorAndComponentCategoriesEnableTheTask) {
    struct Case {
        bool UpdateScanCategories::*flag;
        bool runs;
    };
    const Case cases[] = {
        {&UpdateScanCategories::plugins, true},
        {&UpdateScanCategories::vscode, true},
        {&UpdateScanCategories::components, true},
        {&UpdateScanCategories::npm, false},
        {&UpdateScanCategories::python, false},
        {&UpdateScanCategories::cargo, false},
        {&UpdateScanCategories::composer, false},
        {&UpdateScanCategories::go, false},
        {nullptr, false},
    };
    int expectedCalls = 0;
    for (const Case& testCase : cases) {
        (void)scanPluginsAndComponents(scanner, {}, {}, only(testCase.flag), reportFailures);
        expectedCalls += testCase.runs ? 1 : 0;
        EXPECT_EQ(policies->calls, expectedCalls);
    }
    EXPECT_EQ(harness.lines().size(), 3U);
}

TEST_F(PluginsAndComponentsProviderTest, PassesItsInputsOnAndLogsCountAndDuration) {
    nested->result = nestedItems(7);
    policies->clock = &harness.clock;
    policies->takes = 1s;
    nested->clock = &harness.clock;
    nested->takes = 234560us;
    const std::vector<AppInventoryItem> applications = {makeTestItem()};
    const std::vector<AppInventoryItem> existing = nestedItems(1);
    const UpdateScanCategories categories = only(&UpdateScanCategories::components);

    const auto items =
        scanPluginsAndComponents(scanner, applications, existing, categories, reportFailures);

    EXPECT_EQ(items, nested->result);
    EXPECT_EQ(nested->receivedApplications, applications);
    EXPECT_EQ(nested->receivedPolicyCount, 3U);
    EXPECT_TRUE(nested->receivedBeta);
    EXPECT_FALSE(nested->receivedTarget);
    EXPECT_EQ(nested->receivedExisting, existing);
    EXPECT_EQ(nested->receivedCategories, categories);
    ASSERT_EQ(harness.lines().size(), 1U);
    EXPECT_EQ(harness.lines()[0],
              (RecordedLine{VeltraneDebugLogLevel::info, "scan-provider",
                            "Provider completed; provider=Plug-ins and Components; matches=7; "
                            "durationSeconds=1.235."}));
}

TEST_F(PluginsAndComponentsProviderTest, EmptyNestedScanIsStillLogged) {
    EXPECT_TRUE(scanPluginsAndComponents(scanner, {}, {}, UpdateScanCategories::all(), {}).empty());
    EXPECT_EQ(harness.lines().at(0).message, "Provider completed; provider=Plug-ins and "
                                             "Components; matches=0; durationSeconds=0.000.");
}

TEST_F(PluginsAndComponentsProviderTest, HostedCatalogSwitchedOffGivesNothingSilently) {
    scanner.catalogInventoryPolicyProvider.reset();
    EXPECT_TRUE(
        scanPluginsAndComponents(scanner, {}, {}, UpdateScanCategories::all(), reportFailures)
            .empty());
    EXPECT_EQ(nested->calls, 0);
    EXPECT_TRUE(harness.lines().empty());
}

TEST_F(PluginsAndComponentsProviderTest, FailedPolicyRequestWarnsAndReportsOnce) {
    policies->error = std::make_exception_ptr(URLError(URLError::Code::notConnectedToInternet));
    nested->result = nestedItems(2);
    const std::vector<RecordedLine> expectedLines = {
        {VeltraneDebugLogLevel::warning, "catalog-inventory",
         "Reviewed inventory policies could not be loaded; nested inventory is unavailable."}};

    EXPECT_TRUE(
        scanPluginsAndComponents(scanner, {}, {}, UpdateScanCategories::all(), reportFailures)
            .empty());
    EXPECT_EQ(harness.lines(), expectedLines);
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].providerName, "Catalog Nested Inventory");
    EXPECT_EQ(failures[0].errorDescription,
              URLError(URLError::Code::notConnectedToInternet).what());
    EXPECT_TRUE(failures[0].isLocalConnectivityFailure);
    EXPECT_EQ(nested->calls, 0);

    // Without a failure callback the warning is still written.
    EXPECT_TRUE(scanPluginsAndComponents(scanner, {}, {}, UpdateScanCategories::all(), {}).empty());
    EXPECT_EQ(harness.lines().size(), 2U);
    EXPECT_EQ(failures.size(), 1U);
}

} // namespace
} // namespace veltrane
