#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Support/OneShot.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using Evidence = LateMacOSSystemUpdateEvidence;

constexpr auto hangGuard = std::chrono::seconds(30);

// ---- macOS rows ----

AppInventoryItem systemRow(std::string id, std::string name, std::optional<std::string> version,
                           std::optional<std::string> build = std::nullopt,
                           std::optional<Date> checkedAt = std::nullopt) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.id = std::move(id);
        item.name = std::move(name);
        item.latestVersion = std::move(version);
        item.latestBuild = std::move(build);
        item.updateCheckedAt = checkedAt;
    });
}

std::vector<std::string> names(const std::vector<AppInventoryItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.name);
    }
    return result;
}

const Date earlier = Date(std::chrono::seconds(1'700'000'000));
const Date later = Date(std::chrono::seconds(1'700'000'600));

TEST(LateMacOSEvidenceTest, PreferredItemOfEvidenceAndShownRow) {
    const struct {
        const char* label;
        AppInventoryItem evidence;
        AppInventoryItem shown;
        const char* expected;
    } cases[] = {
        {"newer version", systemRow("m", "evidence", "15.2"), systemRow("m", "shown", "15.1"),
         "evidence"},
        {"older version", systemRow("m", "evidence", "15.1"), systemRow("m", "shown", "15.2"),
         "shown"},
        {"absent version counts as empty", systemRow("m", "evidence", std::nullopt),
         systemRow("m", "shown", "15.0"), "shown"},
        {"newer build", systemRow("m", "evidence", "15.1", "24B83"),
         systemRow("m", "shown", "15.1", "24B82"), "evidence"},
        {"older build", systemRow("m", "evidence", "15.1", "24B81"),
         systemRow("m", "shown", "15.1", "24B82"), "shown"},
        {"tie without dates", systemRow("m", "evidence", "15.1", "24B82"),
         systemRow("m", "shown", "15.1", "24B82"), "evidence"},
        {"tie, shown checked later", systemRow("m", "evidence", "15.1", std::nullopt, earlier),
         systemRow("m", "shown", "15.1", std::nullopt, later), "shown"},
        {"tie, evidence checked later", systemRow("m", "evidence", "15.1", std::nullopt, later),
         systemRow("m", "shown", "15.1", std::nullopt, earlier), "evidence"},
        {"tie, same dates", systemRow("m", "evidence", "15.1", std::nullopt, later),
         systemRow("m", "shown", "15.1", std::nullopt, later), "evidence"},
        {"tie, only shown dated", systemRow("m", "evidence", "15.1"),
         systemRow("m", "shown", "15.1", std::nullopt, earlier), "shown"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const auto result = applyLateMacOSSystemUpdateEvidence(
            Evidence::updates({testCase.evidence}), {testCase.shown});
        EXPECT_EQ(names(result), std::vector<std::string>{testCase.expected});
    }
}

TEST(LateMacOSEvidenceTest, EachEvidenceCaseReplacesTheSystemRowsAsItSays) {
    const std::vector<AppInventoryItem> current = {
        systemRow("macos", "shown macOS", "15.2"),
        systemRow("clt", "shown tools", "16.1"),
    };
    const std::vector<AppInventoryItem> evidenceItems = {
        systemRow("macos", "older macOS", "15.1"), // the shown row is newer and stays
        systemRow("safari", "new Safari", "18.2"),
    };

    EXPECT_EQ(names(applyLateMacOSSystemUpdateEvidence(Evidence::updates(evidenceItems), current)),
              (std::vector<std::string>{"shown macOS", "new Safari"}));
    // Partial evidence keeps the rows it did not mention, after its own.
    EXPECT_EQ(
        names(applyLateMacOSSystemUpdateEvidence(Evidence::partialUpdates(evidenceItems), current)),
        (std::vector<std::string>{"shown macOS", "new Safari", "shown tools"}));
    EXPECT_EQ(applyLateMacOSSystemUpdateEvidence(Evidence::notChecked(), current), current);
    EXPECT_EQ(applyLateMacOSSystemUpdateEvidence(Evidence::unavailable(), current), current);
    EXPECT_TRUE(applyLateMacOSSystemUpdateEvidence(Evidence::noUpdate(), current).empty());
}

// ---- Coordinator ----

LateUpdateEvidenceReconciliation reconciliationNamed(const std::string& name) {
    LateUpdateEvidenceReconciliation result;
    result.providerFailures.push_back({name, "", false, false});
    return result;
}

// What apply received, in order; thread-safe.
class AppliedResults {
public:
    LateUpdateEvidenceReconciliationCoordinator::Apply recorder(OneShot<bool>* done = nullptr) {
        return [this, done](LateUpdateEvidenceReconciliation result, std::stop_token) {
            {
                std::lock_guard lock(mutex_);
                names_.push_back(result.providerFailures.at(0).providerName);
            }
            if (done) {
                done->resolve(true);
            }
        };
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

TEST(LateEvidenceCoordinatorTest, ANewScheduleCancelsTheRunningStepAndDropsItsResult) {
    AppliedResults applied;
    OneShot<bool> firstCancelled;
    OneShot<bool> releaseFirst;
    OneShot<bool> secondApplied;
    {
        LateUpdateEvidenceReconciliationCoordinator coordinator;
        coordinator.schedule(
            [&](std::stop_token stop) {
                std::stop_callback onStop(stop, [&] { firstCancelled.resolve(true); });
                (void)releaseFirst.waitFor(hangGuard);
                // A step that ignores its cancellation still delivers nothing.
                return std::optional(reconciliationNamed("first"));
            },
            applied.recorder());
        EXPECT_EQ(coordinator.generation(), 1u);
        coordinator.schedule(
            [](std::stop_token) { return std::optional(reconciliationNamed("second")); },
            applied.recorder(&secondApplied));
        EXPECT_EQ(coordinator.generation(), 2u);
        ASSERT_TRUE(firstCancelled.waitFor(hangGuard));
        releaseFirst.resolve(true);
        ASSERT_TRUE(secondApplied.waitFor(hangGuard));
        ASSERT_TRUE(coordinator.waitForRunningSteps(0, hangGuard));
        // The newest step cleared itself once applied.
        EXPECT_FALSE(coordinator.hasTask());
    }
    EXPECT_EQ(applied.names(), std::vector<std::string>{"second"});
}

TEST(LateEvidenceCoordinatorTest, CancelCurrentDuringApplyLetsApplyFinishAndKeepsTheNewerTask) {
    OneShot<bool> applying;
    OneShot<bool> releaseApply;
    OneShot<bool> applyFinished;
    OneShot<bool> releaseThird;
    LateUpdateEvidenceReconciliationCoordinator coordinator;
    coordinator.schedule(
        [](std::stop_token) { return std::optional(reconciliationNamed("first")); },
        [&](LateUpdateEvidenceReconciliation, std::stop_token) {
            applying.resolve(true);
            (void)releaseApply.waitFor(hangGuard);
            applyFinished.resolve(true);
        });
    ASSERT_TRUE(applying.waitFor(hangGuard));
    coordinator.cancelCurrent();
    EXPECT_FALSE(coordinator.hasTask());
    // A newer step is running while the first one finishes its apply.
    coordinator.schedule(
        [&](std::stop_token) {
            (void)releaseThird.waitFor(hangGuard);
            return std::optional<LateUpdateEvidenceReconciliation>();
        },
        {});
    releaseApply.resolve(true);
    ASSERT_TRUE(applyFinished.waitFor(hangGuard));
    ASSERT_TRUE(coordinator.waitForRunningSteps(1, hangGuard));
    EXPECT_TRUE(coordinator.hasTask()); // the first step left the newer one in place
    releaseThird.resolve(true);
    ASSERT_TRUE(coordinator.waitForRunningSteps(0, hangGuard));
    // A step without a result stays the current task until the next request.
    EXPECT_TRUE(coordinator.hasTask());
    coordinator.cancelCurrent();
    EXPECT_FALSE(coordinator.hasTask());
}

TEST(LateEvidenceCoordinatorTest, StepsRunWithoutTheCallersContextAndFailuresAreReported) {
    std::vector<std::string> reported;
    OneShot<bool> ranWithoutScan;
    {
        LateUpdateEvidenceReconciliationCoordinator coordinator(
            [&](std::exception_ptr error) { reported.push_back(describeException(error)); });
        TaskContext context;
        context.scanID = "scan-1";
        TaskContextScope scope(context);
        coordinator.schedule(
            [&](std::stop_token stop) -> std::optional<LateUpdateEvidenceReconciliation> {
                ranWithoutScan.resolve(!TaskContext::current().scanID &&
                                       TaskContext::current().stopToken == stop);
                throw std::runtime_error("feed unreadable");
            },
            [](LateUpdateEvidenceReconciliation, std::stop_token) {
                FAIL() << "nothing to apply";
            });
        ASSERT_TRUE(ranWithoutScan.waitFor(hangGuard));
        EXPECT_TRUE(*ranWithoutScan.tryValue());
    }
    EXPECT_EQ(reported, std::vector<std::string>{"feed unreadable"});
}

TEST(LateEvidenceCoordinatorTest, DestroyingTheCoordinatorCancelsAndDropsTheRunningStep) {
    AppliedResults applied;
    OneShot<bool> started;
    {
        LateUpdateEvidenceReconciliationCoordinator coordinator;
        coordinator.schedule(
            [&](std::stop_token stop) {
                started.resolve(true);
                OneShot<bool> never;
                (void)never.waitFor(hangGuard, systemClock(), stop);
                return std::optional(reconciliationNamed("late"));
            },
            applied.recorder());
        ASSERT_TRUE(started.waitFor(hangGuard));
    }
    EXPECT_TRUE(applied.names().empty());
}

} // namespace
} // namespace veltrane
