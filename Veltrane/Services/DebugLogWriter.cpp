#include "Veltrane/Services/DebugLogWriter.h"

#include "Veltrane/Services/DebugLogMessageFilter.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

std::string_view compiledArchitectureName() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

VeltraneDebugLogWriter::VeltraneDebugLogWriter(std::filesystem::path rootURL,
                                               DebugModeState debugMode, const Clock& clock,
                                               std::function<void()> willRecord,
                                               VeltraneDebugLogStore::ReadLogData readLogData)
    : debugMode_(debugMode)
    , clock_(clock)
    , willRecord_(std::move(willRecord))
    , store_(std::move(rootURL), std::move(readLogData))
    , queue_(std::string(queueLabel)) {}

VeltraneDebugLogWriter::~VeltraneDebugLogWriter() {
    queue_.shutdown();
}

void VeltraneDebugLogWriter::record(VeltraneDebugLogLevel level, std::string_view category,
                                    std::string_view message, std::optional<Date> date) {
    std::string kept;
    if (debugMode_.isActive()) {
        kept = std::string(message);
    } else if (auto reduced = essentialDebugLogMessage(category, message)) {
        kept = std::move(*reduced);
    } else {
        return;
    }
    enqueue(level, std::string(category), std::move(kept), date.value_or(clock_.now()),
            TaskContext::current().scanID);
}

void VeltraneDebugLogWriter::write(const LogEntry& entry) {
    record(veltraneDebugLogLevel(entry.level), entry.category, entry.message);
}

void VeltraneDebugLogWriter::enqueue(VeltraneDebugLogLevel level, std::string category,
                                     std::string message, Date date,
                                     std::optional<std::string> scanID) {
    queue_.async([this, level, category = std::move(category), message = std::move(message), date,
                  scanID = std::move(scanID)] {
        if (willRecord_) {
            willRecord_();
        }
        VeltraneDebugLogEntry entry{
            .recordedAt = redactPathsAndURLs(debugLogTimeText(date), debugLogTimeTextLimit),
            .level = level,
            .category = redactPathsAndURLs(category, debugLogCategoryLimit),
            .message = tidyDebugLogMessage(message, debugLogMessageLimit),
            .scanID = scanID ? std::optional(redactPathsAndURLs(*scanID, debugLogScanIDLimit))
                             : std::nullopt,
        };
        store_.append(std::move(entry));
    });
}

void VeltraneDebugLogWriter::flush() {
    queue_.sync([this] { store_.flush(); });
}

VeltraneDebugLogSnapshot VeltraneDebugLogWriter::currentDebugLogSnapshot(long long entryLimit) {
    return queue_.sync(
        [this, entryLimit] { return store_.snapshot(isDebugModeActive(), entryLimit); });
}

bool VeltraneDebugLogWriter::startDebugSession(std::string_view buildDescription,
                                               std::string_view releaseChannelText,
                                               std::string_view operatingSystemText) {
    try {
        const UUID id = UUID::random();
        const Date date = clock_.now();
        queue_.sync([&] { store_.startSession(id, date); });
    } catch (const std::exception&) {
        // Silent by design: without a session this process records nothing, and a session whose
        // first write failed stays active and writes again with its next batch.
        return store_.activeDocument().has_value();
    }
    record(VeltraneDebugLogLevel::info, "lifecycle",
           "Debug session started; build=" + std::string(buildDescription) + "; channel=" +
               std::string(releaseChannelText) + "; os=" + std::string(operatingSystemText) +
               "; architecture=" + std::string(compiledArchitectureName()));
    return true;
}

Data VeltraneDebugLogWriter::exportData(const std::vector<BetaDiagnosticLogEntry>& decisionLog,
                                        const std::vector<UpdateRunTimingSummary>& updateRuns) {
    return queue_.sync([&] {
        return store_.exportData(isDebugModeActive(), decisionLog, updateRuns, clock_.now());
    });
}

} // namespace veltrane
