#include <future>
#include <latch>
#include <mutex>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/PersistenceSnapshot.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/PathResolution.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::folderURL;

// Writes "<relative>/Contents/Info.plist" and an executable for a bundle named `name`.
void writeBundle(const testing::Sandbox& sandbox, const std::filesystem::path& relative,
                 const std::string& name, const std::string& identifier,
                 PropertyListFormat format = PropertyListFormat::xml) {
    testing::writeInfoPlist(sandbox, relative / "Contents" / "Info.plist",
                            {{"CFBundleName", name},
                             {"CFBundleIdentifier", identifier},
                             {"CFBundleShortVersionString", "1.2.3"},
                             {"CFBundleVersion", "123"},
                             {"CFBundleExecutable", name}},
                            format);
    sandbox.writeFile(relative / "Contents" / "MacOS" / name, "#!/bin/sh\n");
}

class ApplicationScannerTest : public ::testing::Test {
protected:
    ApplicationScannerTest() {
        sandbox.makeDirectory("home");
        scanner.explicitRoots = std::vector<URL>{folderURL(sandbox / "Apps")};
        scanner.context.log = &log;
        scanner.rootEnvironment = [home = folderURL(sandbox / "home")] {
            ScanRootEnvironment environment;
            environment.home = home;
            return environment;
        };
    }
    ~ApplicationScannerTest() override {
        // Inspections given up on by a deadline may still run; they write to `log`.
        EXPECT_TRUE(LateChildren::drain(std::chrono::seconds(30)));
    }

    std::string summaryLine() const {
        const auto lines = log.messages("scan-inventory");
        return lines.empty() ? std::string() : lines.back();
    }

    testing::Sandbox sandbox;
    testing::LogCapture log;
    ApplicationScanner scanner;
};

