#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Packages/PythonPackageSource.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Scanning/UpdateSourcePass.h"
#include "Veltrane/Support/ManualMainExecutor.h"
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

class ListingPythonScanner final : public PythonPackageScanner {
public:
    Items scan(const std::optional<std::string>&, bool, const std::optional<std::string>&,
               const Items&, std::stop_token) const override {
        return rows;
    }
    Items rows;
};

class ListingAdobeScanner final : public AdobeCreativeCloudUpdateScanner {
public:
    AdobeCreativeCloudScanResults scan(const Items&, std::stop_token) const override {
        ++calls;
        return results;
    }
    AdobeCreativeCloudScanResults results;
    mutable std::atomic<int> calls{0};
};

// A rule that notes `label` and the row's id on `calls`.
InventoryRowRule noting(std::vector<std::string>& calls, std::mutex& mutex, std::string label) {
    return [&calls, &mutex, label](const AppInventoryItem& item) {
        std::lock_guard lock(mutex);
        calls.push_back(label + ":" + item.name);
        return item;
    };
}

TEST(UpdateSourcePassTest, RegisteredSourceRunsAndItsRowsAndRulesKeepRegistryOrder) {
    ApplicationScanner scanner;
    std::mutex mutex;
    std::vector<std::string> calls;
    const auto rulesSource = [&](std::string name, bool everyRow) {
        return testing::sourceRunning(
            name,
            [&, name, everyRow](const InventorySourceInputs&, std::stop_token) {
                InventorySourceResult result;
                if (everyRow) {
                    result.everyRow = noting(calls, mutex, name);
                } else {
                    result.byItemID["/Applications/alpha.app"] = noting(calls, mutex, name);
                }
                return result;
            },
            InventorySourceTiming::beforeMerge);
    };
    // Two rows with one name: the stable sort by name keeps the registry order between them.
    auto first = namedPackage(TestPackageKind::npm, "same");
    auto second = namedPackage(TestPackageKind::go, "same");
    scanner.inventorySources = {rulesSource("byID-1", false), rulesSource("every-1", true),
                                testing::sourceListing("second", {second}),
                                rulesSource("byID-2", false), rulesSource("every-2", true)};
    scanner.inventorySources.insert(scanner.inventorySources.begin() + 2,
                                    testing::sourceListing("first", {first}));

    const auto run = runPass(scanner, {}, {namedApplication("alpha")});

    EXPECT_EQ(namesOf(run.result), (std::vector<std::string>{"alpha", "same", "same"}));
    EXPECT_EQ(run.result[1].id, first.id);
    EXPECT_EQ(run.result[2].id, second.id);
    // Every-row rules first, then the rules by id, each in registry order.
    EXPECT_EQ(calls, (std::vector<std::string>{"every-1:alpha", "every-2:alpha", "byID-1:alpha",
                                               "byID-2:alpha"}));
}

