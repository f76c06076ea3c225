#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Services/BetaDiagnosticLogEntry.h"
#include "Veltrane/Services/DebugLogModeChange.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Services/UpdateRunTimingSummary.h"
#include "Veltrane/Support/Data.h"

namespace veltrane {

class VeltraneDebugLogWriter;
class UpdateRunTimingStore;

// The decision entries the export carries at most.
inline constexpr long long debugLogExportDecisionLimit = 600;

// The saved debug log: both sessions, the scan traces, the update-decision diagnostics and the
// timings of recent update runs.
struct VeltraneDebugLogExport {
    std::string exportedAt;
    bool isActive = false;
    std::optional<VeltraneDebugLogDocument> currentSession;
    std::optional<VeltraneDebugLogDocument> previousSession;
    std::vector<VeltraneScanTrace> recentScans;
    std::vector<BetaDiagnosticLogEntry> decisionLog;
    std::vector<UpdateRunTimingSummary> updateRuns;

    bool operator==(const VeltraneDebugLogExport&) const = default;
};

void encodeJSON(JSONWriter& writer, const VeltraneDebugLogExport& document);

// UTF-8, pretty-printed, keys sorted at every level, "/" not escaped, dates (of the update runs)
// as ISO 8601. Throws JSONEncodingError.
[[nodiscard]] JSONCodingOptions debugLogExportCodingOptions();
[[nodiscard]] Data encodeDebugLogExport(const VeltraneDebugLogExport& document);

// Gathers the inputs (Debug Mode state, the first 600 decision entries, the stored update runs
// read on the timing store's queue) and builds the export on the writer's queue, behind every line
// already recorded. Throws only when encoding fails.
[[nodiscard]] Data prepareDebugLogExport(VeltraneDebugLogWriter& writer,
                                         const UserDefaultsReader& defaults,
                                         UpdateRunTimingStore& timingStore);

// The save panel of "Save Debug Log...".
struct DebugLogSavePanel {
    std::string title;
    std::string prompt;
    std::string proposedFileName;
    std::vector<std::string> allowedFileExtensions;
    bool canCreateDirectories = true;

    bool operator==(const DebugLogSavePanel&) const = default;
};
[[nodiscard]] DebugLogSavePanel debugLogSavePanel();

// The first step of "Save Debug Log...": the export bytes to hand to the save panel, or the alert
// "Debug Log Could Not Be Prepared" when preparing failed (no panel opens then). The export is
// taken before the panel opens, so lines recorded while it is open are not in the file.
struct DebugLogSaveStart {
    std::optional<Data> bytes;
    std::optional<DebugLogAlert> alert;
};
[[nodiscard]] DebugLogSaveStart beginSaveDebugLog(const std::function<Data()>& prepare);

// The save panel's completion: nothing when the user did not confirm (no location) or the bytes
// were written atomically (replacing any file there); "Debug Log Could Not Be Saved" with the
// error's description when writing failed. The caller shows the alert on the main thread.
[[nodiscard]] std::optional<DebugLogAlert>
writeDebugLogExport(const std::optional<std::filesystem::path>& chosenLocation, const Data& bytes);

// The excerpt for issue reports: up to `limit` entries, chosen first among warnings and errors,
// then among scan lines, then among any, each time newest first; returned in time order. Empty for
// a limit of 0 or below. Pure.
[[nodiscard]] std::vector<VeltraneDebugLogEntry>
selectDebugLogEntries(const std::vector<VeltraneDebugLogEntry>& entries, long long limit);

} // namespace veltrane