TEST_F(ApplicationScannerTest, ScansGeneratedBundlesIntoStoredRecords) {
    writeBundle(sandbox, "Apps/Beta.app", "Beta", "com.example.beta", PropertyListFormat::binary);
    writeBundle(sandbox, "Apps/Alpha.app", "Alpha", "com.example.alpha");
    writeBundle(sandbox, "Apps/Tools/Gamma.app", "Gamma", "com.example.gamma");
    writeBundle(sandbox, "Apps/IDLE.app", "IDLE", "org.python.IDLE"); // a helper, excluded
    sandbox.writeFile("Apps/Broken.app", "not a folder");             // invalid

    ManualMainExecutor main;
    scanner.context.setMainExecutor(main);
    std::vector<ApplicationScanProgress> progress;
    bool allOnMain = true;
    auto pending = std::async(std::launch::async, [&] {
        return scanner.scanLocalInventory(
            [&](const ApplicationScanProgress& value) {
                allOnMain = allOnMain && main.isMainThread();
                progress.push_back(value);
            },
            false);
    });
    ASSERT_TRUE(main.runUntil(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = pending.get();

    ASSERT_EQ(result.applications.size(), 3U);
    EXPECT_EQ(result.applications[0].name, "Alpha");
    EXPECT_EQ(result.applications[1].name, "Beta");
    EXPECT_EQ(result.applications[2].name, "Gamma");
    EXPECT_EQ(result.applications[1].bundleIdentifier, "com.example.beta");
    EXPECT_EQ(result.applications[1].version, "1.2.3");
    EXPECT_TRUE(result.incompleteRootPaths.empty());

    EXPECT_TRUE(allOnMain);
    ASSERT_EQ(progress.size(), 3U);
    EXPECT_EQ(progress[0].title, "Preparing Local Refresh");
    EXPECT_EQ(progress[0].systemImage, "scope");
    EXPECT_EQ(progress[1].detail, "Locating application bundles.");
    EXPECT_EQ(progress[2],
              (ApplicationScanProgress{ApplicationScanPhase::inspectingApplications,
                                       "Inspecting Applications", "Found 3 application bundles.",
                                       "app.badge.checkmark", 5, 5}));
    EXPECT_EQ(summaryLine(), "Application inspection completed; roots=1; candidates=5; "
                             "accepted=3; rejected=2; duplicatePaths=0; duplicateCandidates=0; "
                             "rejectionReasons=excluded_component=1,invalid_bundle=1.");
    const auto entries = log.entries();
    EXPECT_EQ(entries.back().level, LogLevel::warning); // an invalid bundle raises the summary

    // Into the store and back.
    ManualMainExecutor storeExecutor;
    auto container = ModelContainer::inMemory(storeExecutor);
    PrivateApplicationPolicy privateApplications;
    const Date seenAt = fromReferenceSeconds(760000000);
    {
        auto context = container->makeContext();
        upsertInventory(result.applications, seenAt, false, {}, false, {}, context,
                        privateApplications);
    }
    auto context = container->makeContext();
    const auto snapshot = loadPersistenceSnapshot(context, privateApplications);
    ASSERT_EQ(snapshot.applications.size(), 3U);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(snapshot.applications[index].name, result.applications[index].name);
        EXPECT_EQ(snapshot.applications[index].path, result.applications[index].path);
        EXPECT_EQ(snapshot.applications[index].bundleIdentifier,
                  result.applications[index].bundleIdentifier);
        EXPECT_EQ(snapshot.applications[index].version, "1.2.3");
    }
    EXPECT_EQ(snapshot.lastSeenAt, seenAt);
}

TEST_F(ApplicationScannerTest, BundleUnderTwoRootsIsInspectedOnceAndErrorsMarkRootsIncomplete) {
    writeBundle(sandbox, "Apps/Tools/Gamma.app", "Gamma", "com.example.gamma");
    scanner.additionalRoots = {folderURL(sandbox / "Apps/Tools"), folderURL(sandbox / "Missing")};

    const auto result = scanner.scanLocalInventory({}, false);
    ASSERT_EQ(result.applications.size(), 1U);
    EXPECT_EQ(result.incompleteRootPaths,
              (std::vector<std::string>{folderURL(sandbox / "Missing").path()}));
    EXPECT_NE(summaryLine().find("candidates=1; accepted=1; rejected=0; duplicatePaths=0; "
                                 "duplicateCandidates=1; rejectionReasons=none."),
              std::string::npos)
        << summaryLine();
    bool sawMissingRootWarning = false;
    for (const auto& entry : log.entries()) {
        if (entry.category == "scan-root" &&
            entry.message.starts_with("Root enumeration completed; rootID=root-3") &&
            entry.message.find("; firstError=") != std::string::npos) {
            sawMissingRootWarning = entry.level == LogLevel::warning;
        }
    }
    EXPECT_TRUE(sawMissingRootWarning);
}

TEST_F(ApplicationScannerTest, NoRootsGiveAnEmptyInfoSummary) {
    scanner.explicitRoots = std::vector<URL>{};
    std::vector<ApplicationScanProgress> progress;
    const auto result = scanner.inspectLocalApplications(
        {}, {}, {}, [&](const ApplicationScanProgress& value) { progress.push_back(value); });
    EXPECT_TRUE(result.applications.empty());
    EXPECT_TRUE(log.messages("scan-root").size() == 1U); // only the plan line
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().detail, "Found 0 application bundles.");
    EXPECT_EQ(progress.back().totalUnitCount, 0);
    EXPECT_EQ(summaryLine(), "Application inspection completed; roots=0; candidates=0; "
                             "accepted=0; rejected=0; duplicatePaths=0; duplicateCandidates=0; "
                             "rejectionReasons=none.");
    EXPECT_EQ(log.entries().back().level, LogLevel::info);
}

// A progress handler that holds the inspection at its first report until released.
struct HeldInspection {
    std::latch released{1};
    std::latch reached{1};
    std::once_flag once;
    ApplicationScanProgressHandler handler() {
        return [this](const ApplicationScanProgress&) {
            std::call_once(once, [this] {
                reached.count_down();
                released.wait();
            });
        };
    }
};

TEST_F(ApplicationScannerTest, DeadlineWinsOverALateInspection) {
    writeBundle(sandbox, "Apps/Alpha.app", "Alpha", "com.example.alpha");
    scanner.additionalRoots = {folderURL(sandbox / "Extra")};
    TestClock clock;
    scanner.context.setClock(clock);
    HeldInspection held;

    auto pending = std::async(std::launch::async, [&] {
        return scanner.inspectLocalApplications({}, {}, {}, held.handler());
    });
    held.reached.wait();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(std::chrono::seconds(1));
    const auto result = pending.get();
    held.released.count_down();
    // The given-up inspection still calls `held`'s handler; let it end first.
    EXPECT_TRUE(LateChildren::drain(std::chrono::seconds(30)));

    EXPECT_TRUE(result.applications.empty());
    EXPECT_EQ(result.incompleteRootPaths,
              (std::vector<std::string>{folderURL(sandbox / "Apps").path(),
                                        folderURL(sandbox / "Extra").path()}));
    EXPECT_TRUE(log.contains("scan-inventory", localInspectionTimedOutMessage));
}

