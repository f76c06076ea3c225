#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Veltrane/Support/JobFailure.h"

namespace veltrane {

// Cancel actions of work in flight, by id, with one "cancel everything" switch.
//
// cancelAll runs every registered action once and latches: a second cancelAll runs nothing, and an
// action added afterwards is not kept but run at once, on the adding thread, so work registering
// late is still cancelled. Actions always run outside the lock, so they may call back into the
// controller. An action that throws is reported to the failure handler and does not stop the
// others. Thread-safe.
class CancellationController {
public:
    using Action = std::function<void()>;

    explicit CancellationController(FailureHandler failureHandler = {});
    CancellationController(const CancellationController&) = delete;
    CancellationController& operator=(const CancellationController&) = delete;

    // Registers `action` under `id`, replacing (without running) an action of the same id.
    // Returns true when registered; false when cancelAll already happened, in which case the
    // action has been run before this returns.
    bool add(std::string id, Action action);
    // Forgets the action of `id` without running it. Returns whether there was one.
    bool remove(const std::string& id);
    // Runs every registered action once (in id order) and latches; idempotent.
    void cancelAll();

    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] std::size_t count() const;

private:
    void run(const Action& action) const noexcept;

    mutable std::mutex mutex_;
    std::map<std::string, Action> actions_;
    bool cancelled_ = false;
    FailureHandler failureHandler_;
};

} // namespace veltrane