TEST(UpdateSourcePassTest, SourceThatThrowsIsLoggedAndCountsAsEmpty) {
    RecordedDebugLines lines;
    ApplicationScanner scanner;
    scanner.context.log = &lines;
    scanner.inventorySources = {
        testing::sourceRunning("brokenSource",
                               [](const InventorySourceInputs&, std::stop_token)
                                   -> InventorySourceResult { throw std::runtime_error("boom"); }),
        testing::sourceListing("npmGlobalPackages", {namedPackage(TestPackageKind::npm, "echo")})};

    const auto run = runPass(scanner, {}, {namedApplication("alpha")});

    EXPECT_EQ(namesOf(run.result), (std::vector<std::string>{"alpha", "echo"}));
    EXPECT_EQ(lines.lines("scan-provider"),
              (std::vector<std::string>{"Provider task failed; task=brokenSource; error=boom."}));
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

TEST(UpdateSourcePassTest, PerSourceProgressNeedsTheApplicationsMainThread) {
    // The second source answers only once the test lets it, so a report of the first one has
    // time to arrive while the lookups still run.
    OneShot<bool> release;
    ApplicationScanner scanner;
    scanner.catalogLookup.catalogProviders = {
        std::make_shared<testing::ScriptedCatalogProvider>("First", testing::answering({})),
        std::make_shared<testing::ScriptedCatalogProvider>("Second",
                                                           testing::answeringAfter(release, {}))};
    const Items applications = {namedApplication("Alpha")};

    // With the application's main thread each finished source is reported as well.
    ManualMainExecutor main;
    scanner.context.setMainExecutor(main);
    std::vector<std::string> titles;
    std::atomic<bool> done{false};
    auto pending = std::async(std::launch::async, [&] {
        (void)runUpdateSourcePass(
            scanner, {}, applications, {}, UpdateScanCategories::all(),
            CatalogMetadataRefreshPolicy::useCache,
            [&](const ApplicationScanProgress& value) { titles.push_back(value.title); }, {}, {});
        done = true;
        main.wake();
    });
    const auto reported = [&](std::string_view title) {
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    };
    ASSERT_TRUE(main.runUntil([&] { return reported("Checking Publisher Feeds"); }));
    release.resolve(true);
    ASSERT_TRUE(main.runUntil([&] { return done.load(); }));
    pending.get();

    // Headless, the inline main executor delivers the pass's own reports only. The second source
    // holds the lookups open for a moment (real time: nothing else could end the wait), long
    // enough for a report of the first one to show up if one were sent.
    ApplicationScanner headless = scanner;
    headless.context = ScanContext();
    headless.catalogLookup.catalogProviders[1] =
        std::make_shared<testing::ScriptedCatalogProvider>("Second", [](const auto&, const auto&) {
            OneShot<bool> never;
            (void)never.waitFor(std::chrono::milliseconds(200));
            return CatalogLookupOutcome{};
        });
    const auto run = runPass(headless, {}, applications);
    titles.clear();
    for (const auto& value : run.progress) {
        titles.push_back(value.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Checking Catalogs", "Catalogs Checked",
                                                "Comparing Versions"}));
}

TEST(UpdateSourcePassTest, AssemblesEverySourceSortedByNameAndHoldsBlockedPackages) {
    ApplicationScanner scanner;
    // The real Python and Creative Cloud sources, over scanners that answer regardless.
    auto python = std::make_shared<ListingPythonScanner>();
    python->rows = {namedPackage(TestPackageKind::python, "python-from-scanner")};
    auto adobe = std::make_shared<ListingAdobeScanner>();
    auto component = namedApplication("adobe-component");
    component.bundleIdentifier = "com.apple.softwareupdate.component.adobe";
    adobe->results.components = {component};
    // A publisher package under review, offered by a package source.
    auto blocked = testing::makeTestItemOfferingUpdate("9.0");
    blocked.id = blocked.path = "homebrew-formula:alarm";
    blocked.name = "charlie";
    blocked.bundleIdentifier = "com.koingosw.alarmclockpro";
    Items seenByAndroidStudio;
    const CatalogEntriesByKey* entriesSeen = nullptr;
    scanner.inventorySources = {
        testing::sourceRunning(
            "androidStudioComponents",
            [&](const InventorySourceInputs& inputs, std::stop_token) {
                seenByAndroidStudio = inputs.applications;
                entriesSeen = inputs.catalogEntries;
                return InventorySourceResult{{namedApplication("bravo")}, {}, {}};
            },
            InventorySourceTiming::afterCatalogs),
        std::make_shared<const AdobeCreativeCloudSource>(adobe, ""),
        testing::sourceListing("npmGlobalPackages", {namedPackage(TestPackageKind::npm, "echo")}),
        std::make_shared<const PythonPackageSource>(python),
        testing::sourceListing("goTools", {namedPackage(TestPackageKind::go, "delta")}),
        testing::sourceListing("homebrewFormulae", {blocked}, InventorySourceTiming::beforeMerge)};
    const Items existing = {namedPackage(TestPackageKind::python, "foxtrot")};
    UpdateScanCategories categories;
    categories.python = false;
    categories.components = false;
    auto alpha = namedApplication("alpha");
    alpha.bundleIdentifier = "com.adobe.alpha";

    const auto run = runPass(scanner, {}, {alpha}, existing, categories);

    // Python off: the scanner's result is not used, the existing Python row is held over;
    // components off: the Adobe component row is left out.
    EXPECT_EQ(namesOf(run.result),
              (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}));
    EXPECT_EQ(run.result[5].updateCheckError, std::string(disabledUpdateScanCategoryMessage));
    EXPECT_EQ(run.result[2].updateCheckError, std::string(catalogPackageContainmentMessage));
    EXPECT_FALSE(run.result[2].latestVersion);
    EXPECT_EQ(namesOf(seenByAndroidStudio), (std::vector<std::string>{"alpha"}));
    EXPECT_NE(entriesSeen, nullptr);
    EXPECT_EQ(adobe->calls, 1);
}