TEST_F(ApplicationScannerTest, CancellationGivesTheFallbackBeforeAndDuringTheInspection) {
    writeBundle(sandbox, "Apps/Alpha.app", "Alpha", "com.example.alpha");
    std::stop_source stopped;
    stopped.request_stop();
    const auto early = scanner.scanLocalInventory({}, false, stopped.get_token());
    EXPECT_TRUE(early.applications.empty());
    EXPECT_EQ(early.incompleteRootPaths,
              (std::vector<std::string>{folderURL(sandbox / "Apps").path()}));
    EXPECT_TRUE(log.entries().empty()); // the inspection never started

    HeldInspection held;
    std::stop_source running;
    auto pending = std::async(std::launch::async, [&] {
        return scanner.inspectLocalApplications({}, {}, {}, held.handler(), running.get_token());
    });
    held.reached.wait();
    running.request_stop();
    const auto result = pending.get();
    held.released.count_down();
    // The given-up inspection still calls `held`'s handler; let it end first.
    EXPECT_TRUE(LateChildren::drain(std::chrono::seconds(30)));
    EXPECT_TRUE(result.applications.empty());
    EXPECT_EQ(result.incompleteRootPaths, early.incompleteRootPaths);
    EXPECT_FALSE(log.contains("scan-inventory", localInspectionTimedOutMessage));
}

TEST_F(ApplicationScannerTest, FallbackRootsKeepConfiguredOrder) {
    scanner.additionalRoots = {folderURL(sandbox / "Ignored")};
    scanner.additionalRootsProvider = [this] {
        return std::vector<URL>{folderURL(sandbox / "Extra"), folderURL(sandbox / "Extra")};
    };
    scanner.systemApplicationRoots = {folderURL(sandbox / "System")};
    const auto apps = folderURL(sandbox / "Apps").path();
    const auto extra = folderURL(sandbox / "Extra").path();
    EXPECT_EQ(scanner.fallbackRootPaths(), (std::vector<std::string>{apps, extra, extra}));
    scanner.includeSystemApplications = true;
    EXPECT_EQ(scanner.fallbackRootPaths(),
              (std::vector<std::string>{apps, extra, extra, folderURL(sandbox / "System").path()}));
}

TEST(RunningApplications, BundleURLGivesPathElseIdentifier) {
    testing::Sandbox sandbox;
    sandbox.makeDirectory("Real.app");
    std::filesystem::create_directory_symlink(sandbox / "Real.app", sandbox / "Link.app");
    FakeWorkspace workspace;
    workspace.applications = {
        {1, folderURL(sandbox / "Link.app"), std::string("com.example.linked")},
        {2, std::nullopt, std::string("com.example.daemon")},
        {3, std::nullopt, std::nullopt},
    };
    const auto snapshot = runningApplicationPathsAndBundleIdentifiers(workspace);
    EXPECT_EQ(snapshot.bundleIdentifiers, (std::set<std::string>{"com.example.daemon"}));
    EXPECT_EQ(snapshot.applicationPaths,
              (std::set<std::string>{resolvedPath(folderURL(sandbox / "Real.app"))}));
}

TEST(HomebrewPrefetch, ArchitectureOrdersTheCandidates) {
    const auto only = [](std::string_view path) {
        return [path](const URL& url) { return url.path() == path; };
    };
    EXPECT_EQ(
        homebrewPrefetchExecutable(VeltraneArchitecture::x86_64, only("/opt/homebrew/bin/brew"))
            ->path(),
        "/opt/homebrew/bin/brew");
    EXPECT_EQ(
        homebrewPrefetchExecutable(VeltraneArchitecture::x86_64, [](const URL&) { return true; })
            ->path(),
        "/usr/local/bin/brew");
    EXPECT_EQ(
        homebrewPrefetchExecutable(VeltraneArchitecture::unknown, [](const URL&) { return true; })
            ->path(),
        "/opt/homebrew/bin/brew");
    EXPECT_FALSE(
        homebrewPrefetchExecutable(VeltraneArchitecture::arm64, [](const URL&) { return false; }));
}

} // namespace
} // namespace veltrane
