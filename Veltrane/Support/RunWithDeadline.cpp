#include "Veltrane/Support/RunWithDeadline.h"

#include <exception>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/StartGate.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/TaskGroup.h"

namespace veltrane::detail {

DeadlineRaceOutcome raceAgainstDeadline(std::function<bool(std::stop_token)> attempt,
                                        DeadlineWait waitForDeadline, const std::stop_token& stop,
                                        DeadlineTaskContext context) {
    if (stop.stop_requested()) {
        return DeadlineRaceOutcome::stopped;
    }

    // What the children share with this call: the first outcome wins; the gate lets the deadline
    // start counting only once both children exist, and keeps both from starting after a stop.
    auto decided = std::make_shared<OneShot<DeadlineRaceOutcome>>();
    auto gate = std::make_shared<StartGate>();

    // Not stopped through the caller's token: the stop callback below decides first, then stops
    // the children itself.
    TaskGroup<void> task(1, std::stop_token{});
    {
        std::optional<TaskContext::Scope> detached;
        if (context == DeadlineTaskContext::detached) {
            detached.emplace(TaskContext{});
        }
        task.spawn([attempt = std::move(attempt), decided, gate](std::stop_token token) {
            try {
                gate->wait(token);
            } catch (...) {
                return; // Stopped before the race began.
            }
            if (token.stop_requested()) {
                return;
            }
            bool produced = false;
            try {
                produced = attempt(token);
            } catch (...) {
                produced = false; // No value: the deadline or the stop decides.
            }
            if (produced) {
                decided->resolve(DeadlineRaceOutcome::completed);
            }
        });
    }

    TaskGroup<void> deadline(1, std::stop_token{});
    deadline.spawn([wait = std::move(waitForDeadline), decided, gate](std::stop_token token) {
        try {
            gate->wait(token);
        } catch (...) {
            return;
        }
        if (token.stop_requested()) {
            return;
        }
        try {
            wait(token);
        } catch (...) {
            return; // Stopped while waiting.
        }
        if (!token.stop_requested()) {
            decided->resolve(DeadlineRaceOutcome::deadlinePassed);
        }
    });

    gate->open();
    DeadlineRaceOutcome outcome = DeadlineRaceOutcome::stopped;
    {
        const std::stop_callback onStop(stop, [&] {
            gate->fail(std::make_exception_ptr(CancellationError()));
            decided->resolve(DeadlineRaceOutcome::stopped);
            task.requestStop();
            deadline.requestStop();
        });
        outcome = *decided->wait();
    }
    task.requestStop();
    deadline.requestStop();
    // A task still running is not waited for; the deadline child ends at once on its stop and is
    // joined when its group goes.
    task.abandon();
    return outcome;
}

} // namespace veltrane::detail
