#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

// One thread that runs jobs after real-time delays: process time-outs and kill passes, whose
// grace periods are passed in by the caller. Jobs run one at a time on the timer thread in due
// order, jobs due at the same time in scheduling order. A job that throws is reported to the
// failure handler. The destructor cancels pending jobs, waits for a job that is running, and joins;
// it must not run from a job of the timer itself.
class TimerThread {
public:
    using TimerID = std::uint64_t;
    using Job = std::function<void()>;

    // Never returned by schedule for a job that will run.
    static constexpr TimerID invalidTimerID = 0;

    explicit TimerThread(FailureHandler failureHandler = {});
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Runs `job` once `delay` has passed. Returns its id, or invalidTimerID (dropping the job)
    // while the timer shuts down.
    TimerID schedule(std::chrono::microseconds delay, Job job);
    // Cancels a pending job. Returns true when it was pending and now never runs; false when it
    // already ran, is running right now, or is unknown.
    bool cancel(TimerID id);

    [[nodiscard]] std::size_t pendingCount() const;

private:
    using SteadyClock = std::chrono::steady_clock;
    using Key = std::pair<SteadyClock::time_point, TimerID>;

    void work();

    const FailureHandler failureHandler_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, Job> jobs_;
    std::unordered_map<TimerID, SteadyClock::time_point> dueTimes_;
    TimerID nextID_ = invalidTimerID + 1;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace veltrane
