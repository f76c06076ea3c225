#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

// The way to the main thread, where the user interface and the view models live.
//
// Jobs run on the main thread in posting order. A job that throws is caught where it runs and
// handed to the failure handler (standard error by default); it never ends the process.
// Implementations call `runJob` to get that behaviour: the application's Qt executor,
// ManualMainExecutor (pumped by its owner, on virtual time) and InlineMainExecutor (for callers
// without a main thread: jobs run at once on the calling thread).
class MainExecutor {
public:
    using Job = std::function<void()>;

    MainExecutor() = default;
    virtual ~MainExecutor() = default;
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;

    // Queues `job` to run on the main thread, also when called from the main thread.
    virtual void post(Job job) = 0;
    // Queues `job` to run on the main thread once `delay` has passed on the executor's clock.
    virtual void postAfter(std::chrono::microseconds delay, Job job) = 0;
    [[nodiscard]] virtual bool isMainThread() const = 0;

    // Runs `job` on the main thread and waits for it: inline when called on the main thread,
    // otherwise posted. Returns true when the job ran. Returns false, without running it, when
    // `token` is stopped before the job starts or the executor discards the job (shut down);
    // the job is then never run, so it may capture the caller's locals by reference. Once the job
    // has started, the call waits for it to end even if stop is requested meanwhile. An exception
    // thrown by the job is rethrown here, in the caller.
    bool invokeAndWait(Job job, std::stop_token token);

    // Like invokeAndWait, for a job that returns a value: the value, or nullopt when the job did
    // not run.
    template <typename F>
    requires(!std::is_void_v<std::invoke_result_t<F&>>)
        std::optional<std::invoke_result_t<F&>> invokeAndWait(F&& fn, std::stop_token token) {
        std::optional<std::invoke_result_t<F&>> result;
        if (!invokeAndWait(Job([&] { result.emplace(fn()); }), std::move(token))) {
            return std::nullopt;
        }
        return result;
    }

    // Where exceptions thrown by posted jobs go; an empty handler writes them to standard error.
    void setFailureHandler(FailureHandler handler);

protected:
    // Runs one job, catching anything it throws and reporting it to the failure handler.
    void runJob(const Job& job) noexcept;

private:
    mutable std::mutex handlerMutex_;
    FailureHandler failureHandler_;
};

} // namespace veltrane
