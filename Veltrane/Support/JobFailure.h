#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane {

// Receives an exception that escaped a job run on another thread (a posted job, a queued job, a
// timer job, a cancellation action). Exceptions never cross a thread: the runner catches at the
// top of the job and hands the failure here instead.
using FailureHandler = std::function<void(std::exception_ptr)>;

// A readable one-line description of a captured exception: `what()` for standard exceptions, the
// debug description for our own errors, a fixed text for anything else. Never throws.
[[nodiscard]] std::string describeException(const std::exception_ptr& error) noexcept;

// Hands `error` to `handler`, or, when there is no handler, writes one line naming `where` to
// standard error. A handler that throws is itself reported to standard error; nothing propagates.
void reportJobFailure(const FailureHandler& handler, const std::exception_ptr& error,
                      std::string_view where) noexcept;

} // namespace veltrane
