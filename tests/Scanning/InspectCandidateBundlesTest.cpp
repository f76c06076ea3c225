#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ApplicationInspection.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using Reason = ApplicationInspectionRejectionReason;
using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::vector<URL> candidateURLs(int count) {
    std::vector<URL> urls;
    for (int index = 0; index < count; ++index) {
        urls.push_back(URL::fileURL("/Apps/App" + std::to_string(index) + ".app", true));
    }
    return urls;
}

ApplicationInspectionResult acceptedAt(const URL& url, std::string version = "1.0") {
    return ApplicationInspectionResult::accepted(testing::makeTestItem([&](AppInventoryItem& item) {
        item.path = url.path();
        item.id = url.path();
        item.version = version;
    }));
}

TEST(InspectCandidateBundles, ReportsProgressEveryTenthResult) {
    Reports reports;
    const auto batch = inspectCandidateBundles(
        candidateURLs(25), [](const URL& url) { return acceptedAt(url); },
        [&](std::int64_t processed, std::int64_t total) { reports.emplace_back(processed, total); },
        {});
    EXPECT_EQ(batch.itemsByPath.size(), 25U);
    EXPECT_EQ(batch.processedCount, 25);
    EXPECT_EQ(reports, (Reports{{10, 25}, {20, 25}}));
}

TEST(InspectCandidateBundles, KeepsAtMostEightInFlightAndReachesEight) {
    std::atomic<int> inFlight{0};
    std::atomic<int> highest{0};
    std::atomic<int> calls{0};
    std::latch firstEight(8);
    const auto batch = inspectCandidateBundles(
        candidateURLs(20),
        [&](const URL& url) {
            const int now = ++inFlight;
            int seen = highest.load();
            while (now > seen && !highest.compare_exchange_weak(seen, now)) {
            }
            if (calls++ < 8) {
                firstEight.arrive_and_wait(); // only returns once eight run at once
            }
            --inFlight;
            return acceptedAt(url);
        },
        {}, {});
    EXPECT_EQ(highest.load(), 8);
    EXPECT_EQ(batch.processedCount, 20);
}

TEST(InspectCandidateBundles, CountsRejectionsAndEveryReplacedPath) {
    const URL shared = URL::fileURL("/Apps/Shared.app", true);
    testing::LogCapture log;
    const auto batch = inspectCandidateBundles(
        candidateURLs(6),
        [&](const URL& url) {
            const auto name = url.lastPathComponent();
            if (name == "App0.app" || name == "App1.app") {
                return acceptedAt(shared, name == "App0.app" ? "1.0" : "2.0");
            }
            if (name == "App2.app") {
                return ApplicationInspectionResult::rejected(Reason::invalidBundle);
            }
            if (name == "App3.app" || name == "App4.app") {
                return ApplicationInspectionResult::rejected(Reason::excludedComponent);
            }
            throw std::runtime_error("unreadable");
        },
        {}, {}, &log);
    ASSERT_EQ(batch.itemsByPath.size(), 1U);
    EXPECT_EQ(batch.duplicatePathCount, 1);
    // The failed inspection is logged, not counted.
    EXPECT_EQ(batch.processedCount, 5);
    EXPECT_EQ(batch.rejectionCounts,
              (std::map<Reason, std::int64_t>{{Reason::invalidBundle, 1},
                                              {Reason::excludedComponent, 2}}));
    EXPECT_TRUE(log.contains("scan-inspection", "Application inspection failed; error="));
}

TEST(InspectCandidateBundles, StopDropsTheTakenResultAndStartsNothingMore) {
    std::stop_source stop;
    std::atomic<int> calls{0};
    const auto batch = inspectCandidateBundles(
        candidateURLs(30),
        [&](const URL& url) {
            if (calls++ == 0) {
                stop.request_stop();
            } else {
                while (!stop.stop_requested()) {
                    std::this_thread::yield();
                }
            }
            return acceptedAt(url);
        },
        {}, stop.get_token());
    EXPECT_EQ(batch.processedCount, 0);
    EXPECT_TRUE(batch.itemsByPath.empty());
    EXPECT_LE(calls.load(), 8);
}

} // namespace
} // namespace veltrane
