#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace veltrane {

// What decided a race of a task against a deadline and a stop token.
enum class DeadlineRaceOutcome { completed, deadlinePassed, stopped };

// The outcome of runWithDeadline, with the task's value exactly when it completed first.
template <typename T>
struct DeadlineRaceResult {
    DeadlineRaceOutcome outcome = DeadlineRaceOutcome::stopped;
    std::optional<T> value;
};

// Returns once the deadline has passed. When `stop` is requested first it returns or throws
// (CancellationError, typically); either way the deadline then does not count.
using DeadlineWait = std::function<void(const std::stop_token& stop)>;

// The task context the raced task runs with: the caller's, or an empty one (detached work).
// The deadline always runs with the caller's.
enum class DeadlineTaskContext { inherited, detached };

namespace detail {

// The race behind runWithDeadline. `attempt` runs on the task's child and returns true when it
// produced the value (stored where its caller reads it once this returns `completed`).
DeadlineRaceOutcome raceAgainstDeadline(std::function<bool(std::stop_token)> attempt,
                                        DeadlineWait waitForDeadline, const std::stop_token& stop,
                                        DeadlineTaskContext context);

} // namespace detail

// Runs `task(stopToken)` on a child of its own, raced against `waitForDeadline` (on a second
// child) and against `stop`: whichever comes first decides. The task returns std::optional<T>; a
// value completes the race, while nullopt (or an exception, which never crosses the thread) gives
// up the task's claim and leaves the decision to the deadline or the stop. Returns at once with
// `stopped` when `stop` is already requested; neither child then runs.
//
// Once decided, both children are asked to stop. The deadline child is joined; a task still
// running is not waited for: it goes on to LateChildren and whatever it returns is dropped. So the
// task must own what it uses (capture by value or shared_ptr), and whatever it references must
// outlive it or be drained first.
template <typename Task>
requires std::is_invocable_v<Task&, std::stop_token>
auto runWithDeadline(Task task, DeadlineWait waitForDeadline, const std::stop_token& stop,
                     DeadlineTaskContext context = DeadlineTaskContext::inherited) {
    using Value = typename std::invoke_result_t<Task&, std::stop_token>::value_type;
    // Shared with a task that may outlive this call; read here only once the task completed.
    auto slot = std::make_shared<std::optional<Value>>();
    auto attempt = [slot, task = std::make_shared<Task>(std::move(task))](std::stop_token token) {
        auto value = (*task)(std::move(token));
        if (!value) {
            return false;
        }
        *slot = std::move(value);
        return true;
    };
    DeadlineRaceResult<Value> result;
    result.outcome =
        detail::raceAgainstDeadline(std::move(attempt), std::move(waitForDeadline), stop, context);
    if (result.outcome == DeadlineRaceOutcome::completed) {
        result.value = std::move(*slot);
    }
    return result;
}

} // namespace veltrane
