#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Veltrane/Services/BetaDiagnosticLogEntry.h"
#include "Veltrane/Services/DebugLogFiles.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Services/UpdateRunTimingSummary.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

// What identifies one version of a session file for the saved-log cache.
struct SavedLogIdentity {
    Date modifiedAt{};
    std::uint64_t size = 0;
    std::uint64_t fileNumber = 0;

    bool operator==(const SavedLogIdentity&) const = default;
};

// The in-memory session of the debug log with its caps, eviction, de-duplication and scan traces,
// and its three files. Every operation holds the store's lock for its whole run, file work
// included. The writer (VeltraneDebugLogWriter) runs all of them on its serial queue except
// hasSavedLog, which menus call directly.
class VeltraneDebugLogStore {
public:
    using ReadLogData = std::function<std::optional<Data>(const std::filesystem::path&)>;

    static constexpr std::size_t defaultMaximumStoredEntries = 1000;
    static constexpr std::size_t defaultPersistenceStride = 32;
    static constexpr std::size_t maximumRecentScans = 3;
    static constexpr std::size_t maximumScanTraceEntries = 600;

    explicit VeltraneDebugLogStore(std::filesystem::path rootURL,
                                   ReadLogData readLogData = readLogFileData,
                                   std::size_t maximumStoredEntries = defaultMaximumStoredEntries,
                                   std::size_t persistenceStride = defaultPersistenceStride);
    VeltraneDebugLogStore(const VeltraneDebugLogStore&) = delete;
    VeltraneDebugLogStore& operator=(const VeltraneDebugLogStore&) = delete;

    // Starts this process's session: creates the folder, reads the scan history back, turns the
    // current-session file into the previous one and writes the new, empty session. Does nothing
    // when a session is active. Throws FileIOError when the folder cannot be made, the rotation
    // fails (no session then) or the first write fails (the session stays active and later writes
    // try again).
    void startSession(const UUID& id, Date date);

    // Adds one built entry: dropped without an active session and as a repeat of the last
    // "scan-phase" line; evicts past the cap; writes at milestones and every 32nd pending entry.
    // Write failures are silent and retried by the next write.
    void append(VeltraneDebugLogEntry entry);

    // Writes pending entries, if any; a failure is silent.
    void flush();

    // Previous then current session, keeping the last max(entryLimit, 0) entries.
    [[nodiscard]] VeltraneDebugLogSnapshot snapshot(bool isActive, long long entryLimit);

    // The export document (see VeltraneDebugLogExport), encoded. Throws JSONEncodingError.
    [[nodiscard]] Data exportData(bool isActive,
                                  const std::vector<BetaDiagnosticLogEntry>& decisionLog,
                                  const std::vector<UpdateRunTimingSummary>& updateRuns,
                                  Date exportedAt);

    // Whether the current or the previous session holds any entry.
    [[nodiscard]] bool hasSavedLog();
    // Whether that session file holds at least one entry, cached by the file's identity.
    [[nodiscard]] bool savedLogHasEntries(const std::filesystem::path& file);

    // The traces of "scan-history.json", the last 3 at most; empty for any failure.
    [[nodiscard]] std::vector<VeltraneScanTrace> loadScanHistory() const;

    // Which entry goes when the session is over its cap: the oldest "detection-decision" info
    // line, else the oldest info line of a chatty category, else the oldest info line of any
    // category that is not kept for its own sake, else the oldest line. Nothing for an empty list.
    [[nodiscard]] static std::optional<std::size_t>
    evictionIndex(const std::vector<VeltraneDebugLogEntry>& entries);
    // Whether the entry is written at once rather than with the next batch.
    [[nodiscard]] static bool isWriteMilestone(const VeltraneDebugLogEntry& entry);

    [[nodiscard]] const std::filesystem::path& rootURL() const { return rootURL_; }
    [[nodiscard]] std::filesystem::path sessionFileURL() const;
    [[nodiscard]] std::filesystem::path previousSessionFileURL() const;
    [[nodiscard]] std::filesystem::path scanHistoryFileURL() const;

    // State, for the writer's callers and tests.
    [[nodiscard]] std::optional<VeltraneDebugLogDocument> activeDocument() const;
    [[nodiscard]] std::size_t pendingEntryCount() const;
    [[nodiscard]] std::vector<VeltraneScanTrace> recentScans() const;

private:
    void persistLocked(const VeltraneDebugLogDocument& document);
    void updateScanTraceLocked(const VeltraneDebugLogEntry& entry);
    bool savedLogHasEntriesLocked(const std::filesystem::path& file);

    mutable std::mutex lock_;
    const std::filesystem::path rootURL_;
    const std::size_t maximumStoredEntries_;
    const std::size_t persistenceStride_;
    const ReadLogData readLogData_;
    std::map<std::filesystem::path, std::pair<SavedLogIdentity, bool>> savedLogPresence_;
    std::optional<VeltraneDebugLogDocument> activeDocument_;
    std::size_t pendingEntryCount_ = 0;
    std::vector<VeltraneScanTrace> recentScans_;
    bool scanHistoryNeedsPersistence_ = false;
};

} // namespace veltrane
