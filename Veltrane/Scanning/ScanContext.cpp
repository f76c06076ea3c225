#include "Veltrane/Scanning/ScanContext.h"

#include <string>

#include "Veltrane/Support/InlineMainExecutor.h"

namespace veltrane {

namespace {

LogLevel logLevel(VeltraneDebugLogLevel level) {
    switch (level) {
    case VeltraneDebugLogLevel::info:
        return LogLevel::info;
    case VeltraneDebugLogLevel::warning:
        return LogLevel::warning;
    case VeltraneDebugLogLevel::error:
        return LogLevel::error;
    }
    return LogLevel::info;
}

} // namespace

ScanContext::ScanContext()
    : clock_(&systemClock())
    , inlineMainExecutor_(std::make_shared<InlineMainExecutor>(*clock_))
    , mainExecutor_(inlineMainExecutor_.get()) {}

void ScanContext::setClock(const Clock& clock) {
    clock_ = &clock;
    if (inlineMainExecutor_) {
        inlineMainExecutor_ = std::make_shared<InlineMainExecutor>(clock);
        mainExecutor_ = inlineMainExecutor_.get();
    }
}

void ScanContext::setMainExecutor(MainExecutor& executor) {
    inlineMainExecutor_.reset();
    mainExecutor_ = &executor;
}

void ScanContext::record(VeltraneDebugLogLevel level, std::string_view category,
                         std::string_view message) const {
    if (log != nullptr) {
        log->write(LogEntry{std::string(category), logLevel(level), std::string(message)});
    }
}

DeadlineWait ScanContext::deadline(std::uint64_t nanoseconds) const {
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<std::uint64_t, std::nano>(nanoseconds));
    return [clock = clock_, duration](const std::stop_token& stop) {
        (void)clock->sleep(duration, stop);
    };
}

} // namespace veltrane
