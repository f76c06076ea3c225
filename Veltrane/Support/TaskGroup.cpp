#include "Veltrane/Support/TaskGroup.h"

#include <algorithm>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

bool TaskResultBase::wasCancelled() const {
    if (!error_) {
        return false;
    }
    try {
        std::rethrow_exception(error_);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// The process-wide list of late children. Deliberately never destroyed: a late child may end
// while the process exits, and must then still find the registry.
class LateChildRegistry {
public:
    static LateChildRegistry& shared() {
        static auto* registry = new LateChildRegistry;
        return *registry;
    }

    void adopt(std::vector<detail::ChildThread> children) {
        std::vector<detail::ChildThread> ended;
        {
            std::lock_guard lock(mutex_);
            for (auto& child : children) {
                children_.push_back(std::move(child));
            }
            takeEndedLocked(ended);
        }
        joinAll(ended);
    }

    void markFinished(detail::ChildRecord& record) {
        std::lock_guard lock(mutex_);
        record.finished = true;
        changed_.notify_all();
    }

    bool drain(std::chrono::milliseconds timeout) {
        std::vector<detail::ChildThread> ended;
        bool allEnded = false;
        {
            std::unique_lock lock(mutex_);
            allEnded = changed_.wait_for(lock, timeout, [&] { return runningLocked() == 0; });
            takeEndedLocked(ended);
        }
        joinAll(ended);
        return allEnded;
    }

    std::size_t runningCount() {
        std::lock_guard lock(mutex_);
        return runningLocked();
    }

private:
    std::size_t runningLocked() const {
        return static_cast<std::size_t>(
            std::count_if(children_.begin(), children_.end(),
                          [](const auto& child) { return !child.record->finished; }));
    }

    // Children that marked themselves finished have only their return left, so joining them
    // (outside the lock) does not wait on anything.
    void takeEndedLocked(std::vector<detail::ChildThread>& ended) {
        auto firstEnded =
            std::stable_partition(children_.begin(), children_.end(),
                                  [](const auto& child) { return !child.record->finished; });
        std::move(firstEnded, children_.end(), std::back_inserter(ended));
        children_.erase(firstEnded, children_.end());
    }

    static void joinAll(std::vector<detail::ChildThread>& children) {
        for (auto& child : children) {
            if (child.thread.joinable()) {
                child.thread.join();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<detail::ChildThread> children_;
};

} // namespace

bool LateChildren::drain(std::chrono::milliseconds timeout) {
    return LateChildRegistry::shared().drain(timeout);
}

std::size_t LateChildren::runningCount() {
    return LateChildRegistry::shared().runningCount();
}

namespace detail {

TaskGroupCore::TaskGroupCore(std::size_t width, const std::stop_token& parent)
    : width_(width) {
    if (parent.stop_possible()) {
        parentLink_.emplace(parent, RequestStop{stop_});
    }
}

TaskGroupCore::~TaskGroupCore() {
    // finish() or abandon() leaves no thread here; should one remain, the registry is the only
    // safe owner (this destructor may run on a child thread, which cannot join itself).
    if (!threads_.empty()) {
        LateChildRegistry::shared().adopt(std::move(threads_));
    }
}

std::optional<std::size_t> TaskGroupCore::spawn(PendingChild child) {
    std::vector<std::stop_source> sleepers;
    std::optional<std::size_t> index;
    {
        std::lock_guard lock(mutex);
        if (closing_) {
            return std::nullopt;
        }
        index = nextIndex_++;
        ++outstanding;
        if (stop_.stop_requested()) {
            deliverLocked(child, *index, std::make_exception_ptr(CancellationError()), sleepers);
        } else if (width_ != 0 && running_ >= width_) {
            queue_.emplace_back(std::move(child), *index);
        } else {
            startLocked(std::move(child), *index, sleepers);
        }
    }
    ClockWakeList::wake(sleepers);
    return index;
}

void TaskGroupCore::startLocked(PendingChild child, std::size_t index,
                                std::vector<std::stop_source>& sleepers) {
    reapFinishedLocked();
    auto deliver = child.deliver; // Kept in case the thread cannot be created.
    try {
        threads_.reserve(threads_.size() + 1);
        auto record = std::make_shared<ChildRecord>();
        std::jthread thread(
            [self = shared_from_this(), child = std::move(child), index, record]() mutable {
                self->childEnded(child, index);
                self.reset();
                LateChildRegistry::shared().markFinished(*record);
            });
        threads_.push_back(ChildThread{std::move(thread), std::move(record)});
        ++running_;
    } catch (...) {
        // No thread for the child (the system is out of them): its outcome is that failure.
        PendingChild failed;
        failed.deliver = std::move(deliver);
        deliverLocked(failed, index, std::current_exception(), sleepers);
    }
}

void TaskGroupCore::childEnded(PendingChild& child, std::size_t index) {
    {
        TaskContext::Scope scope(child.context);
        child.run(index, child.context.stopToken);
    }
    // Release the child's function and captures before the outcome is handed over, so a caller
    // that sees the outcome also sees them gone.
    child.run = nullptr;
    child.context = TaskContext();

    std::vector<std::stop_source> sleepers;
    try {
        std::lock_guard lock(mutex);
        --running_;
        deliverLocked(child, index, nullptr, sleepers);
        startQueuedLocked(sleepers);
    } catch (...) {
        reportJobFailure({}, std::current_exception(), "the end of a task group child");
    }
    ClockWakeList::wake(sleepers);
    // A dropped outcome goes with the deliver function, outside the lock.
    child.deliver = nullptr;
}

void TaskGroupCore::startQueuedLocked(std::vector<std::stop_source>& sleepers) {
    while (!closing_ && !queue_.empty() && (width_ == 0 || running_ < width_)) {
        auto [child, index] = std::move(queue_.front());
        queue_.pop_front();
        if (stop_.stop_requested()) {
            deliverLocked(child, index, std::make_exception_ptr(CancellationError()), sleepers);
        } else {
            startLocked(std::move(child), index, sleepers);
        }
    }
}

void TaskGroupCore::deliverLocked(PendingChild& child, std::size_t index,
                                  std::exception_ptr instead,
                                  std::vector<std::stop_source>& sleepers) {
    --outstanding;
    child.deliver(!abandoned, index, std::move(instead));
    auto woken = wakeList.takeAll();
    sleepers.insert(sleepers.end(), woken.begin(), woken.end());
    changed.notify_all();
}

void TaskGroupCore::reapFinishedLocked() {
    // Children that marked themselves finished only have their return left: joining is quick.
    auto firstEnded = std::stable_partition(threads_.begin(), threads_.end(),
                                            [](const auto& c) { return !c.record->finished; });
    for (auto it = firstEnded; it != threads_.end(); ++it) {
        it->thread.join();
    }
    threads_.erase(firstEnded, threads_.end());
}

void TaskGroupCore::abandon() {
    std::deque<std::pair<PendingChild, std::size_t>> dropped;
    std::vector<ChildThread> threads;
    std::vector<std::stop_source> sleepers;
    {
        std::lock_guard lock(mutex);
        if (abandoned) {
            return;
        }
        abandoned = true;
        closing_ = true;
        outstanding -= queue_.size();
        dropped.swap(queue_);
        threads.swap(threads_);
        sleepers = wakeList.takeAll();
        changed.notify_all();
    }
    stop_.request_stop();
    LateChildRegistry::shared().adopt(std::move(threads));
    ClockWakeList::wake(sleepers);
}

void TaskGroupCore::finish() {
    std::deque<std::pair<PendingChild, std::size_t>> dropped;
    std::vector<ChildThread> threads;
    {
        std::lock_guard lock(mutex);
        if (abandoned) {
            return;
        }
        closing_ = true;
        outstanding -= queue_.size();
        dropped.swap(queue_);
        threads.swap(threads_);
    }
    stop_.request_stop();
    for (auto& child : threads) {
        child.thread.join();
    }
}

} // namespace detail

} // namespace veltrane
