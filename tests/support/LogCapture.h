#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/Log.h"

namespace veltrane::testing {

// A log sink that keeps every entry, for tests that check what code reported. Safe to write from
// any thread.
class LogCapture final : public LogSink {
public:
    void write(const LogEntry& entry) override;

    // Every entry so far, in the order written.
    [[nodiscard]] std::vector<LogEntry> entries() const;
    // The messages of one category, in the order written.
    [[nodiscard]] std::vector<std::string> messages(std::string_view category) const;
    // Whether an entry of `category` has `substring` in its message.
    [[nodiscard]] bool contains(std::string_view category, std::string_view substring) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace veltrane::testing
