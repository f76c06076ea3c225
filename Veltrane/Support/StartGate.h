#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>

namespace veltrane {

// A gate decided once, for any number of waiters: it opens, or it fails with a reason. The first
// decision wins; later ones are ignored. Thread-safe. Waiters are notified before the lock is
// released, so a waiter may destroy the gate as soon as it returns.
class StartGate {
public:
    enum class State { undecided, open, failed };

    StartGate() = default;
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    // Opens the gate. Returns false when it was decided already.
    bool open();
    // Fails the gate with `reason`, which every waiter rethrows. Returns false when it was
    // decided already. A null reason is replaced by a generic error.
    bool fail(std::exception_ptr reason);

    // Returns once the gate is open. Rethrows the failure reason when it failed; throws
    // CancellationError when `token` is stopped before the gate is decided.
    void wait(std::stop_token token = {}) const;

    [[nodiscard]] State state() const;
    [[nodiscard]] bool isOpen() const { return state() == State::open; }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    State state_ = State::undecided;
    std::exception_ptr reason_;
};

} // namespace veltrane
