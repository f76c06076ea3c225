#include "Veltrane/Platform/SystemLog.h"

#include <string>

#include <syslog.h>

namespace veltrane {
namespace {

int priority(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::notice:
        return LOG_NOTICE;
    case LogLevel::warning:
        return LOG_WARNING;
    case LogLevel::error:
        return LOG_ERR;
    }
    return LOG_NOTICE;
}

// syslog keeps one connection per process, so it is opened once whatever the number of loggers.
std::once_flag openOnce;

} // namespace

LinuxSystemLog::LinuxSystemLog() {
    std::call_once(openOnce, [] { ::openlog("Veltrane", LOG_PID, LOG_USER); });
}

void LinuxSystemLog::log(LogLevel level, std::string_view category, std::string_view message) {
    std::string line;
    line.reserve(category.size() + message.size() + 3);
    line += '[';
    line += category;
    line += "] ";
    line += message;
    ::syslog(priority(level), "%s", line.c_str());
}

void FakeSystemLog::log(LogLevel level, std::string_view category, std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back(LogEntry{std::string(category), level, std::string(message)});
}

std::vector<LogEntry> FakeSystemLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

} // namespace veltrane
