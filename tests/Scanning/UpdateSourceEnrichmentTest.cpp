#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/UpdateSourceEnrichment.h"
#include "Veltrane/Support/TaskGroup.h"

#include "tests/Scanning/UpdateSourcePassTestSupport.h"
#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::macOSRows;
using testing::namedApplication;
using testing::namedPackage;
using testing::namesOf;
using testing::RecordedDebugLines;
using testing::TestPackageKind;
using Items = std::vector<AppInventoryItem>;
using namespace std::chrono_literals;

constexpr auto hangGuard = std::chrono::seconds(30);

TEST(UpdateSourceEnrichmentTest, DeadlineIsToldInWholeSecondsRoundedUp) {
    struct Case {
        std::uint64_t nanoseconds;
        std::int64_t seconds;
    };
    for (const auto& test : std::vector<Case>{{200'000'000, 1},
                                              {0, 1},
                                              {150'000'000'000, 150},
                                              {150'500'000'000, 151},
                                              {150'000'000'001, 151}}) {
        EXPECT_EQ(enrichmentDeadlineSeconds(test.nanoseconds), test.seconds) << test.nanoseconds;
    }
}

TEST(UpdateSourceEnrichmentTest, FallbackListsEveryRowOnceWithPackagesMarkedAsNotChecked) {
    auto gopher = namedPackage(TestPackageKind::go, "gopher");
    gopher.latestVersion = "1.2";
    gopher.updateStatus = AppInventoryItem::UpdateStatus::updateAvailable;
    AppVersionMetadata installed;
    installed.goPackage = GoPackageState{};
    installed.goPackage->sourceQualified = true;
    gopher.installedVersionMetadata = installed;
    const auto python = namedPackage(TestPackageKind::python, "Pyth");
    Items applications = macOSRows();
    applications.push_back(namedApplication("Zeta"));
    applications.push_back(gopher); // a Go tool row that is also an application row
    applications.push_back(namedApplication("alpha"));
    const Items packages = {gopher, python};

    UpdateScanCategories categories;
    categories.python = false;
    const auto fallback = enrichmentFallbackInventory(applications, packages, categories);

    EXPECT_EQ(namesOf(fallback), (std::vector<std::string>{"alpha", "gopher", "Pyth", "Zeta"}));
    const auto& placeholder = fallback[1];
    EXPECT_EQ(placeholder.updateCheckError, std::string(goInventoryDiscoveryMessage));
    EXPECT_EQ(placeholder.updateStatus, AppInventoryItem::UpdateStatus::unknown);
    EXPECT_FALSE(placeholder.latestVersion);
    EXPECT_FALSE(placeholder.installedVersionMetadata->goPackage->sourceQualified);
    EXPECT_EQ(fallback[2].updateCheckError, std::string(disabledUpdateScanCategoryMessage));

    // With the Go category off the Go row is a holdover of its switched-off category instead.
    categories.go = false;
    const auto withoutGo = enrichmentFallbackInventory(applications, packages, categories);
    EXPECT_EQ(namesOf(withoutGo), (std::vector<std::string>{"alpha", "gopher", "Pyth", "Zeta"}));
    EXPECT_EQ(withoutGo[1].updateCheckError, std::string(disabledUpdateScanCategoryMessage));
}

// A scanner whose enrichment deadline sleeps on a test clock, and what its handlers heard.
class EnrichmentHarness {
public:
    EnrichmentHarness() {
        scanner.context.log = &lines;
        scanner.context.setClock(clock);
        scanner.context.inventoryEnrichmentScanPolicy.deadlineNanoseconds = 150'000'000'000;
        services->lateReconciliationCoordinator =
            std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
        services->lateMacOSReconciliationCoordinator =
            std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
    }
    ~EnrichmentHarness() { EXPECT_TRUE(LateChildren::drain(hangGuard)); }

    Items run(const Items& applications, const Items& packages, const std::stop_token& stop = {}) {
        scanner.updateSourcePassServices = services;
        return enrichUpdateSources(
            scanner, applications, packages, CatalogMetadataRefreshPolicy::reloadIgnoringCache,
            session,
            [this](const ApplicationScanProgress& value) {
                std::lock_guard lock(mutex);
                progress.push_back(value);
            },
            [this](const std::vector<ScanProviderFailure>& reported) {
                std::lock_guard lock(mutex);
                failures.insert(failures.end(), reported.begin(), reported.end());
            },
            [this](InventoryEnrichmentCompletion value) {
                std::lock_guard lock(mutex);
                completions.push_back(value);
            },
            {}, stop);
    }

    TestClock clock;
    RecordedDebugLines lines;
    ApplicationScanner scanner;
    std::shared_ptr<UpdateSourcePassServices> services =
        std::make_shared<UpdateSourcePassServices>();
    std::shared_ptr<ScanMetadataSession> session = std::make_shared<ScanMetadataSession>();
    std::mutex mutex;
    std::vector<ApplicationScanProgress> progress;
    std::vector<ScanProviderFailure> failures;
    std::vector<InventoryEnrichmentCompletion> completions;
};

TEST(UpdateSourceEnrichmentTest, CompletedPassIsReturnedAndRunsInTheScanSession) {
    EnrichmentHarness harness;
    std::shared_ptr<ScanMetadataSession> seen;
    harness.scanner.inventorySources.push_back(testing::sourceRunning(
        "npmGlobalPackages", [&](const InventorySourceInputs&, std::stop_token) {
            seen = ScanMetadataSession::current();
            return InventorySourceResult{{namedPackage(TestPackageKind::npm, "left-pad")}, {}, {}};
        }));

    // Empty inputs still start the pass.
    const auto result = harness.run({}, {});

    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"left-pad"}));
    EXPECT_EQ(seen, harness.session);
    EXPECT_FALSE(harness.session->isCancelled());
    EXPECT_EQ(harness.completions, (std::vector<InventoryEnrichmentCompletion>{
                                       InventoryEnrichmentCompletion::completed}));
    EXPECT_EQ(harness.lines.lines("scan-enrichment"),
              (std::vector<std::string>{
                  "Update-source enrichment started; applications=0; "
                  "metadataRefreshPolicy=reloadIgnoringCache.",
                  "Update-source enrichment completed; applications=1; durationSeconds=0.000."}));
    // Late evidence of an earlier scan is dropped.
    EXPECT_EQ(harness.services->lateReconciliationCoordinator->generation(), 1U);
    EXPECT_EQ(harness.services->lateMacOSReconciliationCoordinator->generation(), 1U);
    EXPECT_TRUE(harness.failures.empty());
}

TEST(UpdateSourceEnrichmentTest, DeveloperExcludedItemsReachNeitherThePassNorTheResult) {
    testing::Sandbox sandbox;
    testing::writeInfoPlist(
        sandbox, "Private.app/Contents/Info.plist",
        {{"CFBundleIdentifier", "com.private"}, {"SensitiveCompanyInternalApp", true}});
    auto excluded = namedApplication("Private");
    excluded.id = excluded.path = (sandbox.path() / "Private.app").string();
    auto excludedPackage = namedPackage(TestPackageKind::npm, "private-package");
    excludedPackage.path = (sandbox.path() / "Private.app/Contents/Resources/tool").string();
    EnrichmentHarness harness;
    Items seenApplications;
    Items seenExisting;
    harness.scanner.inventorySources = {
        testing::sourceRunning(
            "homebrewNonAppCasks",
            [&](const InventorySourceInputs& inputs, std::stop_token) {
                seenApplications = inputs.applications;
                return InventorySourceResult{};
            },
            InventorySourceTiming::beforeMerge),
        testing::sourceRunning("goTools",
                               [&](const InventorySourceInputs& inputs, std::stop_token) {
                                   seenExisting = inputs.existingItems;
                                   return InventorySourceResult{};
                               })};

    const auto result = harness.run({excluded, namedApplication("alpha")}, {excludedPackage});

    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(namesOf(seenApplications), (std::vector<std::string>{"alpha"}));
    EXPECT_TRUE(seenExisting.empty());
    EXPECT_EQ(harness.lines.lines("scan-enrichment").front(),
              "Update-source enrichment started; applications=1; "
              "metadataRefreshPolicy=reloadIgnoringCache.");
}

TEST(UpdateSourceEnrichmentTest, DeadlineGivesTheFallbackAndTellsTheUser) {
    EnrichmentHarness harness;
    // A provider that only ends when it is stopped; its late result must not be used.
    harness.scanner.inventorySources.push_back(testing::sourceRunning(
        "cargoCrates", [](const InventorySourceInputs&, std::stop_token token) {
            OneShot<bool> never;
            (void)never.wait(token);
            return InventorySourceResult{{namedPackage(TestPackageKind::cargo, "late")}, {}, {}};
        }));
    std::thread advancer([&harness] {
        ASSERT_TRUE(harness.clock.waitForSleepers(1, hangGuard));
        harness.clock.advance(150s);
    });

    Items applications = macOSRows();
    applications.push_back(namedApplication("alpha"));
    const auto result = harness.run(applications, {});
    advancer.join();

    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(harness.completions, (std::vector<InventoryEnrichmentCompletion>{
                                       InventoryEnrichmentCompletion::timedOut}));
    EXPECT_EQ(harness.failures,
              (std::vector<ScanProviderFailure>{
                  {"Update Sources",
                   "The combined update-source check did not finish within 150 seconds.", false,
                   false}}));
    ASSERT_FALSE(harness.progress.empty());
    EXPECT_EQ(harness.progress.back(),
              (ApplicationScanProgress{ApplicationScanPhase::comparingVersions,
                                       "Update Sources Timed Out",
                                       "Continuing with the locally scanned applications. Run the "
                                       "scan again to retry update sources.",
                                       "exclamationmark.clock", 1, 1}));
    EXPECT_EQ(harness.lines.lines("scan-enrichment").back(),
              "Update-source enrichment timed out; fallbackApplications=1; deadlineSeconds=150; "
              "durationSeconds=150.000.");
    EXPECT_TRUE(harness.session->isCancelled());
}

TEST(UpdateSourceEnrichmentTest, CancelledBeforeTheStartRunsNothing) {
    EnrichmentHarness harness;
    bool started = false;
    harness.scanner.inventorySources.push_back(testing::sourceRunning(
        "npmGlobalPackages", [&](const InventorySourceInputs&, std::stop_token) {
            started = true;
            return InventorySourceResult{};
        }));
    std::stop_source stop;
    stop.request_stop();

    const auto result = harness.run({namedApplication("alpha")}, {}, stop.get_token());

    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"alpha"}));
    EXPECT_FALSE(started);
    EXPECT_EQ(harness.completions, (std::vector<InventoryEnrichmentCompletion>{
                                       InventoryEnrichmentCompletion::cancelled}));
    EXPECT_TRUE(harness.failures.empty());
    EXPECT_TRUE(harness.progress.empty());
    EXPECT_EQ(harness.lines.lines("scan-enrichment").back(),
              "Update-source enrichment skipped because the scan was already cancelled.");
}

TEST(UpdateSourceEnrichmentTest, CancelledDuringThePassGivesTheFallback) {
    EnrichmentHarness harness;
    std::stop_source stop;
    harness.scanner.inventorySources.push_back(testing::sourceRunning(
        "goTools", [&stop](const InventorySourceInputs&, std::stop_token token) {
            stop.request_stop(); // the user cancels the scan while this source is busy
            OneShot<bool> never;
            (void)never.wait(token);
            return InventorySourceResult{};
        }));

    const auto result =
        harness.run({namedApplication("beta"), namedApplication("alpha")}, {}, stop.get_token());

    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(harness.completions, (std::vector<InventoryEnrichmentCompletion>{
                                       InventoryEnrichmentCompletion::cancelled}));
    EXPECT_TRUE(harness.failures.empty());
    EXPECT_TRUE(harness.session->isCancelled());
    EXPECT_EQ(harness.lines.lines("scan-enrichment").back(),
              "Update-source enrichment cancelled; fallbackApplications=2; "
              "durationSeconds=0.000.");
}

} // namespace
} // namespace veltrane
