#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/MainExecutor.h"

namespace veltrane {

// A MainExecutor that runs jobs only when its owner pumps it, on virtual time. Tests and the
// headless background scan use it.
//
// The thread that constructs it is the main thread, until another thread calls
// becomeMainThread(). Pumping (runPending, advance, runUntil) must happen on the main thread;
// calling it elsewhere throws std::logic_error. Delayed jobs follow the TestClock's monotonic
// time, never real time: they run once the clock reaches their due time, in due-time order, jobs
// due at the same time in posting order.
//
// Jobs still queued when the executor is destroyed are discarded without running; an
// invokeAndWait waiting for one of them returns false. Nothing may post after destruction.
class ManualMainExecutor final : public MainExecutor {
public:
    // Delayed jobs follow a clock owned by the executor.
    ManualMainExecutor();
    // Delayed jobs follow `clock`, which must outlive the executor. Code that sleeps on the same
    // clock wakes as the executor advances it.
    explicit ManualMainExecutor(TestClock& clock);
    ~ManualMainExecutor() override;

    void post(Job job) override;
    void postAfter(std::chrono::microseconds delay, Job job) override;
    [[nodiscard]] bool isMainThread() const override;

    // Makes the calling thread the main thread.
    void becomeMainThread();

    // Runs queued jobs, including those posted while running and delayed jobs that are due, until
    // none is left. Returns how many ran.
    std::size_t runPending();
    // Moves the clock forward by `duration`, stopping at each delayed job's due time on the way to
    // run it (and whatever it posts) at that time. Returns how many jobs ran.
    std::size_t advance(std::chrono::microseconds duration);
    // Pumps jobs until `done()` holds, blocking between jobs (no busy waiting). `done` is checked
    // on the main thread after each batch of jobs. Workers that change what `done` reads without
    // posting should call wake(); the condition is also re-checked every few milliseconds, so a
    // missing wake costs latency, not a hang. `hangGuard` is real time and only keeps a broken
    // test from hanging: returns false when it ran out before `done()` held.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds hangGuard = std::chrono::seconds(30));
    // Wakes a runUntil so it re-checks its condition. Callable from any thread.
    void wake();

    // Blocks until at least `count` jobs wait to run, without running them, so a test can act
    // while a worker's post is pending. `hangGuard` is real time; returns false when it ran out.
    bool waitForPending(std::size_t count = 1,
                        std::chrono::milliseconds hangGuard = std::chrono::seconds(30)) const;

    // Jobs waiting to run now, and delayed jobs not yet due.
    [[nodiscard]] std::size_t pendingCount() const;
    [[nodiscard]] std::size_t delayedCount() const;

    [[nodiscard]] TestClock& clock() { return clock_; }

private:
    // Delayed jobs keyed by (due time, posting sequence), so equal times keep posting order.
    using DelayedKey = std::pair<MonotonicTime, std::uint64_t>;

    void requireMainThread(const char* operation) const;
    // Moves delayed jobs that are due to the end of the ready queue; mutex_ must be held.
    void promoteDueLocked();

    std::unique_ptr<TestClock> ownedClock_;
    TestClock& clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Job> ready_;
    std::map<DelayedKey, Job> delayed_;
    std::uint64_t nextSequence_ = 0;
    bool wakeRequested_ = false;
    std::thread::id mainThread_;
};

} // namespace veltrane
