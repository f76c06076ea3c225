#include "Veltrane/Support/Error.h"

#include <utility>

namespace veltrane {

Error::Error(std::string message)
    : message_(std::move(message))
    , debugDescription_(message_) {}

Error::Error(std::string message, std::string debugDescription)
    : message_(std::move(message))
    , debugDescription_(std::move(debugDescription)) {}

const char* Error::what() const noexcept {
    return message_.c_str();
}

std::string Error::debugDescription() const {
    return debugDescription_;
}

CancellationError::CancellationError()
    : Error("The operation was cancelled.", "CancellationError") {}

void throwIfStopRequested(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw CancellationError();
    }
}

} // namespace veltrane
