#pragma once

#include <chrono>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/MainExecutor.h"

namespace veltrane {

// The MainExecutor of callers that have no main thread of their own (the headless background scan,
// tools, tests that need no pumping): a job runs at once on the thread that hands it over, which
// counts as the main thread.
//
// It serialises nothing: jobs handed over from two threads run at the same time on those threads,
// so what they touch must be safe for that, and a job posted from inside a job runs before the
// outer one goes on. invokeAndWait keeps the contract of every executor: a stop requested before
// the job starts skips it (false), and an exception the job throws reaches the caller. A job given
// to post or postAfter that throws goes to the failure handler.
class InlineMainExecutor final : public MainExecutor {
public:
    // Delayed jobs wait on `clock`, which must outlive the executor.
    explicit InlineMainExecutor(const Clock& clock = systemClock());

    // Runs `job` now, on the calling thread.
    void post(Job job) override;
    // Blocks the calling thread until `delay` has passed on the clock, then runs `job` on it.
    void postAfter(std::chrono::microseconds delay, Job job) override;
    // True on every thread.
    [[nodiscard]] bool isMainThread() const override { return true; }

private:
    const Clock& clock_;
};

} // namespace veltrane
