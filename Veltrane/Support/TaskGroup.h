#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/TaskContext.h"

namespace veltrane {

// What is common to every child outcome: which child it was and how it failed, if it did.
class TaskResultBase {
public:
    // The child's position in spawn order, starting at 0.
    [[nodiscard]] std::size_t index() const { return index_; }
    [[nodiscard]] bool hasValue() const { return !error_; }
    // The exception the child ended with; null when it returned normally.
    [[nodiscard]] const std::exception_ptr& error() const { return error_; }
    // Whether the child ended with CancellationError (also when it never started because the
    // group was stopped first).
    [[nodiscard]] bool wasCancelled() const;

protected:
    TaskResultBase(std::size_t index, std::exception_ptr error)
        : index_(index)
        , error_(std::move(error)) {}
    void rethrowIfFailed() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::size_t index_;
    std::exception_ptr error_;
};

// The outcome of one child of a TaskGroup: its value, or the exception it threw, carried as a value
// across threads. value() rethrows that exception in the thread that asks.
template <typename R>
class TaskResult : public TaskResultBase {
public:
    static TaskResult success(std::size_t index, R value) {
        return TaskResult(index, std::move(value), nullptr);
    }
    static TaskResult failure(std::size_t index, std::exception_ptr error) {
        return TaskResult(index, std::nullopt, std::move(error));
    }

    [[nodiscard]] R& value() & {
        rethrowIfFailed();
        return *value_;
    }
    [[nodiscard]] const R& value() const& {
        rethrowIfFailed();
        return *value_;
    }
    [[nodiscard]] R&& value() && {
        rethrowIfFailed();
        return std::move(*value_);
    }

private:
    TaskResult(std::size_t index, std::optional<R> value, std::exception_ptr error)
        : TaskResultBase(index, std::move(error))
        , value_(std::move(value)) {}

    std::optional<R> value_;
};

template <>
class TaskResult<void> : public TaskResultBase {
public:
    static TaskResult success(std::size_t index) { return TaskResult(index, nullptr); }
    static TaskResult failure(std::size_t index, std::exception_ptr error) {
        return TaskResult(index, std::move(error));
    }
    // Returns when the child succeeded; rethrows its exception otherwise.
    void value() const { rethrowIfFailed(); }

private:
    TaskResult(std::size_t index, std::exception_ptr error)
        : TaskResultBase(index, std::move(error)) {}
};

// Children whose group gave up on them (a deadline passed, or abandon() was called). They keep
// running until they notice the stop request; nobody joins them but this registry. Tests drain it
// before tearing down what the children might still touch.
class LateChildren {
public:
    // Waits until every late child has ended (at most `timeout`, real time) and joins the ended
    // ones. Returns true when none is left running.
    static bool drain(std::chrono::milliseconds timeout);
    // Late children still running.
    [[nodiscard]] static std::size_t runningCount();
};

namespace detail {

// A child's function and the slot for its outcome, as the untyped part of the group sees them.
class ChildWork {
public:
    ChildWork() = default;
    virtual ~ChildWork() = default;
    ChildWork(const ChildWork&) = delete;
    ChildWork& operator=(const ChildWork&) = delete;

    // Runs the function, keeps its outcome (or the exception it threw) and then destroys the
    // function with its captures, so a caller that sees the outcome also sees them gone.
    virtual void run(std::size_t index, std::stop_token token) noexcept = 0;
    // Destroys the function and its captures without running it.
    virtual void discard() noexcept = 0;
    // Called under the group's lock once the function is gone: appends the kept outcome to the
    // group's results when `keep`; when the child never ran, appends `instead`.
    virtual void deliver(bool keep, std::size_t index, std::exception_ptr instead) = 0;
};

// A child waiting for a worker: what it inherits and what it runs.
struct PendingChild {
    TaskContext context;
    std::unique_ptr<ChildWork> work;
    std::size_t index = 0;
};

// One of a group's threads. `busy` (guarded by the group's lock) tells whether it holds a child;
// `finished` (set under the late-children registry's lock) that only its return is left.
struct WorkerRecord {
    bool busy = false;
    std::atomic<bool> finished{false};
};

struct WorkerThread {
    std::jthread thread;
    std::shared_ptr<WorkerRecord> record;
};

// The untyped part of a TaskGroup: the queue, the group's own threads, stop, teardown. Shared by
// the group and its threads, so an abandoned group's late children keep it alive.
//
// A thread that ends a child takes the next queued one, and waits for more while the group
// lives. A new thread starts only when a child is queued that no waiting thread will take, and
// never beyond the width.
class TaskGroupCore : public std::enable_shared_from_this<TaskGroupCore> {
public:
    TaskGroupCore(std::size_t width, const std::stop_token& parent);
    ~TaskGroupCore();
    TaskGroupCore(const TaskGroupCore&) = delete;
    TaskGroupCore& operator=(const TaskGroupCore&) = delete;

