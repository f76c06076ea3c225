#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

// A value that is set once and read by any number of threads: the first resolve wins, later ones
// are ignored. Waiters get a copy of the value. Thread-safe; share it through a shared_ptr when
// the resolving side may outlive the waiting side.
//
// Waiting threads are notified before the lock is released, so a waiter may destroy the OneShot as
// soon as it returns; resolve touches nothing of it afterwards. onResolve callbacks run outside
// the lock, on the resolving thread, with a copy of the value.
template <typename T>
class OneShot {
public:
    using Callback = std::function<void(const T&)>;

    OneShot() = default;
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    // Sets the value unless one is set already. Returns whether this call set it.
    bool resolve(T value) {
        std::vector<Callback> callbacks;
        std::vector<std::stop_source> sleepers;
        std::optional<T> forCallbacks;
        {
            std::lock_guard lock(mutex_);
            if (value_) {
                return false;
            }
            value_.emplace(std::move(value));
            callbacks.swap(callbacks_);
            if (!callbacks.empty()) {
                // A copy, because a waiter may destroy this OneShot once the lock is released.
                forCallbacks = *value_;
            }
            sleepers = wakeList_.takeAll();
            changed_.notify_all();
        }
        ClockWakeList::wake(sleepers);
        for (const auto& callback : callbacks) {
            runCallback(callback, *forCallbacks);
        }
        return true;
    }

    // Blocks until resolved (the value) or `token` is stopped (nullopt).
    [[nodiscard]] std::optional<T> wait(std::stop_token token = {}) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, token, [&] { return value_.has_value(); });
        return value_;
    }

    // Blocks until resolved, `clock` reaches `deadline`, or `token` stops; nullopt unless resolved.
    [[nodiscard]] std::optional<T> waitUntil(MonotonicTime deadline, const Clock& clock,
                                             const std::stop_token& token = {}) const {
        std::unique_lock lock(mutex_);
        waitOnClock(lock, wakeList_, clock, deadline, token, [&] { return value_.has_value(); });
        return value_;
    }

    // waitUntil with a deadline `timeout` from now on `clock` (real time by default).
    [[nodiscard]] std::optional<T> waitFor(std::chrono::microseconds timeout,
                                           const Clock& clock = systemClock(),
                                           const std::stop_token& token = {}) const {
        return waitUntil(saturatingAdd(clock.monotonicNow(), timeout), clock, token);
    }

    // The value if resolved, without waiting.
    [[nodiscard]] std::optional<T> tryValue() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    [[nodiscard]] bool isResolved() const {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

    // Calls `callback` with the value once resolved: on the resolving thread, or at once on the
    // calling thread when already resolved. Never under the lock. A callback that throws is
    // reported to standard error and does not stop the others.
    void onResolve(Callback callback) {
        std::unique_lock lock(mutex_);
        if (!value_) {
            callbacks_.push_back(std::move(callback));
            return;
        }
        const T& value = *value_;
        lock.unlock();
        runCallback(callback, value);
    }

private:
    static void runCallback(const Callback& callback, const T& value) noexcept {
        try {
            callback(value);
        } catch (...) {
            reportJobFailure({}, std::current_exception(), "a OneShot callback");
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable ClockWakeList wakeList_;
    std::optional<T> value_;
    std::vector<Callback> callbacks_;
};

} // namespace veltrane
