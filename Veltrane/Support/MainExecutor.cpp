#include "Veltrane/Support/MainExecutor.h"

#include <condition_variable>
#include <memory>

namespace veltrane {

namespace {

// One invokeAndWait call, shared between the waiting caller and the job posted to main.
struct Invocation {
    enum class Phase { queued, running, done, dropped };

    std::mutex mutex;
    std::condition_variable_any changed;
    Phase phase = Phase::queued;
    MainExecutor::Job job;
    std::exception_ptr error;
};

// The posted closure's payload. When the executor destroys the job without running it (it shut
// down), the destructor releases the waiting caller.
class InvocationTicket {
public:
    explicit InvocationTicket(std::shared_ptr<Invocation> invocation)
        : invocation_(std::move(invocation)) {}
    InvocationTicket(const InvocationTicket&) = delete;
    InvocationTicket& operator=(const InvocationTicket&) = delete;

    ~InvocationTicket() {
        std::lock_guard lock(invocation_->mutex);
        if (invocation_->phase == Invocation::Phase::queued) {
            invocation_->phase = Invocation::Phase::dropped;
            invocation_->changed.notify_all();
        }
    }

    void run() {
        MainExecutor::Job job;
        {
            std::lock_guard lock(invocation_->mutex);
            if (invocation_->phase != Invocation::Phase::queued) {
                return; // The caller gave up before the job started.
            }
            invocation_->phase = Invocation::Phase::running;
            job = std::move(invocation_->job);
        }
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(invocation_->mutex);
        invocation_->error = error;
        invocation_->phase = Invocation::Phase::done;
        invocation_->changed.notify_all();
    }

private:
    std::shared_ptr<Invocation> invocation_;
};

} // namespace

bool MainExecutor::invokeAndWait(Job job, std::stop_token token) {
    if (token.stop_requested()) {
        return false;
    }
    if (isMainThread()) {
        job();
        return true;
    }
    auto invocation = std::make_shared<Invocation>();
    invocation->job = std::move(job);
    post([ticket = std::make_shared<InvocationTicket>(invocation)] { ticket->run(); });

    using Phase = Invocation::Phase;
    std::unique_lock lock(invocation->mutex);
    invocation->changed.wait(lock, token, [&] {
        return invocation->phase == Phase::done || invocation->phase == Phase::dropped;
    });
    if (invocation->phase == Phase::queued) {
        // Stopped before main picked the job up: it will never run. Destroy it here, on the
        // caller's thread, since it may refer to the caller's locals.
        invocation->phase = Phase::dropped;
        auto abandoned = std::move(invocation->job);
        lock.unlock();
        return false;
    }
    // Already running: it may use the caller's locals, so wait for it whatever the token says.
    invocation->changed.wait(lock, [&] {
        return invocation->phase == Phase::done || invocation->phase == Phase::dropped;
    });
    if (invocation->phase == Phase::dropped) {
        return false;
    }
    if (invocation->error) {
        std::rethrow_exception(invocation->error);
    }
    return true;
}

void MainExecutor::setFailureHandler(FailureHandler handler) {
    std::lock_guard lock(handlerMutex_);
    failureHandler_ = std::move(handler);
}

void MainExecutor::runJob(const Job& job) noexcept {
    try {
        job();
    } catch (...) {
        FailureHandler handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = failureHandler_;
        }
        reportJobFailure(handler, std::current_exception(), "a job on the main thread");
    }
}

} // namespace veltrane
