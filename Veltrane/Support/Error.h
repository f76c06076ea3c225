#pragma once

#include <exception>
#include <stop_token>
#include <string>

namespace veltrane {

// Base of every named error. `what()` is the sentence shown to the user; `debugDescription()` is
// the case with its values, written to logs.
class Error : public std::exception {
public:
    explicit Error(std::string message);
    Error(std::string message, std::string debugDescription);

    [[nodiscard]] const char* what() const noexcept override;
    [[nodiscard]] virtual std::string debugDescription() const;

private:
    std::string message_;
    std::string debugDescription_;
};

// The one error for a task that was asked to stop.
class CancellationError : public Error {
public:
    CancellationError();
};

// Throws CancellationError when stop was requested on the token.
void throwIfStopRequested(const std::stop_token& token);

} // namespace veltrane
