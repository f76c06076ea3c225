#include "Veltrane/Support/TimerThread.h"

#include <algorithm>

#include "Veltrane/Support/Clock.h"

namespace veltrane {

TimerThread::TimerThread(FailureHandler failureHandler)
    : failureHandler_(std::move(failureHandler))
    , worker_([this] { work(); }) {}

TimerThread::~TimerThread() {
    std::map<Key, Job> cancelled; // Destroyed after the worker is gone, outside the lock.
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancelled.swap(jobs_);
        dueTimes_.clear();
        changed_.notify_one();
    }
    worker_.join();
}

TimerThread::TimerID TimerThread::schedule(std::chrono::microseconds delay, Job job) {
    const auto due = saturatingAdd(SteadyClock::now(), std::max(delay, {}));
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return invalidTimerID;
    }
    const TimerID id = nextID_++;
    jobs_.emplace(Key{due, id}, std::move(job));
    dueTimes_.emplace(id, due);
    changed_.notify_one();
    return id;
}

bool TimerThread::cancel(TimerID id) {
    Job cancelled; // Declared first so it is destroyed after the lock is released.
    std::lock_guard lock(mutex_);
    const auto found = dueTimes_.find(id);
    if (found == dueTimes_.end()) {
        return false;
    }
    const auto job = jobs_.find(Key{found->second, id});
    cancelled = std::move(job->second);
    jobs_.erase(job);
    dueTimes_.erase(found);
    return true;
}

std::size_t TimerThread::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void TimerThread::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (jobs_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto first = jobs_.begin();
        if (first->first.first > SteadyClock::now()) {
            // A copy: cancel() may erase the job (and the time inside it) while this thread waits.
            const auto due = first->first.first;
            changed_.wait_until(lock, due);
            continue;
        }
        Job job = std::move(first->second);
        dueTimes_.erase(first->first.second);
        jobs_.erase(first);
        lock.unlock();
        try {
            job();
        } catch (...) {
            reportJobFailure(failureHandler_, std::current_exception(), "a timer job");
        }
        job = nullptr;
        lock.lock();
    }
}

} // namespace veltrane
