#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/CatalogProviderLookup.h"
#include "Veltrane/Scanning/ProviderProgressCoordinator.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/TaskGroup.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using testing::answering;
using testing::answeringAfter;
using testing::answeringOnlyWhenStopped;
using testing::catalogEntryFor;
using testing::ScriptedCatalogProvider;

constexpr auto hangGuard = std::chrono::seconds(30);

class CatalogProviderLookupTest : public ::testing::Test {
protected:
    CatalogProviderLookupTest() {
        settings.sleep = catalogProviderLookupSleep(clock);
        settings.clock = clock;
        settings.log = &log;
    }
    // Late lookups may still hold the clock and the log.
    ~CatalogProviderLookupTest() override { EXPECT_TRUE(LateChildren::drain(hangGuard)); }

    std::shared_ptr<ScriptedCatalogProvider> provider(std::string name,
                                                      ScriptedCatalogProvider::Answer answer) {
        return std::make_shared<ScriptedCatalogProvider>(std::move(name), std::move(answer));
    }

    CatalogProviderLookupResult lookUp(const std::shared_ptr<const CatalogProvider>& scripted,
                                       const std::vector<AppInventoryItem>& items = {},
                                       const std::stop_token& stop = {}) {
        return lookUpCatalogProvider(makeCatalogProviderLookupDescriptors({scripted}).front(),
                                     items, CatalogMetadataRefreshPolicy::reloadIgnoringCache,
                                     settings, controller, stop);
    }

    std::vector<std::string> providerLog() const { return log.messages(scanProviderLogCategory); }

    TestClock clock;
    testing::LogCapture log;
    CatalogProviderLookupSettings settings;
    CatalogProviderLookupCancellationController controller;
};

TEST_F(CatalogProviderLookupTest, CompletedLookupCarriesTheOutcomeAndLogsStartAndCompletion) {
    CatalogLookupOutcome outcome;
    outcome.entries.emplace("com.a", catalogEntryFor("com.a"));
    outcome.failure = ScanProviderFailure{"Electron Updater", "partial", false, false};
    outcome.failedBundleIdentifiers = {"com.b"};
    outcome.failureMessagesByBundleIdentifier = {{"com.b", "no feed"}};
    const auto scripted = provider("Electron Updater", answering(outcome));

    const auto items = std::vector{testing::makeTestItem(), testing::makeTestItem()};
    const auto result = lookUp(scripted, items);

    CatalogProviderLookupResult expected;
    expected.id = 0;
    expected.displayName = "Electron Updater";
    expected.entries = outcome.entries;
    expected.failure = outcome.failure;
    expected.failedBundleIdentifiers = outcome.failedBundleIdentifiers;
    expected.failureMessagesByBundleIdentifier = outcome.failureMessagesByBundleIdentifier;
    EXPECT_EQ(result, expected);
    EXPECT_EQ(scripted->lastPolicy, CatalogMetadataRefreshPolicy::reloadIgnoringCache);
    EXPECT_EQ(scripted->lastItems.size(), 2U);
    EXPECT_EQ(controller.count(), 0U);

    // The deadline task was cancelled with the result: nothing about a time-out, even later.
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0], (LogEntry{"scan-provider", LogLevel::info,
                                    "Provider started; provider=Electron Updater; applications=2; "
                                    "metadataRefreshPolicy=reloadIgnoringCache."}));
    // A failure inside a completed outcome raises the completion line to a warning.
    EXPECT_EQ(entries[1], (LogEntry{"scan-provider", LogLevel::warning,
                                    "Provider completed; provider=Electron Updater; "
                                    "matchedBundleIdentifiers=1; durationSeconds=0.000."}));
}

TEST_F(CatalogProviderLookupTest, ThrownErrorsBecomeClassifiedFailures) {
    struct Case {
        std::exception_ptr error;
        ScanProviderFailure failure;
        std::string transport;
    };
    const std::string offline(
        URLError::localizedDescription(URLError::Code::notConnectedToInternet));
    const Case cases[] = {
        {std::make_exception_ptr(URLError(URLError::Code::notConnectedToInternet)),
         {"Feeds", offline, true, true},
         "true"},
        {std::make_exception_ptr(CatalogProviderError::missingHomebrewExecutable()),
         {"Feeds", "Homebrew is not installed.", false, false},
         "false"},
    };
    for (const auto& c : cases) {
        log.clear();
        const auto scripted =
            provider("Feeds", [&c](const auto&, const auto&) -> CatalogLookupOutcome {
                std::rethrow_exception(c.error);
            });
        const auto result = lookUp(scripted);
        EXPECT_FALSE(result.entries);
        EXPECT_FALSE(result.wasCancelled);
        EXPECT_EQ(result.failure, c.failure);
        const auto lines = providerLog();
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_EQ(lines[1],
                  "Provider failed; provider=Feeds; durationSeconds=0.000; transportError=" +
                      c.transport + "; error=" + c.failure.errorDescription + ".");
        EXPECT_EQ(log.entries()[1].level, LogLevel::error);
    }
}

