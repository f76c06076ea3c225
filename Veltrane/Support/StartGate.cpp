#include "Veltrane/Support/StartGate.h"

#include "Veltrane/Support/Error.h"

namespace veltrane {

bool StartGate::open() {
    std::lock_guard lock(mutex_);
    if (state_ != State::undecided) {
        return false;
    }
    state_ = State::open;
    changed_.notify_all();
    return true;
}

bool StartGate::fail(std::exception_ptr reason) {
    if (!reason) {
        reason = std::make_exception_ptr(Error("The start failed.", "StartGate failed"));
    }
    std::lock_guard lock(mutex_);
    if (state_ != State::undecided) {
        return false;
    }
    state_ = State::failed;
    reason_ = std::move(reason);
    changed_.notify_all();
    return true;
}

void StartGate::wait(std::stop_token token) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, token, [&] { return state_ != State::undecided; });
    switch (state_) {
    case State::open:
        return;
    case State::failed:
        std::rethrow_exception(reason_);
    case State::undecided:
        break;
    }
    throw CancellationError();
}

StartGate::State StartGate::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

} // namespace veltrane
