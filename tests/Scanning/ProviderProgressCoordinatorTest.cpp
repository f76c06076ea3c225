#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ProviderProgressCoordinator.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {
namespace {

using Phase = ApplicationScanPhase;

constexpr std::uint64_t fiveSeconds = 5'000'000'000;

TEST(ApplicationScanProgressTest, PhasesHaveTheirRawTexts) {
    for (const auto phase : {Phase::preparing, Phase::inspectingApplications, Phase::loadingCatalog,
                             Phase::comparingVersions}) {
        EXPECT_EQ(enumFromRawValue<Phase>(toRawValue(phase)), phase);
    }
    EXPECT_EQ(toRawValue(Phase::inspectingApplications), "inspectingApplications");
    EXPECT_EQ(enumFromRawValue<Phase>(std::string_view("LoadingCatalog")), std::nullopt);
}

TEST(ProviderProgressTextsTest, DeadlineSecondsRoundUpToAtLeastOne) {
    const std::pair<std::uint64_t, std::int64_t> cases[] = {
        {0, 1}, {1, 1}, {1'000'000'000, 1}, {1'000'000'001, 2}, {30'000'000'000, 30}};
    for (const auto& [nanoseconds, seconds] : cases) {
        EXPECT_EQ(catalogProviderDeadlineSeconds(nanoseconds), seconds) << nanoseconds;
    }
}

TEST(ProviderProgressTextsTest, WaitingSourceListText) {
    EXPECT_EQ(waitingSourceListText({}), "update sources");
    EXPECT_EQ(waitingSourceListText({"A"}), "A");
    EXPECT_EQ(waitingSourceListText({"A", "B"}), "A and B");
    EXPECT_EQ(waitingSourceListText({"A", "B", "C"}), "A, B, and 1 more");
    EXPECT_EQ(waitingSourceListText({"A", "B", "C", "D", "E"}), "A, B, and 3 more");
}

ApplicationScanProgress checking(const std::string& name, std::int64_t completed,
                                 std::int64_t total) {
    return {Phase::loadingCatalog,
            "Checking " + name,
            std::to_string(completed) + " of " + std::to_string(total) +
                " source checks completed.",
            "network",
            completed,
            total};
}

ApplicationScanProgress waiting(const std::string& list, const std::string& after,
                                std::int64_t completed, std::int64_t total) {
    return {Phase::loadingCatalog,
            "Waiting for Update Sources",
            "Waiting for " + list +
                ". A firewall or unavailable service may be delaying the scan. Slow sources will "
                "be skipped after " +
                after + ".",
            "network",
            completed,
            total};
}

// Deliveries may coalesce: what arrives is the expected values in order with some left out,
// always ending with the newest.
void expectCoalescedSequence(const std::vector<ApplicationScanProgress>& delivered,
                             const std::vector<ApplicationScanProgress>& expected) {
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back(), expected.back());
    auto next = expected.begin();
    for (const auto& value : delivered) {
        next = std::find(next, expected.end(), value);
        ASSERT_NE(next, expected.end()) << "unexpected or out-of-order value: " << value.title;
        ++next;
    }
}

// The main thread (the test's), the handler's deliveries and a way to pump them.
struct Harness {
    ManualMainExecutor main;
    std::vector<ApplicationScanProgress> delivered;

    ApplicationScanProgressHandler handler() {
        return [this](const ApplicationScanProgress& progress) {
            EXPECT_TRUE(main.isMainThread());
            delivered.push_back(progress);
        };
    }
    void pumpUntil(const std::function<bool()>& done) { ASSERT_TRUE(main.runUntil(done)); }
    void pumpUntilDelivered(const ApplicationScanProgress& value) {
        pumpUntil([&] { return !delivered.empty() && delivered.back() == value; });
    }
};

std::vector<CatalogProviderProgressDescriptor> descriptors(const std::vector<std::string>& names) {
    std::vector<CatalogProviderProgressDescriptor> result;
    for (std::size_t index = 0; index < names.size(); ++index) {
        result.push_back({static_cast<std::int64_t>(index), names[index]});
    }
    return result;
}

TEST(ProviderProgressCoordinatorTest, EachResultPublishesTheSourceThatFinished) {
    Harness harness;
    {
        CatalogProviderProgressCoordinator coordinator(
            descriptors({"Sparkle", "GitHub", "Homebrew"}), 12, 30, harness.handler(),
            harness.main);
        coordinator.record(2);
        coordinator.record(0);
        coordinator.record(0); // counted once
        coordinator.record(7); // never pending
        coordinator.record(1);
        EXPECT_EQ(coordinator.completedProviderCount(), 3);
        harness.pumpUntilDelivered(checking("GitHub", 3, 3));
        expectCoalescedSequence(
            harness.delivered,
            {checking("Homebrew", 1, 3), checking("Sparkle", 2, 3), checking("GitHub", 3, 3)});
        coordinator.finish();
    }
    EXPECT_EQ(harness.main.runPending(), 0u);
}

TEST(ProviderProgressCoordinatorTest, TheWaitingNoticeNamesPendingSourcesUntilTheLastFinishes) {
    Harness harness;
    TestClock clock;
    const WaitingNoticeSleep sleep = [&clock](std::uint64_t nanoseconds,
                                              const std::stop_token& stop) {
        if (!clock.sleep(std::chrono::microseconds(nanoseconds / 1000), stop)) {
            throw CancellationError();
        }
    };
    CatalogProviderProgressCoordinator coordinator(
        descriptors({"Sparkle", "GitHub", "GitHub", "Homebrew"}), 3, 30, harness.handler(),
        harness.main);
    std::jthread notice([&](std::stop_token stop) {
        runCatalogProviderWaitingNotice(coordinator, fiveSeconds, fiveSeconds, sleep, stop);
    });

    coordinator.record(0);
    harness.pumpUntilDelivered(checking("Sparkle", 1, 4));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(std::chrono::seconds(5));
    // Two pending sources share a name and appear once.
    harness.pumpUntilDelivered(waiting("GitHub and Homebrew", "30 seconds", 1, 4));
    EXPECT_TRUE(coordinator.isWaitingNoticeVisible());

    // Once visible, a finished source refreshes the notice instead of naming itself.
    coordinator.record(3);
    harness.pumpUntilDelivered(waiting("GitHub", "30 seconds", 2, 4));
    // The periodic refresh repeats it.
    ASSERT_TRUE(clock.waitForSleepers(1));
    const auto before = harness.delivered.size();
    clock.advance(std::chrono::seconds(5));
    harness.pumpUntil([&] { return harness.delivered.size() > before; });
    EXPECT_EQ(harness.delivered.back(), waiting("GitHub", "30 seconds", 2, 4));

    coordinator.record(1);
    harness.pumpUntilDelivered(waiting("GitHub", "30 seconds", 3, 4));
    notice.request_stop();
    notice.join();

    const auto deliveredBeforeLast = harness.delivered.size();
    coordinator.record(2); // the last source publishes nothing
    coordinator.finish();
    harness.main.runPending();
    EXPECT_EQ(harness.delivered.size(), deliveredBeforeLast);
    EXPECT_EQ(coordinator.completedProviderCount(), 4);
}

TEST(ProviderProgressCoordinatorTest, AOneSecondDeadlineGivesTheSingularNotice) {
    Harness harness;
    CatalogProviderProgressCoordinator coordinator(descriptors({"A", "B", "C", "D", "E"}), 1, 1,
                                                   harness.handler(), harness.main);
    coordinator.revealWaitingNotice({});
    harness.pumpUntilDelivered(waiting("A, B, and 3 more", "1 second", 0, 5));
    coordinator.finish();
}

TEST(ProviderProgressCoordinatorTest, NothingIsPublishedWithoutHandlerOrWhenCancelled) {
    Harness harness;
    {
        CatalogProviderProgressCoordinator coordinator(descriptors({"A", "B"}), 1, 30, {},
                                                       harness.main);
        coordinator.record(0);
        coordinator.revealWaitingNotice({});
        EXPECT_FALSE(coordinator.hasPublishingTask());
        EXPECT_EQ(coordinator.completedProviderCount(), 1);
    }
    {
        CatalogProviderProgressCoordinator coordinator(descriptors({"A", "B"}), 1, 30,
                                                       harness.handler(), harness.main);
        std::stop_source cancelled;
        cancelled.request_stop();
        coordinator.record(0, cancelled.get_token()); // counted, not published
        EXPECT_EQ(coordinator.completedProviderCount(), 1);
        EXPECT_FALSE(coordinator.hasPublishingTask());
        coordinator.finish();
        coordinator.record(1); // inactive: counted, not published
        EXPECT_EQ(coordinator.completedProviderCount(), 2);
        EXPECT_FALSE(coordinator.hasPublishingTask());
    }
    EXPECT_EQ(harness.main.runPending(), 0u);
    EXPECT_TRUE(harness.delivered.empty());
}

TEST(ProviderProgressCoordinatorTest, FinishWhileTheHandlerRunsLetsItCompleteAndStopsDelivery) {
    ManualMainExecutor main;
    std::vector<ApplicationScanProgress> delivered;
    CatalogProviderProgressCoordinator* target = nullptr;
    {
        CatalogProviderProgressCoordinator coordinator(
            descriptors({"A", "B"}), 1, 30,
            [&](const ApplicationScanProgress& progress) {
                // A result arrives and the driver finishes while this call is in flight.
                target->record(1);
                target->finish();
                delivered.push_back(progress);
            },
            main);
        target = &coordinator;
        coordinator.record(0);
        ASSERT_TRUE(main.runUntil([&] { return !delivered.empty(); }));
        EXPECT_FALSE(coordinator.isActive());
    }
    EXPECT_EQ(main.runPending(), 0u);
    EXPECT_EQ(delivered, std::vector<ApplicationScanProgress>{checking("A", 1, 2)});
}

} // namespace
} // namespace veltrane
