#pragma once

#include <string>

namespace veltrane {

enum class LogLevel { debug, info, notice, warning, error };

struct LogEntry {
    std::string category;
    LogLevel level = LogLevel::info;
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

// Where code reports what it did and what went wrong. The debug log implements it in the
// application; tests capture entries with the log-capture sink.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// A sink that drops every entry, for code paths that run without a log.
class NullLogSink final : public LogSink {
public:
    void write(const LogEntry&) override {}
};

} // namespace veltrane
