#include "Veltrane/Support/SerialQueue.h"

namespace veltrane {

namespace {

thread_local const SerialQueue* currentQueue = nullptr;

} // namespace

SerialQueue::SerialQueue(std::string label, FailureHandler failureHandler)
    : label_(std::move(label))
    , failureHandler_(std::move(failureHandler))
    , worker_([this] { work(); }) {}

SerialQueue::~SerialQueue() {
    shutdown();
}

bool SerialQueue::async(Job job) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return false;
    }
    jobs_.push_back(std::move(job));
    changed_.notify_one();
    return true;
}

bool SerialQueue::isCurrent() const {
    return currentQueue == this;
}

void SerialQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_one();
    }
    std::lock_guard joinLock(joinMutex_);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SerialQueue::work() {
    currentQueue = this;
    const std::string where =
        label_.empty() ? std::string("a serial queue job") : "a job of the serial queue " + label_;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) {
            return; // Stopping, and everything queued has run.
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            reportJobFailure(failureHandler_, std::current_exception(), where);
        }
        job = nullptr; // Release the job's captures outside the lock.
        lock.lock();
    }
}

} // namespace veltrane
