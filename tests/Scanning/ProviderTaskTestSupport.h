#pragma once

// A scanner value for the provider-task tests: a test clock, a recorder that keeps every debug
// line, and a shared event list in which fakes and callbacks note the order things happened in.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Support/Clock.h"

namespace veltrane::testing {

struct RecordedLine {
    VeltraneDebugLogLevel level;
    std::string category;
    std::string message;

    bool operator==(const RecordedLine&) const = default;
};

class ProviderTaskHarness {
public:
    ProviderTaskHarness() {
        scanner.clock = &clock;
        scanner.debugEventRecorder = [this](VeltraneDebugLogLevel level, std::string_view category,
                                            std::string_view message) {
            note("log: " + std::string(message));
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(category), std::string(message)});
        };
        scanner.includesBetaUpdates = [] { return true; };
    }

    void note(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    [[nodiscard]] std::vector<RecordedLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    [[nodiscard]] std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    TestClock clock;
    ApplicationScanner scanner;

private:
    mutable std::mutex mutex_;
    std::vector<RecordedLine> lines_;
    std::vector<std::string> events_;
};

} // namespace veltrane::testing
