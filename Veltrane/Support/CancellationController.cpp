#include "Veltrane/Support/CancellationController.h"

#include <utility>

namespace veltrane {

CancellationController::CancellationController(FailureHandler failureHandler)
    : failureHandler_(std::move(failureHandler)) {}

bool CancellationController::add(std::string id, Action action) {
    Action replaced; // Destroyed after the lock is released: its captures may call back in.
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            replaced = std::exchange(actions_[std::move(id)], std::move(action));
            return true;
        }
    }
    run(action);
    return false;
}

bool CancellationController::remove(const std::string& id) {
    Action removed; // Declared first so it is destroyed after the lock is released.
    std::lock_guard lock(mutex_);
    const auto found = actions_.find(id);
    if (found == actions_.end()) {
        return false;
    }
    removed = std::move(found->second);
    actions_.erase(found);
    return true;
}

void CancellationController::cancelAll() {
    std::map<std::string, Action> actions;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        actions.swap(actions_);
    }
    for (const auto& [id, action] : actions) {
        run(action);
    }
}

bool CancellationController::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::size_t CancellationController::count() const {
    std::lock_guard lock(mutex_);
    return actions_.size();
}

void CancellationController::run(const Action& action) const noexcept {
    try {
        action();
    } catch (...) {
        reportJobFailure(failureHandler_, std::current_exception(), "a cancellation action");
    }
}

} // namespace veltrane
