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

    void adopt(std::vector<detail::WorkerThread> children) {
        std::vector<detail::WorkerThread> ended;
        {
            std::lock_guard lock(mutex_);
            for (auto& child : children) {
                children_.push_back(std::move(child));
            }
            takeEndedLocked(ended);
        }
        joinAll(ended);
    }

    void markFinished(detail::WorkerRecord& record) {
        std::lock_guard lock(mutex_);
        record.finished = true;
        changed_.notify_all();
    }

    bool drain(std::chrono::milliseconds timeout) {
        std::vector<detail::WorkerThread> ended;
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
    void takeEndedLocked(std::vector<detail::WorkerThread>& ended) {
        auto firstEnded =
            std::stable_partition(children_.begin(), children_.end(),
                                  [](const auto& child) { return !child.record->finished; });
        std::move(firstEnded, children_.end(), std::back_inserter(ended));
        children_.erase(firstEnded, children_.end());
    }

    static void joinAll(std::vector<detail::WorkerThread>& children) {
        for (auto& child : children) {
            if (child.thread.joinable()) {
                child.thread.join();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<detail::WorkerThread> children_;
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
    // safe owner (this destructor may run on one of the group's threads, which cannot join
    // itself).
    if (!threads_.empty()) {
        LateChildRegistry::shared().adopt(std::move(threads_));
    }
}

std::optional<std::size_t> TaskGroupCore::spawn(TaskContext context,
                                                std::unique_ptr<ChildWork> work) {
    // Declared before the lock: a child that is not taken goes after the lock is released.
    PendingChild child{std::move(context), std::move(work), 0};
    std::unique_lock lock(mutex);
    if (closing_) {
        return std::nullopt;
    }
    const std::size_t index = nextIndex_;
    child.index = index;
    std::exception_ptr instead;
    if (stop_.stop_requested()) {
        instead = std::make_exception_ptr(CancellationError());
    } else {
        queue_.push_back(std::move(child)); // Should this throw, the group is as it was.
    }
    ++nextIndex_;
    ++outstanding;
    if (!instead) {
        if (queue_.size() <= idle_ || (width_ != 0 && threads_.size() >= width_)) {
            // A waiting thread, or the next to end a child, takes it.
            const bool wake = wakeOneLocked();
            lock.unlock();
            if (wake) {
                workQueued_.notify_one();
            }
            return index;
        }
        try {
            startWorkerLocked();
            return index;
        } catch (...) {
            // The system is out of threads. Any thread the group has takes the child in turn;
            // without one, the child's outcome is that failure.
            if (!threads_.empty()) {
                return index;
            }
            instead = std::current_exception();
            child = std::move(queue_.back());
            queue_.pop_back();
        }
    }
    lock.unlock();
    endUnstarted(child, std::move(instead));
    return index;
}

void TaskGroupCore::startWorkerLocked() {
    threads_.reserve(threads_.size() + 1);
    auto record = std::make_shared<WorkerRecord>();
    std::jthread thread([self = shared_from_this(), record]() mutable {
        self->work(*record);
        self.reset();
        LateChildRegistry::shared().markFinished(*record);
    });
    threads_.push_back(WorkerThread{std::move(thread), std::move(record)});
}

void TaskGroupCore::work(WorkerRecord& record) {
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle_;
        while (!closing_ && queue_.empty()) {
            workQueued_.wait(lock);
            waking_ = false;
        }
        --idle_;
        if (closing_) {
            return;
        }
        PendingChild child = std::move(queue_.front());
        queue_.pop_front();
        record.busy = true;
        const bool stopped = stop_.stop_requested();
        const bool wake = wakeOneLocked();
        lock.unlock();
        if (wake) {
            workQueued_.notify_one();
        }

        if (stopped) {
            // Stopped while it waited in the queue: it never runs.
            endUnstarted(child, std::make_exception_ptr(CancellationError()));
            lock.lock();
            record.busy = false;
            continue;
        }
        {
            const std::stop_token token = child.context.stopToken;
            const TaskContext::Scope scope(std::move(child.context));
            child.work->run(child.index, token);
        }
        child.context = TaskContext();

        lock.lock();
        record.busy = false;
        auto sleepers = deliverLocked(child, nullptr);
        if (abandoned || !sleepers.empty()) {
            // Waking sleepers runs their callbacks, and a dropped outcome may run anything in
            // its destructor: both happen outside the lock.
            lock.unlock();
            ClockWakeList::wake(sleepers);
            child.work.reset();
            lock.lock();
        }
        // A delivered child holds nothing but its memory any more.
        child.work.reset();
    }
}

void TaskGroupCore::endUnstarted(PendingChild& child, std::exception_ptr instead) {
    // The function, its captures and the context go before the outcome is delivered.
    child.work->discard();
    child.context = TaskContext();
    std::vector<std::stop_source> sleepers;
    {
        std::lock_guard lock(mutex);
        sleepers = deliverLocked(child, std::move(instead));
    }
    ClockWakeList::wake(sleepers);
    child.work.reset();
}

bool TaskGroupCore::wakeOneLocked() {
    if (waking_ || idle_ == 0 || queue_.empty()) {
        return false;
    }
    waking_ = true;
    return true;
}

std::vector<std::stop_source> TaskGroupCore::deliverLocked(PendingChild& child,
                                                           std::exception_ptr instead) noexcept {
    --outstanding;
    try {
        child.work->deliver(!abandoned, child.index, std::move(instead));
    } catch (...) {
        // Out of memory for the results: the outcome is lost, the group goes on.
        reportJobFailure({}, std::current_exception(), "the end of a task group child");
    }
    changed.notify_all();
    return wakeList.takeAll();
}

std::deque<PendingChild> TaskGroupCore::closeLocked() {
    closing_ = true;
    outstanding -= queue_.size();
    std::deque<PendingChild> dropped;
    dropped.swap(queue_);
    workQueued_.notify_all();
    return dropped;
}

void TaskGroupCore::abandon() {
    std::deque<PendingChild> dropped;
    std::vector<WorkerThread> late;
    std::vector<WorkerThread> idle;
    std::vector<std::stop_source> sleepers;
    {
        std::lock_guard lock(mutex);
        if (abandoned) {
            return;
        }
        abandoned = true;
        dropped = closeLocked();
        for (auto& thread : threads_) {
            (thread.record->busy ? late : idle).push_back(std::move(thread));
        }
        threads_.clear();
        sleepers = wakeList.takeAll();
        changed.notify_all();
    }
    stop_.request_stop();
    LateChildRegistry::shared().adopt(std::move(late));
    // A thread without a child runs nothing of the caller's: it ends as soon as it sees the
    // group closing.
    for (auto& thread : idle) {
        thread.thread.join();
    }
    ClockWakeList::wake(sleepers);
}

void TaskGroupCore::finish() {
    std::deque<PendingChild> dropped;
    std::vector<WorkerThread> threads;
    {
        std::lock_guard lock(mutex);
        if (abandoned) {
            return;
        }
        dropped = closeLocked();
        threads.swap(threads_);
    }
    stop_.request_stop();
    for (auto& thread : threads) {
        thread.thread.join();
    }
}

} // namespace detail

} // namespace veltrane