TEST_F(CatalogProviderLookupTest, DeadlineDecidesAndTheLateAnswerIsLoggedButDropped) {
    OneShot<bool> release;
    CatalogLookupOutcome late;
    late.entries.emplace("com.a", catalogEntryFor("com.a"));
    const auto scripted = provider("Slow Source", answeringAfter(release, late));

    std::optional<CatalogProviderLookupResult> result;
    std::jthread lookup([&] { result = lookUp(scripted); });
    // The provider has begun (its start time noted) and the deadline task sleeps.
    ASSERT_TRUE(scripted->started.waitFor(hangGuard));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(std::chrono::seconds(30));
    lookup.join();

    ASSERT_TRUE(result);
    EXPECT_FALSE(result->entries);
    EXPECT_FALSE(result->wasCancelled);
    EXPECT_EQ(
        result->failure,
        (ScanProviderFailure{"Slow Source", "The update source did not respond within 30 seconds.",
                             true, false}));
    EXPECT_TRUE(log.contains(scanProviderLogCategory,
                             "Provider timed out; provider=Slow Source; deadlineSeconds=30."));

    release.resolve(true);
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    EXPECT_TRUE(
        log.contains(scanProviderLogCategory,
                     "Provider completed; provider=Slow Source; matchedBundleIdentifiers=1; "
                     "durationSeconds=30.000."));
}

TEST_F(CatalogProviderLookupTest, ShortDeadlinesRoundUpToWholeSeconds) {
    struct Case {
        std::uint64_t nanoseconds;
        std::string seconds;
    };
    const Case cases[] = {{200'000'000, "1"}, {1'500'000'000, "2"}, {30'000'000'000, "30"}};
    for (const auto& c : cases) {
        log.clear();
        settings.providerDeadlineNanoseconds = c.nanoseconds;
        const auto scripted = provider("Slow", answeringOnlyWhenStopped());
        std::optional<CatalogProviderLookupResult> result;
        std::jthread lookup([&] { result = lookUp(scripted); });
        ASSERT_TRUE(scripted->started.waitFor(hangGuard));
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(std::chrono::microseconds(c.nanoseconds / 1000));
        lookup.join();
        ASSERT_TRUE(result && result->failure);
        EXPECT_EQ(result->failure->errorDescription,
                  "The update source did not respond within " + c.seconds + " seconds.");
        EXPECT_TRUE(log.contains(scanProviderLogCategory, "deadlineSeconds=" + c.seconds + "."));
        // The cooperative provider stops once the result is decided; its failure is only logged.
        ASSERT_TRUE(LateChildren::drain(hangGuard));
        EXPECT_TRUE(log.contains(scanProviderLogCategory, "Provider failed; provider=Slow;"));
    }
}

TEST_F(CatalogProviderLookupTest, RegisteringAfterCancelAllNeverStartsTheProvider) {
    controller.cancelAll();
    const auto scripted = provider("Feeds", answering({}));
    const auto result = lookUp(scripted);
    EXPECT_TRUE(result.wasCancelled);
    EXPECT_FALSE(result.failure);
    EXPECT_FALSE(result.entries);
    ASSERT_TRUE(LateChildren::drain(hangGuard));
    EXPECT_EQ(scripted->calls, 0);
    EXPECT_EQ(providerLog(), (std::vector<std::string>{"Provider cancelled; provider=Feeds."}));
}

TEST_F(CatalogProviderLookupTest, TheProviderSeesTheCallersTaskContext) {
    TaskContext context;
    context.setValue<std::string>("scan.session", "session-7");
    const TaskContextScope scope(context);
    std::string seen;
    const auto scripted = provider("Feeds", [&seen](const auto&, const auto&) {
        if (const auto* value = TaskContext::current().value<std::string>("scan.session")) {
            seen = *value;
        }
        return CatalogLookupOutcome{};
    });
    const auto result = lookUp(scripted);
    EXPECT_TRUE(result.entries);
    EXPECT_EQ(seen, "session-7");
}

