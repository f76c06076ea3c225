#include "Veltrane/Services/DebugLogStore.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "Veltrane/Services/DebugLogExport.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/FileIO.h"

namespace veltrane {
namespace {

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isInfo(const VeltraneDebugLogEntry& entry) {
    return entry.level == VeltraneDebugLogLevel::info;
}

bool isScanStart(const VeltraneDebugLogEntry& entry) {
    return entry.category == "scan" && (entry.message == "Tracked scan started." ||
                                        startsWith(entry.message, "Full scan started;"));
}

bool joinsScanTrace(const VeltraneDebugLogEntry& entry) {
    return startsWith(entry.category, "scan") || entry.category == "command" ||
           entry.level != VeltraneDebugLogLevel::info;
}

std::optional<std::size_t>
firstIndex(const std::vector<VeltraneDebugLogEntry>& entries,
           const std::function<bool(const VeltraneDebugLogEntry&)>& test) {
    const auto found = std::find_if(entries.begin(), entries.end(), test);
    if (found == entries.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - entries.begin());
}

// The file's identity, or nothing when its attributes cannot be read.
std::optional<SavedLogIdentity> fileIdentity(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const auto modified = std::chrono::seconds(status.st_mtim.tv_sec) +
                          std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::nanoseconds(status.st_mtim.tv_nsec));
    return SavedLogIdentity{
        .modifiedAt = Date(std::chrono::duration_cast<std::chrono::microseconds>(modified)),
        .size = static_cast<std::uint64_t>(status.st_size),
        .fileNumber = static_cast<std::uint64_t>(status.st_ino),
    };
}

bool pathExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

[[noreturn]] void throwFileError(const std::filesystem::path& path, const std::string& what,
                                 const std::error_code& error) {
    throw FileIOError(FileIOError::Kind::cannotWrite, path, what + ": " + error.message());
}

} // namespace

VeltraneDebugLogStore::VeltraneDebugLogStore(std::filesystem::path rootURL, ReadLogData readLogData,
                                             std::size_t maximumStoredEntries,
                                             std::size_t persistenceStride)
    : rootURL_(std::move(rootURL))
    , maximumStoredEntries_(maximumStoredEntries)
    , persistenceStride_(persistenceStride)
    , readLogData_(readLogData ? std::move(readLogData) : ReadLogData(readLogFileData)) {}

std::filesystem::path VeltraneDebugLogStore::sessionFileURL() const {
    return rootURL_ / debugLogSessionFileName;
}

std::filesystem::path VeltraneDebugLogStore::previousSessionFileURL() const {
    return rootURL_ / debugLogPreviousSessionFileName;
}

std::filesystem::path VeltraneDebugLogStore::scanHistoryFileURL() const {
    return rootURL_ / debugLogScanHistoryFileName;
}

void VeltraneDebugLogStore::startSession(const UUID& id, Date date) {
    std::lock_guard guard(lock_);
    if (activeDocument_) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(rootURL_, error);
    if (error || !std::filesystem::is_directory(rootURL_)) {
        throwFileError(rootURL_, "could not create the debug-log folder", error);
    }
    recentScans_ = loadScanHistory();

    const auto current = sessionFileURL();
    const auto previous = previousSessionFileURL();
    if (pathExists(current)) {
        if (pathExists(previous) && !std::filesystem::remove(previous, error)) {
            throwFileError(previous, "could not remove the previous session", error);
        }
        std::filesystem::rename(current, previous, error);
        if (error) {
            throwFileError(current, "could not keep the last session", error);
        }
    }

    activeDocument_ = VeltraneDebugLogDocument{
        .sessionID = redactPathsAndURLs(id.lowercaseString(), debugLogSessionIDLimit),
        .startedAt = redactPathsAndURLs(debugLogTimeText(date), debugLogTimeTextLimit),
        .entries = {},
    };
    writeDebugLogDocument(*activeDocument_, current);
    pendingEntryCount_ = 0;
}

