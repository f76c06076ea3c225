#include "Veltrane/Support/Clock.h"

#include <algorithm>
#include <stdexcept>

#include "Veltrane/Support/Error.h"

namespace veltrane {

void Clock::sleepOrThrow(std::chrono::microseconds duration, const std::stop_token& token) const {
    if (!sleep(duration, token)) {
        throw CancellationError();
    }
}

Date SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

MonotonicTime SystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

bool SystemClock::sleepUntil(MonotonicTime deadline, std::stop_token token) const {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    if (deadline == MonotonicTime::max()) {
        woken.wait(lock, token, [] { return false; });
        return false;
    }
    // The predicate never holds: the wait ends at the deadline or when the token stops.
    woken.wait_until(lock, token, deadline, [] { return false; });
    return std::chrono::steady_clock::now() >= deadline;
}

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

TestClock::TestClock(Date start)
    : wall_(start) {}

Date TestClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

MonotonicTime TestClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

bool TestClock::sleepUntil(MonotonicTime deadline, std::stop_token token) const {
    std::unique_lock lock(mutex_);
    ++sleepers_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, token, [&] { return monotonic_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    return reached;
}

void TestClock::advance(std::chrono::microseconds duration) {
    if (duration < std::chrono::microseconds::zero()) {
        throw std::invalid_argument("TestClock cannot move back in time");
    }
    std::lock_guard lock(mutex_);
    wall_ += duration;
    monotonic_ += duration;
    changed_.notify_all();
}

void TestClock::setNow(Date date) {
    std::lock_guard lock(mutex_);
    wall_ = date;
}

std::size_t TestClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

bool TestClock::waitForSleepers(std::size_t count, std::chrono::milliseconds hangGuard) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, hangGuard, [&] { return sleepers_ >= count; });
}

std::stop_source ClockWakeList::subscribe() {
    sources_.emplace_back();
    return sources_.back();
}

void ClockWakeList::unsubscribe(const std::stop_source& source) {
    std::erase(sources_, source);
}

std::vector<std::stop_source> ClockWakeList::takeAll() {
    return std::exchange(sources_, {});
}

void ClockWakeList::wake(std::vector<std::stop_source>& sources) {
    for (auto& source : sources) {
        source.request_stop();
    }
}

} // namespace veltrane
