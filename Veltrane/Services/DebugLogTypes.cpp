#include "Veltrane/Services/DebugLogTypes.h"

namespace veltrane {

void encodeJSON(JSONWriter& writer, const VeltraneDebugLogEntry& entry) {
    writer.field("recordedAt", entry.recordedAt);
    writer.field("level", entry.level);
    writer.field("category", entry.category);
    writer.field("message", entry.message);
    writer.field("scanID", entry.scanID);
}

VeltraneDebugLogEntry decodeJSON(const JSONReader& reader,
                                 std::type_identity<VeltraneDebugLogEntry>) {
    return {
        .recordedAt = reader.field<std::string>("recordedAt"),
        .level = reader.field<VeltraneDebugLogLevel>("level"),
        .category = reader.field<std::string>("category"),
        .message = reader.field<std::string>("message"),
        .scanID = reader.optionalField<std::string>("scanID"),
    };
}

void encodeJSON(JSONWriter& writer, const VeltraneDebugLogDocument& document) {
    writer.field("sessionID", document.sessionID);
    writer.field("startedAt", document.startedAt);
    writer.field("entries", document.entries);
}

VeltraneDebugLogDocument decodeJSON(const JSONReader& reader,
                                    std::type_identity<VeltraneDebugLogDocument>) {
    return {
        .sessionID = reader.field<std::string>("sessionID"),
        .startedAt = reader.field<std::string>("startedAt"),
        .entries = reader.field<std::vector<VeltraneDebugLogEntry>>("entries"),
    };
}

void encodeJSON(JSONWriter& writer, const VeltraneScanTrace& trace) {
    writer.field("scanID", trace.scanID);
    writer.field("startedAt", trace.startedAt);
    writer.field("entries", trace.entries);
}

VeltraneScanTrace decodeJSON(const JSONReader& reader, std::type_identity<VeltraneScanTrace>) {
    return {
        .scanID = reader.field<std::string>("scanID"),
        .startedAt = reader.field<std::string>("startedAt"),
        .entries = reader.field<std::vector<VeltraneDebugLogEntry>>("entries"),
    };
}

void encodeJSON(JSONWriter& writer, const VeltraneDebugLogSnapshot& snapshot) {
    writer.field("isActive", snapshot.isActive);
    writer.field("currentSessionID", snapshot.currentSessionID);
    writer.field("previousSessionID", snapshot.previousSessionID);
    writer.field("entries", snapshot.entries);
    writer.field("recentScans", snapshot.recentScans);
}

VeltraneDebugLogSnapshot decodeJSON(const JSONReader& reader,
                                    std::type_identity<VeltraneDebugLogSnapshot>) {
    return {
        .isActive = reader.field<bool>("isActive"),
        .currentSessionID = reader.optionalField<std::string>("currentSessionID"),
        .previousSessionID = reader.optionalField<std::string>("previousSessionID"),
        .entries = reader.field<std::vector<VeltraneDebugLogEntry>>("entries"),
        .recentScans = reader.field<std::vector<VeltraneScanTrace>>("recentScans"),
    };
}

std::string debugLogTimeText(Date date) {
    return formatISO8601(date, true);
}

JSONCodingOptions debugLogFileCodingOptions() {
    return JSONCodingOptions{.sortedKeys = true, .withoutEscapingSlashes = true};
}

} // namespace veltrane