void VeltraneDebugLogStore::append(VeltraneDebugLogEntry entry) {
    std::lock_guard guard(lock_);
    if (!activeDocument_) {
        return;
    }
    auto& entries = activeDocument_->entries;
    if (entry.category == "scan-phase" && !entries.empty()) {
        const auto& last = entries.back();
        if (last.category == entry.category && last.message == entry.message &&
            last.scanID == entry.scanID) {
            return;
        }
    }
    entries.push_back(entry);
    updateScanTraceLocked(entry);
    while (entries.size() > maximumStoredEntries_) {
        const auto index = evictionIndex(entries);
        if (!index) {
            break;
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*index));
    }
    ++pendingEntryCount_;
    if (isWriteMilestone(entry) || pendingEntryCount_ >= persistenceStride_) {
        try {
            persistLocked(*activeDocument_);
            pendingEntryCount_ = 0;
        } catch (const std::exception&) {
            // The entries stay in memory; the next milestone, batch or flush writes them again.
        }
    }
}

void VeltraneDebugLogStore::flush() {
    std::lock_guard guard(lock_);
    if (pendingEntryCount_ == 0 || !activeDocument_) {
        return;
    }
    try {
        persistLocked(*activeDocument_);
        pendingEntryCount_ = 0;
    } catch (const std::exception&) {
        // Kept pending for the next write.
    }
}

VeltraneDebugLogSnapshot VeltraneDebugLogStore::snapshot(bool isActive, long long entryLimit) {
    std::lock_guard guard(lock_);
    const auto current = activeDocument_ ? activeDocument_ : loadDebugLogDocument(sessionFileURL());
    const auto previous = loadDebugLogDocument(previousSessionFileURL());

    std::vector<VeltraneDebugLogEntry> entries;
    if (previous) {
        entries = previous->entries;
    }
    if (current) {
        entries.insert(entries.end(), current->entries.begin(), current->entries.end());
    }
    const auto keep = static_cast<std::size_t>(std::max(entryLimit, 0LL));
    if (entries.size() > keep) {
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - keep));
    }
    return VeltraneDebugLogSnapshot{
        .isActive = isActive,
        .currentSessionID = current ? std::optional(current->sessionID) : std::nullopt,
        .previousSessionID = previous ? std::optional(previous->sessionID) : std::nullopt,
        .entries = std::move(entries),
        .recentScans = activeDocument_ ? recentScans_ : loadScanHistory(),
    };
}

Data VeltraneDebugLogStore::exportData(bool isActive,
                                       const std::vector<BetaDiagnosticLogEntry>& decisionLog,
                                       const std::vector<UpdateRunTimingSummary>& updateRuns,
                                       Date exportedAt) {
    std::lock_guard guard(lock_);
    const VeltraneDebugLogExport document{
        .exportedAt = debugLogTimeText(exportedAt),
        .isActive = isActive,
        .currentSession =
            activeDocument_ ? activeDocument_ : loadDebugLogDocument(sessionFileURL()),
        .previousSession = loadDebugLogDocument(previousSessionFileURL()),
        .recentScans = activeDocument_ ? recentScans_ : loadScanHistory(),
        .decisionLog = decisionLog,
        .updateRuns = updateRuns,
    };
    return encodeDebugLogExport(document);
}

bool VeltraneDebugLogStore::hasSavedLog() {
    std::lock_guard guard(lock_);
    if (activeDocument_) {
        if (!activeDocument_->entries.empty()) {
            return true;
        }
    } else if (savedLogHasEntriesLocked(sessionFileURL())) {
        return true;
    }
    return savedLogHasEntriesLocked(previousSessionFileURL());
}

bool VeltraneDebugLogStore::savedLogHasEntries(const std::filesystem::path& file) {
    std::lock_guard guard(lock_);
    return savedLogHasEntriesLocked(file);
}

bool VeltraneDebugLogStore::savedLogHasEntriesLocked(const std::filesystem::path& file) {
    const auto identity = fileIdentity(file);
    if (!identity) {
        savedLogPresence_.erase(file);
        return false;
    }
    if (const auto cached = savedLogPresence_.find(file);
        cached != savedLogPresence_.end() && cached->second.first == *identity) {
        return cached->second.second;
    }
    const auto document = decodeDebugLogDocument(readLogData_(file));
    const bool hasEntries = document && !document->entries.empty();
    savedLogPresence_.insert_or_assign(file, std::pair(*identity, hasEntries));
    return hasEntries;
}

