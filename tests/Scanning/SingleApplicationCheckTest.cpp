#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/SingleApplicationCheck.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/Scanning/InspectionTestSupport.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Status = AppInventoryItem::UpdateStatus;

// Every report, in order; safe to call from the lookup threads.
struct ProgressLog {
    ApplicationScanProgressHandler handler() {
        return [this](const ApplicationScanProgress& report) {
            const std::lock_guard lock(mutex);
            reports.push_back(report);
        };
    }
    std::vector<ApplicationScanProgress> snapshot() {
        const std::lock_guard lock(mutex);
        return reports;
    }
    std::mutex mutex;
    std::vector<ApplicationScanProgress> reports;
};

// Which runs were given a progress callback; the runs are concurrent.
struct RunsSeen {
    void note(const std::string& mark, bool hadProgress) {
        const std::lock_guard lock(mutex);
        (hadProgress ? withProgress : withoutProgress).insert(mark);
    }
    std::mutex mutex;
    std::set<std::string> withProgress;
    std::set<std::string> withoutProgress;
};

// A publisher run whose application appends `mark` to `updateCheckError`, so the order in which
// the results are applied shows.
SingleApplicationPublisherRun markingRun(std::string mark, RunsSeen& seen) {
    return [mark, &seen](const AppInventoryItem&, const ApplicationScanProgressHandler& p,
                         std::stop_token) -> PublisherResultApplication {
        seen.note(mark, static_cast<bool>(p));
        return [mark](const AppInventoryItem& item) {
            AppInventoryItem changed = item;
            changed.updateCheckError = changed.updateCheckError.value_or("") + mark;
            return changed;
        };
    };
}

class SingleApplicationCheckTest : public ::testing::Test {
protected:
    SingleApplicationCheckTest() {
        editorURL = testing::makeApplicationBundle(sandbox, "Apps/Example Editor.app",
                                                   {{"CFBundleIdentifier", "com.example.editor"},
                                                    {"CFBundleName", "Example Editor"},
                                                    {"CFBundleShortVersionString", "1.0"},
                                                    {"CFBundleVersion", "100"}});
    }

    std::optional<AppInventoryItem> check(const URL& url, std::stop_token stop = {}) {
        return checkApplication(scanner, url, true, CatalogMetadataRefreshPolicy::useCache,
                                progress.handler(), std::move(stop));
    }

    testing::Sandbox sandbox;
    URL editorURL = URL::fileURL("/", true);
    ProgressLog progress;
    ApplicationScanner scanner;
};

TEST(SingleApplicationProgress, RowsNameTheBundleWithoutFolderOrExtension) {
    const auto start =
        singleApplicationStartProgress(URL::fileURL("/Applications/Example Editor.app", true));
    EXPECT_EQ(start, (ApplicationScanProgress{ApplicationScanPhase::preparing, "Preparing Scan",
                                              "Checking Example Editor.", "scope", std::nullopt,
                                              std::nullopt}));
    EXPECT_EQ(singleApplicationCatalogsProgress("Editor", 0),
              (ApplicationScanProgress{ApplicationScanPhase::loadingCatalog, "Checking Catalogs",
                                       "Looking up update metadata for Editor.", "network", 0, 1}));
    EXPECT_EQ(singleApplicationCatalogsProgress("Editor", 3).totalUnitCount, 3);
    EXPECT_EQ(
        singleApplicationCompareProgress("Editor"),
        (ApplicationScanProgress{ApplicationScanPhase::comparingVersions, "Comparing Versions",
                                 "Matching Editor against available catalog data.",
                                 "arrow.triangle.2.circlepath.circle", 1, 1}));
}

TEST_F(SingleApplicationCheckTest, AcceptedBundleReportsThreeRowsAndIsReturned) {
    const auto item = check(editorURL);

    ASSERT_TRUE(item);
    EXPECT_EQ(item->bundleIdentifier, "com.example.editor");
    const auto reports = progress.snapshot();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].detail, "Checking Example Editor.");
    // No providers configured: 0 of 1.
    EXPECT_EQ(reports[1], singleApplicationCatalogsProgress("Example Editor", 0));
    EXPECT_EQ(reports[1].totalUnitCount, 1);
    EXPECT_EQ(reports[2], singleApplicationCompareProgress("Example Editor"));
}

