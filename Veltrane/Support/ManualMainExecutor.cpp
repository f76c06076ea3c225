#include "Veltrane/Support/ManualMainExecutor.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace veltrane {

namespace {

// How often runUntil re-checks its condition when nothing wakes it.
constexpr std::chrono::milliseconds runUntilRecheckInterval{5};

} // namespace

ManualMainExecutor::ManualMainExecutor()
    : ownedClock_(std::make_unique<TestClock>())
    , clock_(*ownedClock_)
    , mainThread_(std::this_thread::get_id()) {}

ManualMainExecutor::ManualMainExecutor(TestClock& clock)
    : clock_(clock)
    , mainThread_(std::this_thread::get_id()) {}

ManualMainExecutor::~ManualMainExecutor() {
    // Destroy the discarded jobs outside the lock: an invokeAndWait ticket releases its caller
    // from its destructor.
    std::deque<Job> ready;
    std::map<DelayedKey, Job> delayed;
    {
        std::lock_guard lock(mutex_);
        ready.swap(ready_);
        delayed.swap(delayed_);
    }
}

void ManualMainExecutor::post(Job job) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(job));
    changed_.notify_all();
}

void ManualMainExecutor::postAfter(std::chrono::microseconds delay, Job job) {
    const auto due = saturatingAdd(clock_.monotonicNow(), std::max(delay, {}));
    std::lock_guard lock(mutex_);
    delayed_.emplace(DelayedKey{due, nextSequence_++}, std::move(job));
    changed_.notify_all();
}

bool ManualMainExecutor::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void ManualMainExecutor::becomeMainThread() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

void ManualMainExecutor::requireMainThread(const char* operation) const {
    if (!isMainThread()) {
        throw std::logic_error(std::string("ManualMainExecutor::") + operation +
                               " called off the main thread");
    }
}

void ManualMainExecutor::promoteDueLocked() {
    const auto now = clock_.monotonicNow();
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
        ready_.push_back(std::move(delayed_.begin()->second));
        delayed_.erase(delayed_.begin());
    }
}

std::size_t ManualMainExecutor::runPending() {
    requireMainThread("runPending");
    std::size_t count = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            promoteDueLocked();
            if (ready_.empty()) {
                return count;
            }
            job = std::move(ready_.front());
            ready_.pop_front();
        }
        runJob(job);
        ++count;
    }
}

std::size_t ManualMainExecutor::advance(std::chrono::microseconds duration) {
    requireMainThread("advance");
    if (duration < std::chrono::microseconds::zero()) {
        throw std::invalid_argument("ManualMainExecutor cannot move back in time");
    }
    const auto target = saturatingAdd(clock_.monotonicNow(), duration);
    std::size_t count = runPending();
    for (;;) {
        std::optional<MonotonicTime> nextDue;
        {
            std::lock_guard lock(mutex_);
            if (!delayed_.empty() && delayed_.begin()->first.first <= target) {
                nextDue = delayed_.begin()->first.first;
            }
        }
        if (!nextDue) {
            break;
        }
        const auto now = clock_.monotonicNow();
        if (*nextDue > now) {
            clock_.advance(std::chrono::duration_cast<std::chrono::microseconds>(*nextDue - now));
        }
        count += runPending();
    }
    const auto now = clock_.monotonicNow();
    if (target > now) {
        clock_.advance(std::chrono::duration_cast<std::chrono::microseconds>(target - now));
    }
    return count + runPending();
}

bool ManualMainExecutor::runUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds hangGuard) {
    requireMainThread("runUntil");
    const auto giveUpAt = std::chrono::steady_clock::now() + hangGuard;
    for (;;) {
        runPending();
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        const auto realNow = std::chrono::steady_clock::now();
        if (realNow >= giveUpAt) {
            return false;
        }
        const auto recheckAt = std::min(giveUpAt, realNow + runUntilRecheckInterval);
        changed_.wait_until(lock, recheckAt, [&] {
            return !ready_.empty() || wakeRequested_ ||
                   (!delayed_.empty() && delayed_.begin()->first.first <= clock_.monotonicNow());
        });
        wakeRequested_ = false;
    }
}

void ManualMainExecutor::wake() {
    std::lock_guard lock(mutex_);
    wakeRequested_ = true;
    changed_.notify_all();
}

bool ManualMainExecutor::waitForPending(std::size_t count,
                                        std::chrono::milliseconds hangGuard) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, hangGuard, [&] { return ready_.size() >= count; });
}

std::size_t ManualMainExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size();
}

std::size_t ManualMainExecutor::delayedCount() const {
    std::lock_guard lock(mutex_);
    return delayed_.size();
}

} // namespace veltrane
