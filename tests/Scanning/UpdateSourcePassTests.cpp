#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/UpdateSourcePass.h"
#include "Veltrane/Updates/MacOSSoftwareUpdateChecker.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/Scanning/UpdateSourcePassTestSupport.h"

namespace veltrane {
namespace {

using testing::macOSRows;
using testing::namedApplication;
using testing::namedPackage;
using testing::namesOf;
using testing::RecordedDebugLines;
using testing::TestPackageKind;
using Items = std::vector<AppInventoryItem>;

constexpr auto hangGuard = std::chrono::seconds(30);

struct PassRun {
    Items result;
    std::vector<ApplicationScanProgress> progress;
    std::vector<std::vector<ScanProviderFailure>> failures;
};

PassRun runPass(const ApplicationScanner& scanner, const UpdateSourcePassServices& services,
                const Items& applications, const Items& existing = {},
                UpdateScanCategories categories = UpdateScanCategories::all(),
                const LateUpdateEvidenceHandler& late = {}, const std::stop_token& stop = {}) {
    PassRun run;
    std::mutex mutex;
    run.result = runUpdateSourcePass(
        scanner, services, applications, existing, categories,
        CatalogMetadataRefreshPolicy::useCache,
        [&](const ApplicationScanProgress& value) {
            std::lock_guard lock(mutex);
            run.progress.push_back(value);
        },
        [&](const std::vector<ScanProviderFailure>& failures) {
            std::lock_guard lock(mutex);
            run.failures.push_back(failures);
        },
        late, stop);
    return run;
}

TEST(UpdateSourcePassTest, MacOSRowsAreLeftToTheMacOSSteps) {
    ApplicationScanner scanner;
    const auto run = runPass(scanner, {}, macOSRows());

    EXPECT_TRUE(run.result.empty());
    ASSERT_EQ(run.progress.size(), 2U);
    EXPECT_EQ(
        run.progress[0],
        (ApplicationScanProgress{ApplicationScanPhase::loadingCatalog, "Checking Catalogs",
                                 "Looking up update metadata for 0 bundle IDs.", "network", 0, 1}));
    EXPECT_EQ(run.progress[1],
              (ApplicationScanProgress{
                  ApplicationScanPhase::comparingVersions, "Comparing Versions",
                  "Matching installed versions against available catalog and Homebrew data.",
                  "arrow.triangle.2.circlepath.circle", 1, 1}));
    // The catalog lookup's failures reach the handler even when there are none.
    EXPECT_EQ(run.failures, (std::vector<std::vector<ScanProviderFailure>>{{}}));
}

TEST(UpdateSourcePassTest, AssemblesEverySourceSortedByNameAndHoldsBlockedPackages) {
    ApplicationScanner scanner;
    UpdateSourcePassServices services;
    auto& tasks = services.tasks;
    tasks.scanNPMGlobalPackages = [](const UpdateScanCategories&, std::stop_token) {
        return Items{namedPackage(TestPackageKind::npm, "echo")};
    };
    tasks.scanGoTools = [](const UpdateScanCategories&, const Items&, std::stop_token) {
        return Items{namedPackage(TestPackageKind::go, "delta")};
    };
    tasks.scanPythonPackages = [](const UpdateScanCategories&, const Items&, std::stop_token) {
        return Items{namedPackage(TestPackageKind::python, "python-from-scanner")};
    };
    tasks.scanHomebrewFormulae = [](const ApplicationScanProgressHandler&,
                                    const ScanProviderFailuresHandler&, std::stop_token) {
        // A publisher package under review, offered by a package source.
        auto blocked = testing::makeTestItemOfferingUpdate("9.0");
        blocked.id = blocked.path = "homebrew-formula:alarm";
        blocked.name = "charlie";
        blocked.bundleIdentifier = "com.koingosw.alarmclockpro";
        return Items{blocked};
    };
    tasks.scanAdobeCreativeCloud = [](const Items&, const ApplicationScanProgressHandler&,
                                      std::stop_token) {
        auto component = namedApplication("adobe-component");
        component.bundleIdentifier = "com.apple.softwareupdate.component.adobe";
        return AdobeCreativeCloudPassResult{{}, {component}};
    };
    Items seenByAndroidStudio;
    tasks.scanAndroidStudioComponents = [&](const Items& applications, const CatalogEntriesByKey&,
                                            const UpdateScanCategories&, std::stop_token) {
        seenByAndroidStudio = applications;
        return Items{namedApplication("bravo")};
    };
    const Items existing = {namedPackage(TestPackageKind::python, "foxtrot")};
    UpdateScanCategories categories;
    categories.python = false;
    categories.components = false;

    const auto run = runPass(scanner, services, {namedApplication("alpha")}, existing, categories);

    // Python off: the scanner's result is not used, the existing Python row is held over;
    // components off: the Adobe component row is left out.
    EXPECT_EQ(namesOf(run.result),
              (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}));
    EXPECT_EQ(run.result[5].updateCheckError, std::string(disabledUpdateScanCategoryMessage));
    EXPECT_EQ(run.result[2].updateCheckError, std::string(catalogPackageContainmentMessage));
    EXPECT_FALSE(run.result[2].latestVersion);
    EXPECT_EQ(namesOf(seenByAndroidStudio), (std::vector<std::string>{"alpha"}));
}

TEST(UpdateSourcePassTest, LookupListIsHeldAndSortedBeforeAnySourceSeesIt) {
    ApplicationScanner scanner;
    UpdateSourcePassServices services;
    Items seen;
    services.tasks.scanHermesAgent = [&](const Items& applications,
                                         const ApplicationScanProgressHandler&, std::stop_token) {
        seen = applications;
        return UpdateSourcePassTasks::ResultRules{};
    };
    auto blocked = testing::makeTestItemOfferingUpdate("9.0");
    blocked.name = "Alarm";
    blocked.bundleIdentifier = "com.koingosw.alarmclockpro";

    (void)runPass(scanner, services, {namedApplication("zulu"), blocked, namedApplication("Mike")});

    EXPECT_EQ(namesOf(seen), (std::vector<std::string>{"Alarm", "Mike", "zulu"}));
    EXPECT_FALSE(seen[0].latestVersion);
}

TEST(UpdateSourcePassTest, CancellationAfterTheLookupsAwaitsEveryTaskAndReturnsTheLookupList) {
    ApplicationScanner scanner;
    UpdateSourcePassServices services;
    std::stop_source stop;
    std::atomic<int> ended{0};
    services.tasks.scanHomebrewFormulae = [&](const ApplicationScanProgressHandler&,
                                              const ScanProviderFailuresHandler&,
                                              std::stop_token token) {
        stop.request_stop();
        OneShot<bool> never;
        (void)never.wait(token); // returns once the pass's stop reaches the task
        ++ended;
        return Items{namedPackage(TestPackageKind::npm, "never-listed")};
    };
    services.tasks.scanCargoCrates = [&](const UpdateScanCategories&, const Items&,
                                         std::stop_token token) {
        OneShot<bool> never;
        (void)never.wait(token);
        ++ended;
        return Items{};
    };

    const auto run =
        runPass(scanner, services, {namedApplication("zulu"), namedApplication("alpha")}, {},
                UpdateScanCategories::all(), {}, stop.get_token());

    EXPECT_EQ(namesOf(run.result), (std::vector<std::string>{"alpha", "zulu"}));
    EXPECT_EQ(ended.load(), 2);
    // No merge and no closing progress after the cancellation.
    ASSERT_EQ(run.progress.size(), 1U);
    EXPECT_TRUE(run.failures.empty());
}

TEST(UpdateSourcePassTest, LateStepsAreLoggedAlwaysAndScheduledOnlyWithWorkToDo) {
    RecordedDebugLines lines;
    ApplicationScanner scanner;
    scanner.debugEventRecorder = lines.recorder();
    UpdateSourcePassServices services;
    services.lateReconciliationCoordinator =
        std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
    services.lateMacOSReconciliationCoordinator =
        std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();

    (void)runPass(scanner, services, {});

    EXPECT_EQ(lines.lines("scan-late-reconciliation"),
              (std::vector<std::string>{"Late reconciliation scheduled; unresolvedApplications=0; "
                                        "providers=0; checksMacOSSoftwareUpdate=false."}));
    EXPECT_EQ(services.lateReconciliationCoordinator->generation(), 0U);
    EXPECT_EQ(services.lateMacOSReconciliationCoordinator->generation(), 0U);
}

TEST(UpdateSourcePassTest, UnresolvedApplicationsGoToTheInstalledSourcesCheck) {
    RecordedDebugLines lines;
    ApplicationScanner scanner;
    scanner.debugEventRecorder = lines.recorder();
    scanner.routesAutomaticMetadataThroughHostedCatalog = true;
    UpdateSourcePassServices services;
    services.sourceDiscoveryCatalogProviders = {
        std::make_shared<testing::ScriptedCatalogProvider>("Discovery", testing::answering({}))};
    services.lateReconciliationCoordinator =
        std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
    auto asked = std::make_shared<std::vector<std::string>>();
    services.installedSourcesCheck.runLookup =
        [asked](const CatalogProviderList&, const Items& applications, CatalogMetadataRefreshPolicy,
                std::string_view title, std::stop_token) {
            *asked = namesOf(applications);
            asked->push_back(std::string(title));
            return CatalogProviderLookupSummary{};
        };
    OneShot<LateUpdateEvidenceReconciliation> delivered;

    (void)runPass(scanner, services, {namedApplication("alpha")}, {}, UpdateScanCategories::all(),
                  [&delivered](const LateUpdateEvidenceReconciliation& result) {
                      delivered.resolve(result);
                  });

    const auto result = delivered.waitFor(hangGuard);
    ASSERT_TRUE(result);
    EXPECT_EQ(namesOf(result->baselineApplications), (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(*asked, (std::vector<std::string>{"alpha", "Installed Sources Checked"}));
    EXPECT_EQ(lines.lines("scan-late-reconciliation").front(),
              "Late reconciliation scheduled; unresolvedApplications=1; providers=1; "
              "checksMacOSSoftwareUpdate=false.");
    EXPECT_TRUE(services.lateReconciliationCoordinator->waitForRunningSteps(0, hangGuard));
}

TEST(UpdateSourcePassTest, MacOSStepIsScheduledWithCommandLineToolsRowsOnlyWhenComponentsAreOn) {
    for (const bool components : {true, false}) {
        SCOPED_TRACE(components);
        ApplicationScanner scanner;
        UpdateSourcePassServices services;
        services.lateMacOSReconciliationCoordinator =
            std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
        auto& reconciliation = services.macOSReconciliation;
        reconciliation.checkMacOSSoftwareUpdates = [](std::stop_token) {
            return MacOSSoftwareUpdateCheckResult{};
        };
        auto handed = std::make_shared<OneShot<std::vector<std::string>>>();
        reconciliation.mergeMacOSSoftwareUpdateItems =
            [](const Items& existing, const std::vector<MacOSSoftwareUpdate>&,
               const std::shared_ptr<const SOFAMacOSSecurityFeed>&) { return existing; };
        services.tasks.scanPluginsAndComponents =
            [](const Items&, const Items&, const UpdateScanCategories&,
               const ScanProviderFailuresHandler&, std::stop_token) {
                auto tools = namedApplication("Command Line Tools");
                CatalogUpdatePolicy policy;
                CatalogNestedItemIdentity nested;
                nested.adapter = CatalogInventoryAdapter::xcode;
                nested.packageID = "com.apple.pkg.CLTools_Executables";
                nested.installedPath = "/Library/Developer/CommandLineTools";
                policy.nestedItem = nested;
                tools.catalogUpdatePolicy = policy;
                return Items{tools};
            };
        UpdateScanCategories categories;
        categories.components = components;

        (void)runPass(scanner, services, {}, {}, categories,
                      [handed](const LateUpdateEvidenceReconciliation& result) {
                          handed->resolve(namesOf(result.baselineApplications));
                      });

        const auto baseline = handed->waitFor(hangGuard);
        ASSERT_TRUE(baseline);
        EXPECT_EQ(*baseline, components ? std::vector<std::string>{"Command Line Tools"}
                                        : std::vector<std::string>{});
        EXPECT_TRUE(services.lateMacOSReconciliationCoordinator->waitForRunningSteps(0, hangGuard));
    }
}

class CountingChecker final : public MacOSSoftwareUpdateChecker {
public:
    [[nodiscard]] MacOSSoftwareUpdateCheckResult check(std::stop_token) const override {
        checked.resolve(true);
        return {};
    }
    mutable OneShot<bool> checked;
};

TEST(UpdateSourcePassTest, TheScannersOwnCheckerRunsTheMacOSStep) {
    RecordedDebugLines lines;
    ApplicationScanner scanner;
    scanner.debugEventRecorder = lines.recorder();
    const auto checker = std::make_shared<CountingChecker>();
    scanner.macOSSoftwareUpdateChecker = checker;
    UpdateSourcePassServices services;
    services.lateMacOSReconciliationCoordinator =
        std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();

    (void)runPass(scanner, services, {});

    EXPECT_TRUE(checker->checked.waitFor(hangGuard));
    EXPECT_EQ(lines.lines("scan-late-reconciliation").front(),
              "Late reconciliation scheduled; unresolvedApplications=0; providers=0; "
              "checksMacOSSoftwareUpdate=true.");
    EXPECT_TRUE(services.lateMacOSReconciliationCoordinator->waitForRunningSteps(0, hangGuard));
}

} // namespace
} // namespace veltrane
