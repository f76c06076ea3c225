#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

// Jobs run one at a time, in the order they were queued, on the queue's own worker thread.
//
// A job queued with async that throws is caught on the worker and reported to the failure
// handler. sync hands back the job's value or rethrows its exception in the caller; called from a
// job of the same queue it runs inline instead of deadlocking. (Two queues that sync into each
// other from their jobs still deadlock; do not do that.)
//
// shutdown (and the destructor) refuses new jobs, lets the worker finish every job already queued,
// then joins it. Neither may be called from a job of the queue itself.
class SerialQueue {
public:
    using Job = std::function<void()>;

    explicit SerialQueue(std::string label = {}, FailureHandler failureHandler = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `job`. Returns false, dropping the job, once shutdown has begun.
    bool async(Job job);

    // Runs `fn` on the queue and waits for it: its value, or its exception rethrown here. Throws
    // CancellationError once shutdown has begun.
    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrent()) {
            return fn();
        }
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto result = task->get_future();
        if (!async([task] { (*task)(); })) {
            throw CancellationError();
        }
        return result.get();
    }

    // Whether the calling thread is this queue's worker.
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] const std::string& label() const { return label_; }

    // Refuses new jobs, finishes the queued ones and joins the worker. Idempotent.
    void shutdown();

private:
    void work();

    const std::string label_;
    const FailureHandler failureHandler_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::mutex joinMutex_;
    std::thread worker_;
};

} // namespace veltrane