TEST_F(CatalogProviderLookupTest, RunReportsEachResultInCompletionOrderToTheCoordinator) {
    ManualMainExecutor main;
    EXPECT_TRUE(lookUpCatalogProviders({}, {}, CatalogMetadataRefreshPolicy::useCache, settings,
                                       controller, nullptr)
                    .empty());

    OneShot<bool> releaseFirst;
    const auto first = provider("First", answeringAfter(releaseFirst, {}));
    const auto second = provider("Second", [](const auto&, const auto&) -> CatalogLookupOutcome {
        throw URLError(URLError::Code::timedOut);
    });
    const auto descriptors = makeCatalogProviderLookupDescriptors({first, second});
    CatalogProviderProgressCoordinator coordinator({{0, "First"}, {1, "Second"}}, 0, 30, {}, main);
    std::vector<CatalogProviderLookupResult> results;
    std::jthread run([&] {
        results = lookUpCatalogProviders(descriptors, {}, CatalogMetadataRefreshPolicy::useCache,
                                         settings, controller, &coordinator);
    });
    // The second provider answers while the first still waits.
    ASSERT_TRUE(second->started.waitFor(hangGuard));
    ASSERT_TRUE(first->started.waitFor(hangGuard));
    for (int spin = 0; spin < 1000 && coordinator.completedProviderCount() < 1; ++spin) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(coordinator.completedProviderCount(), 1);
    releaseFirst.resolve(true);
    run.join();

    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].displayName, "Second");
    EXPECT_TRUE(results[0].failure && results[0].failure->isNetworkTransportError);
    EXPECT_EQ(results[1].displayName, "First");
    EXPECT_TRUE(results[1].entries);
    EXPECT_EQ(coordinator.completedProviderCount(), 2);
}

TEST_F(CatalogProviderLookupTest, CancellingTheRunCancelsPendingLookupsAndStopsReporting) {
    ManualMainExecutor main;
    const auto first = provider("First", answeringOnlyWhenStopped());
    const auto second = provider("Second", answeringOnlyWhenStopped());
    const auto descriptors = makeCatalogProviderLookupDescriptors({first, second});
    CatalogProviderProgressCoordinator coordinator({{0, "First"}, {1, "Second"}}, 0, 30, {}, main);
    std::stop_source scan;
    std::vector<CatalogProviderLookupResult> results;
    std::jthread run([&] {
        results = lookUpCatalogProviders(descriptors, {}, CatalogMetadataRefreshPolicy::useCache,
                                         settings, controller, &coordinator, scan.get_token());
    });
    ASSERT_TRUE(first->started.waitFor(hangGuard));
    ASSERT_TRUE(second->started.waitFor(hangGuard));
    // What the scan's cancellation handler does.
    scan.request_stop();
    controller.cancelAll();
    run.join();

    ASSERT_EQ(results.size(), 2U);
    for (const auto& result : results) {
        EXPECT_TRUE(result.wasCancelled) << result.displayName;
        EXPECT_FALSE(result.failure) << result.displayName;
    }
    EXPECT_EQ(coordinator.completedProviderCount(), 0);
    const auto lines = providerLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Provider cancelled; provider=First."), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Provider cancelled; provider=Second."), 1);
}

TEST(CatalogProviderLookupResults, SortAndGroupByProviderIdentifier) {
    const auto make = [](std::string name, std::string type) {
        return std::make_shared<ScriptedCatalogProvider>(name, answering({}), type);
    };
    const auto descriptors = makeCatalogProviderLookupDescriptors(
        {make("A", "SharedProvider"), make("B", "OtherProvider"), make("A", "SharedProvider")});
    std::vector<CatalogProviderLookupResult> results = {
        CatalogProviderLookupResult::cancelled(descriptors[1]),
        CatalogProviderLookupResult::timedOut(descriptors[2], 30),
        CatalogProviderLookupResult::completed(descriptors[0], {}),
    };
    const auto groups = groupedByProviderIdentifier(results, descriptors);
    ASSERT_EQ(groups.size(), 2U);
    const auto& shared = groups.at("Veltrane.SharedProvider:A");
    ASSERT_EQ(shared.size(), 2U);
    EXPECT_EQ(shared[0].id, 2);
    EXPECT_EQ(shared[1].id, 0);
    EXPECT_EQ(groups.at("Veltrane.OtherProvider:B").size(), 1U);

    sortByProviderPosition(results);
    EXPECT_EQ(results[0].id, 0);
    EXPECT_EQ(results[1].id, 1);
    EXPECT_EQ(results[2].id, 2);

    auto stray = CatalogProviderLookupResult::cancelled(descriptors[0]);
    stray.id = 3;
    EXPECT_THROW((void)groupedByProviderIdentifier({stray}, descriptors), std::out_of_range);
}

} // namespace
} // namespace veltrane