TEST_F(SingleApplicationCheckTest, ExcludedOrMissingBundleGivesNothingAndAsksNoCatalog) {
    auto provider = std::make_shared<testing::ScriptedCatalogProvider>(
        "Feed", testing::answering(CatalogLookupOutcome{}));
    scanner.catalogLookup.catalogProviders = {provider};

    const URL excluded = testing::makeApplicationBundle(
        sandbox, "Apps/Internal.app",
        {{"CFBundleIdentifier", "com.example.internal"},
         {"CFBundleName", "Internal"},
         {std::string(PrivateApplicationPolicy::exclusionKey), true}});
    EXPECT_EQ(check(excluded), std::nullopt);
    EXPECT_TRUE(progress.snapshot().empty());

    // Not an application bundle: the start report, then nothing.
    EXPECT_EQ(check(testing::folderURL(sandbox / "Apps").appendingPathComponent("Gone.app", true)),
              std::nullopt);
    const auto reports = progress.snapshot();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].phase, ApplicationScanPhase::preparing);
    EXPECT_EQ(provider->calls, 0);
}

TEST_F(SingleApplicationCheckTest, CancelledWhileTheCatalogsAreAskedGivesNothing) {
    auto provider = std::make_shared<testing::ScriptedCatalogProvider>(
        "Slow Feed", testing::answeringOnlyWhenStopped());
    scanner.catalogLookup.catalogProviders = {provider};
    std::stop_source stop;

    auto result =
        std::async(std::launch::async, [&] { return check(editorURL, stop.get_token()); });
    ASSERT_TRUE(provider->started.wait());
    stop.request_stop();

    EXPECT_EQ(result.get(), std::nullopt);
    for (const auto& report : progress.snapshot()) {
        EXPECT_NE(report.phase, ApplicationScanPhase::comparingVersions);
    }
}

TEST_F(SingleApplicationCheckTest, PublisherResultsApplyInOrderWithTheSteamRuleAfterAdobe) {
    RunsSeen seen;
    auto& publishers = scanner.singleApplicationPublisherChecks;
    publishers.logitechOptions = markingRun("L", seen);
    publishers.hermesAgent = markingRun("H", seen);
    publishers.creativeCloudDesktop = markingRun("C", seen);
    // The Adobe result decides the status the Steam rule then sees.
    Status adobeStatus = Status::current;
    publishers.adobeCreativeCloud = [&](const AppInventoryItem&,
                                        const ApplicationScanProgressHandler& p,
                                        std::stop_token) -> PublisherResultApplication {
        seen.note("A", static_cast<bool>(p));
        return [&adobeStatus](const AppInventoryItem& item) {
            AppInventoryItem changed = item;
            changed.updateStatus = adobeStatus;
            changed.updateCheckedAt = Date{};
            changed.updateCheckError = changed.updateCheckError.value_or("") + "A";
            return changed;
        };
    };
    publishers.isSteamClientItem = [](const AppInventoryItem& item) {
        return item.bundleIdentifier == "com.example.editor" &&
               (item.updateStatus == Status::current || item.updateStatus == Status::selfManaged);
    };

    const auto current = check(editorURL);
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->updateCheckError && current->updateCheckError->ends_with("ALHC"));
    EXPECT_EQ(current->updateStatus, Status::selfManaged);
    EXPECT_EQ(current->updateCheckedAt, std::nullopt);
    EXPECT_EQ(seen.withoutProgress, std::set<std::string>{"C"});
    EXPECT_EQ(seen.withProgress, (std::set<std::string>{"A", "H", "L"}));

    adobeStatus = Status::updateAvailable;
    const auto offered = check(editorURL);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->updateStatus, Status::updateAvailable);
    EXPECT_EQ(offered->updateCheckedAt, Date{});
}

} // namespace
} // namespace veltrane
