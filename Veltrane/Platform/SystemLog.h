#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "Veltrane/Support/Log.h"

namespace veltrane {

// The system's own log, apart from our debug log: for the few events an administrator should find
// there.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void log(LogLevel level, std::string_view category, std::string_view message) = 0;
};

// syslog(3), under the identity "Veltrane". Messages are passed as data, never as a format.
class LinuxSystemLog final : public SystemLog {
public:
    LinuxSystemLog();
    void log(LogLevel level, std::string_view category, std::string_view message) override;
};

// Records entries for tests.
class FakeSystemLog final : public SystemLog {
public:
    void log(LogLevel level, std::string_view category, std::string_view message) override;
    [[nodiscard]] std::vector<LogEntry> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace veltrane
