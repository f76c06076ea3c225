#pragma once

// What every step of a scan works with besides its inputs and the collaborators it asks: the
// clock, the main thread, the debug log and the deadlines of the scan phases.

#include <cstdint>
#include <memory>
#include <string_view>

#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/MainExecutor.h"
#include "Veltrane/Support/RunWithDeadline.h"

namespace veltrane {

// ---- Deadlines of the scan phases (they wait on the scan's clock) ----

inline constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000;
inline constexpr std::uint64_t localInspectionDeadlineNanoseconds = 120 * nanosecondsPerSecond;
inline constexpr std::uint64_t inventoryEnrichmentDeadlineNanoseconds = 150 * nanosecondsPerSecond;
inline constexpr std::uint64_t catalogProviderWaitingNoticeDelayNanoseconds =
    5 * nanosecondsPerSecond;
inline constexpr std::uint64_t catalogProviderWaitingNoticeRefreshNanoseconds =
    5 * nanosecondsPerSecond;
inline constexpr std::uint64_t catalogProviderDeadlineNanoseconds = 30 * nanosecondsPerSecond;

// The deadline of the local inspection.
struct LocalApplicationScanPolicy {
    std::uint64_t deadlineNanoseconds = localInspectionDeadlineNanoseconds;
};

// The deadline of the update-source enrichment.
struct InventoryEnrichmentScanPolicy {
    std::uint64_t deadlineNanoseconds = inventoryEnrichmentDeadlineNanoseconds;
};

// The waiting notice and the deadline of each catalog provider.
struct CatalogProviderScanPolicy {
    std::uint64_t waitingNoticeDelayNanoseconds = catalogProviderWaitingNoticeDelayNanoseconds;
    std::uint64_t waitingNoticeRefreshNanoseconds = catalogProviderWaitingNoticeRefreshNanoseconds;
    std::uint64_t providerDeadlineNanoseconds = catalogProviderDeadlineNanoseconds;
};

// ---- The context ----

// The scan's clock, main thread, debug log and phase deadlines, in the way ProcessCommand's
// collaborators are: one value every step reads, with a working default for each part. A value:
// copies share the main executor; the clock, a given main executor and the log must outlive every
// copy, including those kept by late steps and by tasks a deadline gave up on.
class ScanContext {
public:
    // The system clock, an inline main executor, no log, the standard deadlines.
    ScanContext();

    // Dates what the scan builds, times its steps and runs its deadlines.
    [[nodiscard]] const Clock& clock() const { return *clock_; }
    void setClock(const Clock& clock);

    // Where progress handlers and main-thread reads run; there is always one. Until the
    // application's main executor is given, an inline one runs them at once on the calling thread
    // (a headless scan), and a stop requested first skips them as the application's would.
    [[nodiscard]] MainExecutor& mainExecutor() const { return *mainExecutor_; }
    void setMainExecutor(MainExecutor& executor);
    // Whether the application's main executor was given. Reports that only make sense to a user
    // interface (the per-source progress of the catalog lookups) are left out without one.
    [[nodiscard]] bool hasMainThread() const { return inlineMainExecutor_ == nullptr; }

    // Every debug-log line of the scan goes here (the application gives its debug log). Null:
    // lines are dropped.
    LogSink* log = nullptr;

    LocalApplicationScanPolicy localInventoryScanPolicy;
    InventoryEnrichmentScanPolicy inventoryEnrichmentScanPolicy;
    CatalogProviderScanPolicy catalogProviderScanPolicy;

    // Writes one line to `log`, if any: info, warning and error keep their level.
    void record(VeltraneDebugLogLevel level, std::string_view category,
                std::string_view message) const;

    // A wait of `nanoseconds` on the clock, for racing a phase against its deadline.
    [[nodiscard]] DeadlineWait deadline(std::uint64_t nanoseconds) const;

private:
    const Clock* clock_;
    // The stand-in while no main executor is given; waits delayed jobs on `clock_`.
    std::shared_ptr<MainExecutor> inlineMainExecutor_;
    MainExecutor* mainExecutor_;
};

} // namespace veltrane
