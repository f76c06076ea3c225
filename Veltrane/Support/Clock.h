#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include "Veltrane/Support/Date.h"

namespace veltrane {

// A point on the monotonic clock: only differences between two of them mean anything.
using MonotonicTime = std::chrono::steady_clock::time_point;

// `start + duration`, clamped to MonotonicTime::max() instead of overflowing, so "wait forever"
// can be written as a very long duration.
[[nodiscard]] inline MonotonicTime saturatingAdd(MonotonicTime start,
                                                 std::chrono::microseconds duration) {
    using Duration = MonotonicTime::duration;
    if (duration <= std::chrono::microseconds::zero()) {
        return start + duration;
    }
    const auto room = MonotonicTime::max() - start;
    if (std::chrono::duration_cast<std::chrono::microseconds>(room) <= duration) {
        return MonotonicTime::max();
    }
    return start + std::chrono::duration_cast<Duration>(duration);
}

// The source of time for every piece of code whose behaviour depends on it. Policy code never asks
// the system for the time; it is handed a Clock, so tests can run it on virtual time.
//
// Sleeping is cancellable: `sleepUntil` returns true when the deadline was reached and false when
// the token was stopped first (it returns at once when the token is already stopped). Callers that
// treat a stop as cancellation use `sleepOrThrow`.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, for dates that are shown or stored.
    [[nodiscard]] virtual Date now() const = 0;
    // Monotonic time, for deadlines and durations.
    [[nodiscard]] virtual MonotonicTime monotonicNow() const = 0;
    // Blocks until monotonicNow() >= deadline (true) or `token` is stopped (false).
    virtual bool sleepUntil(MonotonicTime deadline, std::stop_token token) const = 0;

    // Blocks for `duration` of monotonic time; true when it elapsed, false when stopped first.
    bool sleep(std::chrono::microseconds duration, std::stop_token token) const {
        return sleepUntil(saturatingAdd(monotonicNow(), duration), std::move(token));
    }
    // Like sleep, but throws CancellationError when stopped first.
    void sleepOrThrow(std::chrono::microseconds duration, const std::stop_token& token) const;
};

// The real clocks of the system.
class SystemClock final : public Clock {
public:
    [[nodiscard]] Date now() const override;
    [[nodiscard]] MonotonicTime monotonicNow() const override;
    bool sleepUntil(MonotonicTime deadline, std::stop_token token) const override;
};

// A shared, stateless SystemClock for defaults; it holds no data, so it is not a mutable global.
[[nodiscard]] const Clock& systemClock();

// Virtual time for tests and simulations. Both times stand still until `advance` moves them; an
// advance wakes every sleeper whose deadline it reached. Thread-safe.
class TestClock final : public Clock {
public:
    // 2024-01-01 00:00:00 UTC: an arbitrary, fixed start so that tests print stable dates.
    static constexpr Date defaultStart{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}};

    explicit TestClock(Date start = defaultStart);
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    [[nodiscard]] Date now() const override;
    [[nodiscard]] MonotonicTime monotonicNow() const override;
    bool sleepUntil(MonotonicTime deadline, std::stop_token token) const override;

    // Moves wall and monotonic time forward together and wakes the sleepers that are due.
    // Throws std::invalid_argument for a negative duration: monotonic time never goes back.
    void advance(std::chrono::microseconds duration);
    // Sets the wall clock only (a user changing the system time); monotonic time and sleepers are
    // unaffected.
    void setNow(Date date);

    // How many threads are inside sleepUntil right now.
    [[nodiscard]] std::size_t sleeperCount() const;
    // Blocks until at least `count` threads sleep on this clock, so a test can advance only once a
    // worker is waiting. `hangGuard` is real time and only keeps a broken test from hanging;
    // returns false when it ran out.
    bool waitForSleepers(std::size_t count,
                         std::chrono::milliseconds hangGuard = std::chrono::seconds(30)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    Date wall_;
    MonotonicTime monotonic_{};
    mutable std::size_t sleepers_ = 0;
};

// How a wait on a condition with a Clock deadline ended.
enum class WaitOutcome { ready, deadline, stopped };

// Lets a class that guards its state with its own mutex wait for a change with a deadline on any
// Clock. Waiters subscribe while holding the owner's mutex and sleep on the clock with the
// subscription's token; whoever changes the state takes the subscriptions while holding the mutex
// and wakes them after unlocking. All members except `wake` require the owner's mutex.
class ClockWakeList {
public:
    [[nodiscard]] std::stop_source subscribe();
    void unsubscribe(const std::stop_source& source);
    [[nodiscard]] std::vector<std::stop_source> takeAll();
    // Call without the owner's mutex: waking runs the sleepers' stop callbacks.
    static void wake(std::vector<std::stop_source>& sources);

private:
    std::vector<std::stop_source> sources_;
};

// Waits until `ready()` holds, `clock` reaches `deadline`, or `token` is stopped, whichever comes
// first. `lock` must hold the mutex that guards the state `ready` reads and that the notifier
// holds when it calls `wakeList.takeAll()`. `ready` is checked under the lock and wins ties.
template <typename Ready>
WaitOutcome waitOnClock(std::unique_lock<std::mutex>& lock, ClockWakeList& wakeList,
                        const Clock& clock, MonotonicTime deadline, const std::stop_token& token,
                        Ready ready) {
    for (;;) {
        if (ready()) {
            return WaitOutcome::ready;
        }
        if (token.stop_requested()) {
            return WaitOutcome::stopped;
        }
        auto wake = wakeList.subscribe();
        lock.unlock();
        bool reached = false;
        {
            std::stop_callback link(token, [wake]() mutable { wake.request_stop(); });
            reached = clock.sleepUntil(deadline, wake.get_token());
        }
        lock.lock();
        wakeList.unsubscribe(wake);
        if (ready()) {
            return WaitOutcome::ready;
        }
        if (reached) {
            return WaitOutcome::deadline;
        }
        // Woken by a state change that `ready` does not accept yet, or by the token: look again.
    }
}

} // namespace veltrane
