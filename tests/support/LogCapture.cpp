#include "tests/support/LogCapture.h"

#include <algorithm>

namespace veltrane::testing {

void LogCapture::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> LogCapture::messages(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& entry : entries_) {
        if (entry.category == category) {
            found.push_back(entry.message);
        }
    }
    return found;
}

bool LogCapture::contains(std::string_view category, std::string_view substring) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& entry) {
        return entry.category == category && entry.message.find(substring) != std::string::npos;
    });
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace veltrane::testing
