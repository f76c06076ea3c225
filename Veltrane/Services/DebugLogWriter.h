#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/BetaDiagnosticLogEntry.h"
#include "Veltrane/Services/DebugLogMode.h"
#include "Veltrane/Services/DebugLogStore.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Services/UpdateRunTimingSummary.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/SerialQueue.h"

namespace veltrane {

// The architecture this program was compiled for, as the session's first line names it.
[[nodiscard]] std::string_view compiledArchitectureName();

// The application's one debug log. Every component that records what it does holds it as a
// LogSink&. Recording only filters (with Debug Mode off), reads the calling task's scan id and
// queues a job; sanitising, storing, eviction and file writes run on one serial queue. Flush,
// snapshot, export and session start wait for that queue, so they see every line recorded before
// them.
class VeltraneDebugLogWriter final : public LogSink {
public:
    static constexpr std::string_view queueLabel =
        "com.zantiva-technologies.veltrane.debug-log-writer";

    // `willRecord` runs on the queue before each entry is built (tests use it to hold the queue).
    VeltraneDebugLogWriter(std::filesystem::path rootURL, DebugModeState debugMode,
                           const Clock& clock = systemClock(),
                           std::function<void()> willRecord = {},
                           VeltraneDebugLogStore::ReadLogData readLogData = readLogFileData);
    // Finishes every queued job before it goes.
    ~VeltraneDebugLogWriter() override;
    VeltraneDebugLogWriter(const VeltraneDebugLogWriter&) = delete;
    VeltraneDebugLogWriter& operator=(const VeltraneDebugLogWriter&) = delete;

    // Records one line; `date` defaults to now. Returns at once, never fails, any thread. With
    // Debug Mode off only the essential lines are kept, in reduced form.
    void record(VeltraneDebugLogLevel level, std::string_view category, std::string_view message,
                std::optional<Date> date = std::nullopt);

    // LogSink: debug, info and notice are recorded as info.
    void write(const LogEntry& entry) override;

    // Queues one job that builds the entry (fields sanitised and cut to their limits) and appends
    // it. No filtering here.
    void enqueue(VeltraneDebugLogLevel level, std::string category, std::string message, Date date,
                 std::optional<std::string> scanID);

    // Writes pending lines now and waits for it (normal termination, after its lifecycle line).
    void flush();

    // Waits for the queue, then snapshots (callers ask for 1000 entries).
    [[nodiscard]] VeltraneDebugLogSnapshot currentDebugLogSnapshot(long long entryLimit);

    // Starts this launch's session on the queue, waiting for it, then records "Debug session
    // started; build=...; channel=...; os=...; architecture=...". A failed start is silent: the
    // process then records nothing. Returns whether a session is active.
    bool startDebugSession(std::string_view buildDescription, std::string_view releaseChannelText,
                           std::string_view operatingSystemText);

    // The encoded export, built on the queue after every line queued before. Throws the
    // encoder's error.
    [[nodiscard]] Data exportData(const std::vector<BetaDiagnosticLogEntry>& decisionLog,
                                  const std::vector<UpdateRunTimingSummary>& updateRuns);

    [[nodiscard]] bool isDebugModeActive() const { return debugMode_.isActive(); }
    // hasSavedLog is called directly from the main thread; the rest of the store is the queue's.
    [[nodiscard]] VeltraneDebugLogStore& store() { return store_; }

private:
    DebugModeState debugMode_;
    const Clock& clock_;
    std::function<void()> willRecord_;
    VeltraneDebugLogStore store_;
    // Last, so it is shut down (its jobs finished) before the store goes.
    SerialQueue queue_;
};

} // namespace veltrane