std::vector<VeltraneScanTrace> VeltraneDebugLogStore::loadScanHistory() const {
    const auto bytes = readLogFileData(scanHistoryFileURL());
    if (!bytes) {
        return {};
    }
    std::vector<VeltraneScanTrace> traces;
    try {
        traces = decodeFromData<std::vector<VeltraneScanTrace>>(*bytes);
    } catch (const std::exception&) {
        return {};
    }
    if (traces.size() > maximumRecentScans) {
        traces.erase(traces.begin(), traces.end() - maximumRecentScans);
    }
    return traces;
}

std::optional<std::size_t>
VeltraneDebugLogStore::evictionIndex(const std::vector<VeltraneDebugLogEntry>& entries) {
    if (auto index = firstIndex(entries, [](const auto& entry) {
            return isInfo(entry) && entry.category == "detection-decision";
        })) {
        return index;
    }
    if (auto index = firstIndex(entries, [](const auto& entry) {
            return isInfo(entry) &&
                   isOneOf(entry.category, {"command", "inventory", "network", "scan-provider"});
        })) {
        return index;
    }
    if (auto index = firstIndex(entries, [](const auto& entry) {
            return isInfo(entry) &&
                   !isOneOf(entry.category, {"lifecycle", "operation", "operation-result",
                                             "update-session-performance"});
        })) {
        return index;
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return 0;
}

bool VeltraneDebugLogStore::isWriteMilestone(const VeltraneDebugLogEntry& entry) {
    return entry.level != VeltraneDebugLogLevel::info ||
           isOneOf(entry.category, {"lifecycle", "scan", "scan-phase", "scan-persistence"}) ||
           (entry.category == "scan-provider" &&
            startsWith(entry.message, "Update source check started;"));
}

void VeltraneDebugLogStore::updateScanTraceLocked(const VeltraneDebugLogEntry& entry) {
    if (!entry.scanID) {
        return;
    }
    auto trace = std::find_if(recentScans_.begin(), recentScans_.end(), [&](const auto& candidate) {
        return candidate.scanID == entry.scanID;
    });
    if (trace == recentScans_.end()) {
        if (!isScanStart(entry)) {
            return;
        }
        recentScans_.push_back(VeltraneScanTrace{
            .scanID = *entry.scanID, .startedAt = entry.recordedAt, .entries = {}});
        if (recentScans_.size() > maximumRecentScans) {
            recentScans_.erase(recentScans_.begin(), recentScans_.end() - maximumRecentScans);
        }
        trace = recentScans_.end() - 1;
    }
    if (!joinsScanTrace(entry)) {
        return;
    }
    trace->entries.push_back(entry);
    scanHistoryNeedsPersistence_ = true;
    auto& entries = trace->entries;
    while (entries.size() > maximumScanTraceEntries) {
        auto removable = std::find_if(entries.begin(), entries.end(), [](const auto& candidate) {
            return candidate.category != "scan";
        });
        entries.erase(removable == entries.end() ? entries.begin() : removable);
    }
}

void VeltraneDebugLogStore::persistLocked(const VeltraneDebugLogDocument& document) {
    writeDebugLogDocument(document, sessionFileURL());
    if (scanHistoryNeedsPersistence_) {
        writeFileAtomically(scanHistoryFileURL(),
                            encodeToString(recentScans_, debugLogFileCodingOptions()));
        scanHistoryNeedsPersistence_ = false;
    }
}

std::optional<VeltraneDebugLogDocument> VeltraneDebugLogStore::activeDocument() const {
    std::lock_guard guard(lock_);
    return activeDocument_;
}

std::size_t VeltraneDebugLogStore::pendingEntryCount() const {
    std::lock_guard guard(lock_);
    return pendingEntryCount_;
}

std::vector<VeltraneScanTrace> VeltraneDebugLogStore::recentScans() const {
    std::lock_guard guard(lock_);
    return recentScans_;
}

} // namespace veltrane
