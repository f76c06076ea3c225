#include "Veltrane/Hosted/OperationSentinel.h"

#include <algorithm>
#include <chrono>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

void record(LogSink& log, LogLevel level, std::string message) {
    log.write(LogEntry{std::string(operationLogCategory), level, std::move(message)});
}

} // namespace

std::string_view displayName(VeltraneOperationSentinel::OperationType type) {
    using Type = VeltraneOperationSentinel::OperationType;
    switch (type) {
    case Type::scan:
        return "scan";
    case Type::download:
        return "download";
    case Type::install:
        return "install";
    case Type::microsoftAutoUpdate:
        return "Microsoft AutoUpdate";
    case Type::googleSoftwareUpdate:
        return "Google Software Update";
    case Type::adobeRemoteUpdateManager:
        return "Adobe Remote Update Manager";
    case Type::dockerDesktop:
        return "Docker Desktop update";
    case Type::homebrewFormula:
        return "Homebrew update";
    case Type::backup:
        return "backup";
    case Type::restore:
        return "restore";
    }
    return "operation";
}

void encodeJSON(JSONWriter& writer, const VeltraneOperationSentinel& sentinel) {
    writer.field("id", sentinel.id);
    writer.field("operationType", sentinel.operationType);
    writer.field("applicationID", sentinel.applicationID);
    writer.field("bundleIdentifier", sentinel.bundleIdentifier);
    writer.field("applicationName", sentinel.applicationName);
    writer.field("startedAt", sentinel.startedAt);
    writer.field("processIdentifier", sentinel.processIdentifier);
}

VeltraneOperationSentinel decodeJSON(const JSONReader& reader,
                                     std::type_identity<VeltraneOperationSentinel>) {
    return VeltraneOperationSentinel{
        .id = reader.field<std::string>("id"),
        .operationType = reader.field<VeltraneOperationSentinel::OperationType>("operationType"),
        .applicationID = reader.optionalField<std::string>("applicationID"),
        .bundleIdentifier = reader.optionalField<std::string>("bundleIdentifier"),
        .applicationName = reader.optionalField<std::string>("applicationName"),
        .startedAt = reader.field<Date>("startedAt"),
        .processIdentifier = reader.field<std::int32_t>("processIdentifier"),
    };
}

VeltraneOperationSentinel VeltraneOperationSentinel::begin(OperationType operationType,
                                                           const AppInventoryItem* item,
                                                           UserDefaults& defaults, Date startedAt,
                                                           std::int32_t processIdentifier,
                                                           LogSink& log) {
    VeltraneOperationSentinel sentinel{
        .id = UUID::random().uuidString(),
        .operationType = operationType,
        .applicationID = item ? std::optional(item->id) : std::nullopt,
        .bundleIdentifier = item ? std::optional(item->bundleIdentifier) : std::nullopt,
        .applicationName = item ? std::optional(item->name) : std::nullopt,
        .startedAt = startedAt,
        .processIdentifier = processIdentifier,
    };
    std::vector<VeltraneOperationSentinel> active = loadActive(defaults);
    active.push_back(sentinel);
    saveActive(active, defaults);
    record(log, LogLevel::info,
           "Operation started; type=" + std::string(displayName(operationType)) +
               "; application=" + (item ? item->name : std::string("none")) +
               "; bundleIdentifier=" + (item ? item->bundleIdentifier : std::string("none")) + ".");
    return sentinel;
}

void VeltraneOperationSentinel::complete(const VeltraneOperationSentinel& sentinel,
                                         UserDefaults& defaults, Date now, LogSink& log) {
    std::vector<VeltraneOperationSentinel> active = loadActive(defaults);
    const auto found = std::find_if(active.begin(), active.end(),
                                    [&](const auto& entry) { return entry.id == sentinel.id; });
    const std::string type(displayName(sentinel.operationType));
    if (found == active.end()) {
        record(log, LogLevel::warning,
               "Operation completion did not match the active sentinel; type=" + type + ".");
        return;
    }
    active.erase(found);
    saveActive(active, defaults);
    const double seconds = std::chrono::duration<double>(now - sentinel.startedAt).count();
    record(log, LogLevel::info,
           "Operation completed; type=" + type +
               "; application=" + sentinel.applicationName.value_or("none") +
               "; durationSeconds=" + formatFixed(seconds, 3) + ".");
}

std::vector<VeltraneOperationSentinel>
VeltraneOperationSentinel::loadActive(const UserDefaultsReader& defaults) {
    const std::optional<Data> data = defaults.dataForKey(activeOperationSentinelKey);
    if (!data) {
        return {};
    }
    JSON json;
    try {
        json = parseJSON(stringFromData(*data));
    } catch (const JSONDecodingError&) {
        return {};
    }
    try {
        return decodeFromJSON<std::vector<VeltraneOperationSentinel>>(json);
    } catch (const JSONDecodingError&) {
    }
    try {
        return {decodeFromJSON<VeltraneOperationSentinel>(json)};
    } catch (const JSONDecodingError&) {
    }
    return {};
}

void VeltraneOperationSentinel::saveActive(const std::vector<VeltraneOperationSentinel>& sentinels,
                                           UserDefaults& defaults) {
    if (sentinels.empty()) {
        defaults.removeObject(activeOperationSentinelKey);
        return;
    }
    Data encoded;
    try {
        encoded = encodeToData(sentinels);
    } catch (const JSONEncodingError&) {
        return;
    }
    defaults.set(activeOperationSentinelKey, std::move(encoded));
}

bool hasActiveBackupOrRestore(const UserDefaultsReader& defaults, std::int32_t processIdentifier) {
    using Type = VeltraneOperationSentinel::OperationType;
    const auto active = VeltraneOperationSentinel::loadActive(defaults);
    return std::any_of(active.begin(), active.end(), [&](const auto& entry) {
        return entry.processIdentifier == processIdentifier &&
               (entry.operationType == Type::backup || entry.operationType == Type::restore);
    });
}

} // namespace veltrane
