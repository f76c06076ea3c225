#pragma once

// A scanner value for the provider-task tests: a test clock, a log that keeps every debug line,
// and a shared event list in which fakes and callbacks note the order things happened in.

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
        scanner.context.setClock(clock);
        scanner.context.log = &log_;
        scanner.includesBetaUpdates = [] { return true; };
    }
    ProviderTaskHarness(const ProviderTaskHarness&) = delete;
    ProviderTaskHarness& operator=(const ProviderTaskHarness&) = delete;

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
    // Notes each line as an event too, so tests see it in order with the fakes' calls.
    class Log final : public LogSink {
    public:
        explicit Log(ProviderTaskHarness& harness)
            : harness_(harness) {}
        void write(const LogEntry& entry) override {
            harness_.note("log: " + entry.message);
            std::lock_guard lock(harness_.mutex_);
            harness_.lines_.push_back(
                {veltraneDebugLogLevel(entry.level), entry.category, entry.message});
        }

    private:
        ProviderTaskHarness& harness_;
    };

    mutable std::mutex mutex_;
    std::vector<RecordedLine> lines_;
    Log log_{*this};
    std::vector<std::string> events_;
};

} // namespace veltrane::testing