    // Returns the child's index, or nullopt when the group no longer accepts children.
    std::optional<std::size_t> spawn(TaskContext context, std::unique_ptr<ChildWork> work);
    void requestStop() { stop_.request_stop(); }
    [[nodiscard]] std::stop_token stopToken() const { return stop_.get_token(); }
    // Stops taking children, drops queued ones, requests stop and hands the threads still running
    // a child to LateChildren without waiting for them. Their outcomes are dropped.
    void abandon();
    // Stops taking children, drops queued ones, requests stop and joins every thread. Does
    // nothing once the group was abandoned.
    void finish();

    // Guards the members below and the typed group's results.
    std::mutex mutex;
    std::condition_variable_any changed;
    ClockWakeList wakeList;
    // Children spawned whose outcome has not been delivered yet (queued or running).
    std::size_t outstanding = 0;
    bool abandoned = false;

private:
    struct RequestStop {
        std::stop_source source;
        void operator()() const noexcept { source.request_stop(); }
    };

    // The loop of each of the group's threads.
    void work(WorkerRecord& record);
    void startWorkerLocked();
    // Whether to wake a waiting thread for the queued children (after unlocking).
    bool wakeOneLocked();
    // Delivers `instead` as the outcome of a child that never ran. Takes the lock.
    void endUnstarted(PendingChild& child, std::exception_ptr instead);
    // Hands the child's outcome to the group (drops it when the group gave up) and returns the
    // clock sleepers to wake once the lock is released.
    std::vector<std::stop_source> deliverLocked(PendingChild& child,
                                                std::exception_ptr instead) noexcept;
    // Stops taking children and hands back the queued ones, to be dropped outside the lock.
    [[nodiscard]] std::deque<PendingChild> closeLocked();

    const std::size_t width_;
    std::stop_source stop_;
    std::optional<std::stop_callback<RequestStop>> parentLink_;
    std::size_t nextIndex_ = 0;
    bool closing_ = false;
    std::deque<PendingChild> queue_;
    // Threads waiting for a queued child.
    std::size_t idle_ = 0;
    // Whether a waiting thread was woken and has not looked at the queue yet. Only one is woken
    // at a time: the spawner pays for one wake, and each woken thread that leaves children behind
    // wakes the next.
    bool waking_ = false;
    std::condition_variable workQueued_;
    std::vector<WorkerThread> threads_;
};

} // namespace detail

// Runs children on threads of its own and hands their outcomes back in completion order.
//
// * Width: at most `width` children run at once (0 = no limit); further children wait in spawn
//   order and start as running ones end. The group has at most `width` threads (unlimited: no more
//   than children were waiting or running at once): a thread that ends a child takes the next
//   queued one, so children do not cost a thread each. Groups never share threads, so a child may
//   wait on a group of its own without starving anyone.
// * Stop: children receive a stop token that is stopped by requestStop(), by giving up, by
//   destruction, and by the parent token (by default the spawning thread's TaskContext token).
//   A child still queued when stop is requested never runs; its outcome is CancellationError.
// * Context: each child runs with the spawning thread's TaskContext, its stopToken replaced by
//   the group's.
// * Exceptions: a child that throws ends with the exception as its outcome; nothing crosses
//   threads.
// * Deadlines are the caller's: nextBefore/waitFor take a deadline on a Clock. When it passes, or
//   the caller's token stops, the group gives up: it requests stop, drops outcomes not yet taken,
//   and returns without joining; late children go on to LateChildren. A late child keeps its own
//   function and captures alive, so it depends on the caller only through what it captures by
//   reference: children that may be given up on capture by value or shared_ptr, and whatever
//   they reference (a clock, a service) must outlive them or be drained first.
// * Destruction requests stop and joins every child, unless the group gave up, in which case it
//   returns at once.
//
// next/nextBefore/waitFor/collect are for the owning thread; spawn and requestStop may be called
// from any thread, including the children.
template <typename R>
class TaskGroup {
public:
    static constexpr std::size_t unlimited = 0;

    // A group whose stop follows the calling thread's TaskContext token.
    explicit TaskGroup(std::size_t width = unlimited)
        : TaskGroup(width, TaskContext::current().stopToken) {}
    // A group whose stop follows `parent`.
    TaskGroup(std::size_t width, const std::stop_token& parent)
        : state_(std::make_shared<State>(width, parent)) {}

    ~TaskGroup() { state_->finish(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts (or queues, at full width) a child running `fn(stopToken)` or `fn()`, which returns
    // R. Returns the child's index (spawn order), or nullopt when the group gave up or is being
    // destroyed, in which case `fn` is dropped.
    template <typename F>
    std::optional<std::size_t> spawn(F&& fn) {
        using Function = std::decay_t<F>;
        static_assert(std::is_invocable_v<Function&, std::stop_token> ||
                          std::is_invocable_v<Function&>,
                      "a child takes a std::stop_token or nothing");
        TaskContext context = TaskContext::current();
        context.stopToken = state_->stopToken();
        return state_->spawn(std::move(context),
                             std::make_unique<Child<Function>>(*state_, std::forward<F>(fn)));
    }

    // The next outcome in completion order, blocking until one is there; nullopt when every
    // spawned child's outcome has been taken, or the group gave up.
    std::optional<TaskResult<R>> next() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return readyLocked(); });
        return popLocked();
    }

