#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/LocalApplicationScan.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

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

TEST(InspectCandidates, ReportsProgressEveryTenthInspection) {
    const auto candidates = candidateURLs(25);
    std::vector<ApplicationScanProgress> sent;
    LocalInspectionState state;
    inspectCandidates(
        candidates, [](const URL& url) { return acceptedAt(url); },
        [&](const ApplicationScanProgress& progress) { sent.push_back(progress); }, state, {});

    EXPECT_EQ(state.acceptedByPath.size(), 25U);
    EXPECT_EQ(state.inspectedCount, 25);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0], (ApplicationScanProgress{
                           ApplicationScanPhase::inspectingApplications, "Inspecting Applications",
                           "Inspected 10 of 25 application bundles.", "app.badge", 10, 25}));
    EXPECT_EQ(sent[1].detail, "Inspected 20 of 25 application bundles.");
}

TEST(InspectCandidates, KeepsAtMostEightInFlightAndReachesEight) {
    const auto candidates = candidateURLs(20);
    std::atomic<int> inFlight{0};
    std::atomic<int> highest{0};
    std::atomic<int> calls{0};
    std::latch firstEight(8);
    LocalInspectionState state;
    inspectCandidates(candidates,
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
                      {}, state, {});
    EXPECT_EQ(highest.load(), 8);
    EXPECT_EQ(state.inspectedCount, 20);
}

TEST(InspectCandidates, CountsRejectionsAndDifferingDuplicatePaths) {
    const auto candidates = candidateURLs(6);
    const URL shared = URL::fileURL("/Apps/Shared.app", true);
    LocalInspectionState state;
    inspectCandidates(candidates,
                      [&](const URL& url) {
                          const auto name = url.lastPathComponent();
                          if (name == "App0.app" || name == "App1.app") {
                              return acceptedAt(shared); // equal items: no duplicate counted
                          }
                          if (name == "App2.app") {
                              return ApplicationInspectionResult::rejected(
                                  ApplicationInspectionRejectionReason::invalidBundle);
                          }
                          if (name == "App3.app" || name == "App4.app") {
                              return ApplicationInspectionResult::rejected(
                                  ApplicationInspectionRejectionReason::excludedComponent);
                          }
                          throw std::runtime_error("unreadable"); // counts only as inspected
                      },
                      {}, state, {});
    EXPECT_EQ(state.acceptedByPath.size(), 1U);
    EXPECT_EQ(state.duplicatePathCount, 0);
    EXPECT_EQ(state.inspectedCount, 6);
    EXPECT_EQ(state.rejectionCounts[ApplicationInspectionRejectionReason::invalidBundle], 1);
    EXPECT_EQ(state.rejectionCounts[ApplicationInspectionRejectionReason::excludedComponent], 2);

    LocalInspectionState differing;
    inspectCandidates(candidateURLs(2),
                      [&](const URL& url) {
                          return acceptedAt(shared,
                                            url.lastPathComponent() == "App0.app" ? "1.0" : "2.0");
                      },
                      {}, differing, {});
    EXPECT_EQ(differing.acceptedByPath.size(), 1U);
    EXPECT_EQ(differing.duplicatePathCount, 1);
}

TEST(InspectCandidates, StopDropsTheTakenResultAndStartsNothingMore) {
    const auto candidates = candidateURLs(30);
    std::stop_source stop;
    std::atomic<int> calls{0};
    LocalInspectionState state;
    inspectCandidates(
        candidates,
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
        {}, state, stop.get_token());
    EXPECT_EQ(state.inspectedCount, 0);
    EXPECT_TRUE(state.acceptedByPath.empty());
    EXPECT_LE(calls.load(), 8);
}

TEST(LocalScanTexts, RootLineNamesFirstErrorOnlyWhenThereIsOne) {
    ApplicationScanRootEnumerationResult result;
    result.root = {"root-2", ApplicationScanRootKind::additional, "user",
                   URL::fileURL("/home/u/Apps", true)};
    result.candidateURLs = candidateURLs(3);
    EXPECT_EQ(rootEnumerationLogMessage(result),
              "Root enumeration completed; rootID=root-2; kind=additional; location=user; "
              "candidates=3; errors=0.");
    result.errorDescriptions = {"domain=NSPOSIXErrorDomain code=13",
                                "domain=NSPOSIXErrorDomain code=2"};
    EXPECT_EQ(rootEnumerationLogMessage(result),
              "Root enumeration completed; rootID=root-2; kind=additional; location=user; "
              "candidates=3; errors=2; firstError=domain=NSPOSIXErrorDomain code=13.");
}

TEST(LocalScanTexts, SummarySortsReasonsByRawText) {
    using Reason = ApplicationInspectionRejectionReason;
    EXPECT_EQ(rejectionReasonsSummary({}), "none");
    EXPECT_EQ(rejectionReasonsSummary({{Reason::invalidBundle, 2}, {Reason::excludedComponent, 1}}),
              "excluded_component=1,invalid_bundle=2");
    EXPECT_EQ(inspectionSummaryLogMessage({0, 0, 0, 0, 0, 0, "none"}),
              "Application inspection completed; roots=0; candidates=0; accepted=0; rejected=0; "
              "duplicatePaths=0; duplicateCandidates=0; rejectionReasons=none.");
}

} // namespace
} // namespace veltrane
