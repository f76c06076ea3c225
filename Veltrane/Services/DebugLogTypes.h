#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

enum class VeltraneDebugLogLevel { info, warning, error };

inline constexpr auto veltraneDebugLogLevelRawValues = makeRawValueTable<VeltraneDebugLogLevel>({
    {VeltraneDebugLogLevel::info, "info"},
    {VeltraneDebugLogLevel::warning, "warning"},
    {VeltraneDebugLogLevel::error, "error"},
});
[[nodiscard]] inline std::string_view toRawValue(VeltraneDebugLogLevel level) {
    return veltraneDebugLogLevelRawValues.toRaw(level);
}
[[nodiscard]] inline std::optional<VeltraneDebugLogLevel>
fromRawValue(std::string_view raw, std::type_identity<VeltraneDebugLogLevel>) {
    return veltraneDebugLogLevelRawValues.fromRaw(raw);
}

// The debug log's level of a line written to a log sink: warnings and errors keep theirs, every
// lower level is recorded as info.
[[nodiscard]] constexpr VeltraneDebugLogLevel veltraneDebugLogLevel(LogLevel level) {
    switch (level) {
    case LogLevel::warning:
        return VeltraneDebugLogLevel::warning;
    case LogLevel::error:
        return VeltraneDebugLogLevel::error;
    case LogLevel::debug:
    case LogLevel::info:
    case LogLevel::notice:
        break;
    }
    return VeltraneDebugLogLevel::info;
}

// Field limits, in user-perceived characters.
inline constexpr long long debugLogTimeTextLimit = 64;
inline constexpr long long debugLogCategoryLimit = 80;
inline constexpr long long debugLogMessageLimit = 1000;
inline constexpr long long debugLogScanIDLimit = 64;
inline constexpr long long debugLogSessionIDLimit = 64;

// One line of the debug log.
struct VeltraneDebugLogEntry {
    std::string recordedAt;
    VeltraneDebugLogLevel level = VeltraneDebugLogLevel::info;
    std::string category;
    std::string message;
    std::optional<std::string> scanID;

    bool operator==(const VeltraneDebugLogEntry&) const = default;
};

// One session: the lines of one launch, oldest first.
struct VeltraneDebugLogDocument {
    std::string sessionID;
    std::string startedAt;
    std::vector<VeltraneDebugLogEntry> entries;

    bool operator==(const VeltraneDebugLogDocument&) const = default;
};

// The lines of one scan, oldest first.
struct VeltraneScanTrace {
    std::string scanID;
    std::string startedAt;
    std::vector<VeltraneDebugLogEntry> entries;

    bool operator==(const VeltraneScanTrace&) const = default;
};

// What display and issue reports read.
struct VeltraneDebugLogSnapshot {
    bool isActive = false;
    std::optional<std::string> currentSessionID;
    std::optional<std::string> previousSessionID;
    std::vector<VeltraneDebugLogEntry> entries;
    std::vector<VeltraneScanTrace> recentScans;

    bool operator==(const VeltraneDebugLogSnapshot&) const = default;
};

void encodeJSON(JSONWriter& writer, const VeltraneDebugLogEntry& entry);
VeltraneDebugLogEntry decodeJSON(const JSONReader& reader,
                                 std::type_identity<VeltraneDebugLogEntry>);
void encodeJSON(JSONWriter& writer, const VeltraneDebugLogDocument& document);
VeltraneDebugLogDocument decodeJSON(const JSONReader& reader,
                                    std::type_identity<VeltraneDebugLogDocument>);
void encodeJSON(JSONWriter& writer, const VeltraneScanTrace& trace);
VeltraneScanTrace decodeJSON(const JSONReader& reader, std::type_identity<VeltraneScanTrace>);
void encodeJSON(JSONWriter& writer, const VeltraneDebugLogSnapshot& snapshot);
VeltraneDebugLogSnapshot decodeJSON(const JSONReader& reader,
                                    std::type_identity<VeltraneDebugLogSnapshot>);

// "2026-01-02T03:04:05.678Z": UTC with milliseconds.
[[nodiscard]] std::string debugLogTimeText(Date date);

// The form of the session and scan-history files: compact, keys sorted at every level, "/" not
// escaped.
[[nodiscard]] JSONCodingOptions debugLogFileCodingOptions();

} // namespace veltrane