    // Like next, but gives up when `clock` reaches `deadline` or `token` is stopped first: then it
    // requests stop, drops outcomes not yet taken, leaves late children running and returns
    // nullopt without waiting for them. gaveUp() tells the two nullopt cases apart.
    std::optional<TaskResult<R>> nextBefore(MonotonicTime deadline, const Clock& clock,
                                            const std::stop_token& token = {}) {
        std::unique_lock lock(state_->mutex);
        const auto outcome = waitOnClock(lock, state_->wakeList, clock, deadline, token,
                                         [&] { return readyLocked(); });
        if (outcome == WaitOutcome::ready) {
            return popLocked();
        }
        lock.unlock();
        abandon();
        return std::nullopt;
    }

    // Collects outcomes in completion order until every child has ended or `timeout` on `clock`
    // has passed (or `token` stopped), in which case the group gives up as in nextBefore. Returns
    // what finished in time.
    std::vector<TaskResult<R>> waitFor(std::chrono::microseconds timeout, const Clock& clock,
                                       const std::stop_token& token = {}) {
        const auto deadline = saturatingAdd(clock.monotonicNow(), timeout);
        std::vector<TaskResult<R>> results;
        while (auto result = nextBefore(deadline, clock, token)) {
            results.push_back(std::move(*result));
        }
        return results;
    }

    // Every outcome, in completion order, waiting for all children.
    std::vector<TaskResult<R>> collect() {
        std::vector<TaskResult<R>> results;
        while (auto result = next()) {
            results.push_back(std::move(*result));
        }
        return results;
    }

    // Asks every child to stop; children still queued will not run.
    void requestStop() { state_->requestStop(); }

    // Gives up on the group now: requests stop, drops outcomes not yet taken and hands running
    // children to LateChildren instead of joining them. Idempotent.
    void abandon() {
        state_->abandon();
        std::deque<TaskResult<R>> dropped;
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->results);
    }

    [[nodiscard]] bool gaveUp() const {
        std::lock_guard lock(state_->mutex);
        return state_->abandoned;
    }

    [[nodiscard]] std::stop_token stopToken() const { return state_->stopToken(); }

private:
    struct State : detail::TaskGroupCore {
        State(std::size_t width, const std::stop_token& parent)
            : TaskGroupCore(width, parent) {}
        std::deque<TaskResult<R>> results;
    };

    // One child's function and outcome. `state_` stays valid: the core that runs and delivers the
    // child is the state itself.
    template <typename Function>
    class Child final : public detail::ChildWork {
    public:
        template <typename F>
        Child(State& state, F&& function)
            : state_(&state)
            , function_(std::in_place, std::forward<F>(function)) {}

        void run(std::size_t index, std::stop_token token) noexcept override {
            try {
                outcome_.emplace(invokeChild(*function_, index, std::move(token)));
            } catch (...) {
                outcome_.emplace(TaskResult<R>::failure(index, std::current_exception()));
            }
            function_.reset();
        }
        void discard() noexcept override { function_.reset(); }
        void deliver(bool keep, std::size_t index, std::exception_ptr instead) override {
            if (!keep) {
                return; // A dropped outcome goes with this object, outside the lock.
            }
            if (outcome_) {
                state_->results.push_back(std::move(*outcome_));
                outcome_.reset();
            } else {
                state_->results.push_back(TaskResult<R>::failure(index, std::move(instead)));
            }
        }

    private:
        State* state_;
        std::optional<Function> function_;
        std::optional<TaskResult<R>> outcome_;
    };

    template <typename Function>
    static TaskResult<R> invokeChild(Function& function, std::size_t index, std::stop_token token) {
        if constexpr (std::is_invocable_v<Function&, std::stop_token>) {
            if constexpr (std::is_void_v<R>) {
                function(std::move(token));
                return TaskResult<R>::success(index);
            } else {
                return TaskResult<R>::success(index, function(std::move(token)));
            }
        } else {
            if constexpr (std::is_void_v<R>) {
                function();
                return TaskResult<R>::success(index);
            } else {
                return TaskResult<R>::success(index, function());
            }
        }
    }

    bool readyLocked() const {
        return !state_->results.empty() || state_->outstanding == 0 || state_->abandoned;
    }

    std::optional<TaskResult<R>> popLocked() {
        if (state_->results.empty()) {
            return std::nullopt;
        }
        auto result = std::move(state_->results.front());
        state_->results.pop_front();
        return result;
    }

    std::shared_ptr<State> state_;
};

} // namespace veltrane
