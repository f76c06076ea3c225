#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ScanProgressTasks.h"
#include "Veltrane/Support/JobFailure.h"
#include "Veltrane/Updates/MacOSSoftwareUpdate.h"

namespace veltrane {

// What a late macOS check says about the system rows of the inventory. `items` is filled for
// `updates` and `partialUpdates` only.
struct LateMacOSSystemUpdateEvidence {
    enum class Kind { updates, partialUpdates, notChecked, unavailable, noUpdate };

    Kind kind = Kind::notChecked;
    std::vector<AppInventoryItem> items;

    bool operator==(const LateMacOSSystemUpdateEvidence&) const = default;

    [[nodiscard]] static LateMacOSSystemUpdateEvidence updates(std::vector<AppInventoryItem> items);
    [[nodiscard]] static LateMacOSSystemUpdateEvidence
    partialUpdates(std::vector<AppInventoryItem> items);
    [[nodiscard]] static LateMacOSSystemUpdateEvidence notChecked();
    [[nodiscard]] static LateMacOSSystemUpdateEvidence unavailable();
    [[nodiscard]] static LateMacOSSystemUpdateEvidence noUpdate();
};

// The result of one late evidence step, merged into the published inventory afterwards.
struct LateUpdateEvidenceReconciliation {
    std::vector<AppInventoryItem> baselineApplications;
    std::map<std::string, std::vector<CatalogEntry>> catalogEntriesByBundleIdentifier;
    LateMacOSSystemUpdateEvidence macOSSystemUpdateEvidence;
    std::vector<ScanProviderFailure> providerFailures;
    std::optional<MacOSSoftwareUpdateCheckResult> commandLineToolsCheckResult;
    // Bundle identifier -> provider identifier -> failure text.
    std::map<std::string, std::map<std::string, std::string>> lookupFailuresByBundleAndProvider;

    bool operator==(const LateUpdateEvidenceReconciliation&) const = default;
};

// Runs the late evidence steps of a scan one at a time, for the newest request only. Each
// schedule and each cancelCurrent starts a new generation and cancels the running step; a step
// delivers its result to `apply` only while its generation is still the newest. Steps run on
// their own threads without the caller's task context (only their own stop token is installed).
// Thread-safe. The destructor cancels the running steps and waits for them to end, dropping their
// results; it must not run on a step's own thread.
class LateUpdateEvidenceReconciliationCoordinator {
public:
    // Produces the step's result, or nothing; it should return soon once `stop` is requested.
    using Compute =
        std::function<std::optional<LateUpdateEvidenceReconciliation>(std::stop_token stop)>;
    // Receives the result of a step that is still the newest; runs on the step's thread, while the
    // coordinator accepts other calls.
    using Apply =
        std::function<void(LateUpdateEvidenceReconciliation result, std::stop_token stop)>;

    // Exceptions escaping `compute` or `apply` go to `failureHandler` (standard error when empty);
    // such a step ends without a result.
    explicit LateUpdateEvidenceReconciliationCoordinator(FailureHandler failureHandler = {});
    ~LateUpdateEvidenceReconciliationCoordinator();
    LateUpdateEvidenceReconciliationCoordinator(
        const LateUpdateEvidenceReconciliationCoordinator&) = delete;
    LateUpdateEvidenceReconciliationCoordinator&
    operator=(const LateUpdateEvidenceReconciliationCoordinator&) = delete;

    // Starts a new generation with a step that runs `compute` and hands its result to `apply`
    // (which may be empty), cancelling the step that ran before.
    void schedule(Compute compute, Apply apply);
    // Starts a new generation without a step: the running step is cancelled and its result dropped.
    void cancelCurrent();

    // The number of the newest request; wraps at the 64-bit limit.
    [[nodiscard]] std::uint64_t generation() const;
    // Whether a step is held as the current one. A step clears itself only when it finished as the
    // newest after reaching its apply stage; a step without a result stays held until the next
    // schedule or cancelCurrent.
    [[nodiscard]] bool hasTask() const;
    // Blocks until at most `count` steps are still running (superseded ones included).
    // `hangGuard` is real time and only keeps a stuck step from hanging the caller; returns false
    // when it ran out.
    bool waitForRunningSteps(std::size_t count, std::chrono::milliseconds hangGuard) const;

private:
    void runStep(std::uint64_t stepGeneration, const Compute& compute, const Apply& apply,
                 const std::stop_token& stop);

    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::optional<std::stop_source> task_;
    bool closing_ = false;
    FailureHandler failureHandler_;
    // Declared last: destroyed (joined) first, while the members above still exist.
    detail::ScanProgressTasks tasks_;
};

// The new system rows of the inventory after late macOS evidence: `updates` gives the preferred
// item of each evidence item only; `partialUpdates` those, followed by the current rows whose id
// none of them has; `notChecked` and `unavailable` keep `current`; `noUpdate` removes every row.
// Of an evidence item and the first current row with its id, the preferred item is the one with
// the newer latest version, then the newer latest build; on a tie the row when its check date is
// later, else the evidence item.
[[nodiscard]] std::vector<AppInventoryItem>
applyLateMacOSSystemUpdateEvidence(const LateMacOSSystemUpdateEvidence& evidence,
                                   const std::vector<AppInventoryItem>& current);

} // namespace veltrane