TEST(UpdateSourcePassTest, LookupListIsHeldAndSortedBeforeAnySourceSeesIt) {
    ApplicationScanner scanner;
    UpdateSourcePassServices services;
    Items seen;
    scanner.inventorySources = {testing::sourceRunning(
        "hermesAgent",
        [&](const InventorySourceInputs& inputs, std::stop_token) {
            seen = inputs.applications;
            return InventorySourceResult{};
        },
        InventorySourceTiming::beforeMerge)};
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
    // A source still queued when the stop arrives never starts; every one that started must
    // have ended when the pass returns.
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    scanner.inventorySources = {
        testing::sourceRunning(
            "homebrewFormulae",
            [&](const InventorySourceInputs&, std::stop_token token) {
                ++started;
                stop.request_stop();
                OneShot<bool> never;
                (void)never.wait(token); // returns once the pass's stop reaches the task
                ++ended;
                return InventorySourceResult{
                    {namedPackage(TestPackageKind::npm, "never-listed")}, {}, {}};
            },
            InventorySourceTiming::beforeMerge),
        testing::sourceRunning("cargoCrates",
                               [&](const InventorySourceInputs&, std::stop_token token) {
                                   ++started;
                                   OneShot<bool> never;
                                   (void)never.wait(token);
                                   ++ended;
                                   return InventorySourceResult{};
                               })};

    const auto run =
        runPass(scanner, services, {namedApplication("zulu"), namedApplication("alpha")}, {},
                UpdateScanCategories::all(), {}, stop.get_token());

    EXPECT_EQ(namesOf(run.result), (std::vector<std::string>{"alpha", "zulu"}));
    EXPECT_GE(started.load(), 1);
    EXPECT_EQ(ended.load(), started.load());
    // No merge and no closing progress after the cancellation.
    ASSERT_EQ(run.progress.size(), 1U);
    EXPECT_TRUE(run.failures.empty());
}

TEST(UpdateSourcePassTest, LateStepsAreLoggedAlwaysAndScheduledOnlyWithWorkToDo) {
    RecordedDebugLines lines;
    ApplicationScanner scanner;
    scanner.context.log = &lines;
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
    scanner.context.log = &lines;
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
        auto tools = namedApplication("Command Line Tools");
        CatalogUpdatePolicy policy;
        CatalogNestedItemIdentity nested;
        nested.adapter = CatalogInventoryAdapter::xcode;
        nested.packageID = "com.apple.pkg.CLTools_Executables";
        nested.installedPath = "/Library/Developer/CommandLineTools";
        policy.nestedItem = nested;
        tools.catalogUpdatePolicy = policy;
        scanner.inventorySources = {testing::sourceListing("pluginsAndComponents", {tools})};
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
    scanner.context.log = &lines;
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
