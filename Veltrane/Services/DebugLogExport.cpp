#include "Veltrane/Services/DebugLogExport.h"

#include <algorithm>
#include <array>

#include "Veltrane/Services/DebugLogWriter.h"
#include "Veltrane/Services/UpdateRunTimingStore.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Localization.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const VeltraneDebugLogExport& document) {
    writer.field("exportedAt", document.exportedAt);
    writer.field("isActive", document.isActive);
    writer.field("currentSession", document.currentSession);
    writer.field("previousSession", document.previousSession);
    writer.field("recentScans", document.recentScans);
    writer.field("decisionLog", document.decisionLog);
    writer.field("updateRuns", document.updateRuns);
}

JSONCodingOptions debugLogExportCodingOptions() {
    return JSONCodingOptions{
        .dateStrategy = JSONDateStrategy::iso8601,
        .sortedKeys = true,
        .prettyPrinted = true,
        .withoutEscapingSlashes = true,
    };
}

Data encodeDebugLogExport(const VeltraneDebugLogExport& document) {
    return encodeToData(document, debugLogExportCodingOptions());
}

Data prepareDebugLogExport(VeltraneDebugLogWriter& writer, const UserDefaultsReader& defaults,
                           UpdateRunTimingStore& timingStore) {
    const auto decisionLog = loadBetaDiagnosticLogEntries(defaults, debugLogExportDecisionLimit);
    const auto updateRuns = timingStore.load();
    return writer.exportData(decisionLog, updateRuns);
}

DebugLogSavePanel debugLogSavePanel() {
    return DebugLogSavePanel{
        .title = localized("Save Debug Log"),
        .prompt = localized("Save"),
        .proposedFileName = "Veltrane-debug-log.json",
        .allowedFileExtensions = {"json"},
        .canCreateDirectories = true,
    };
}

DebugLogSaveStart beginSaveDebugLog(const std::function<Data()>& prepare) {
    try {
        return DebugLogSaveStart{.bytes = prepare(), .alert = std::nullopt};
    } catch (const std::exception& error) {
        return DebugLogSaveStart{
            .bytes = std::nullopt,
            .alert = makeDebugLogAlert(localized("Debug Log Could Not Be Prepared"), error.what()),
        };
    }
}

std::optional<DebugLogAlert>
writeDebugLogExport(const std::optional<std::filesystem::path>& chosenLocation, const Data& bytes) {
    if (!chosenLocation) {
        return std::nullopt;
    }
    try {
        writeFileAtomically(*chosenLocation, bytes);
    } catch (const std::exception& error) {
        return makeDebugLogAlert(localized("Debug Log Could Not Be Saved"), error.what());
    }
    return std::nullopt;
}

std::vector<VeltraneDebugLogEntry>
selectDebugLogEntries(const std::vector<VeltraneDebugLogEntry>& entries, long long limit) {
    if (limit <= 0 || entries.empty()) {
        return {};
    }
    static constexpr std::array<std::string_view, 8> scanCategories = {
        "scan",          "scan-phase",       "scan-root", "scan-inventory", "scan-enrichment",
        "scan-provider", "scan-persistence", "scan-audio"};
    const auto wanted = static_cast<std::size_t>(limit);
    std::vector<bool> chosen(entries.size(), false);
    std::size_t chosenCount = 0;
    const auto choose = [&](const auto& test) {
        for (std::size_t index = entries.size(); index-- > 0 && chosenCount < wanted;) {
            if (!chosen[index] && test(entries[index])) {
                chosen[index] = true;
                ++chosenCount;
            }
        }
    };
    choose([](const VeltraneDebugLogEntry& entry) {
        return entry.level == VeltraneDebugLogLevel::warning ||
               entry.level == VeltraneDebugLogLevel::error;
    });
    choose([](const VeltraneDebugLogEntry& entry) {
        return std::find(scanCategories.begin(), scanCategories.end(), entry.category) !=
               scanCategories.end();
    });
    choose([](const VeltraneDebugLogEntry&) { return true; });

    std::vector<VeltraneDebugLogEntry> excerpt;
    excerpt.reserve(chosenCount);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (chosen[index]) {
            excerpt.push_back(entries[index]);
        }
    }
    return excerpt;
}

} // namespace veltrane
