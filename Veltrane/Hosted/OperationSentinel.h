#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

struct AppInventoryItem;

// Where the active operations are kept: a data value holding a JSON array of sentinels.
inline constexpr std::string_view activeOperationSentinelKey = "betaActiveOperationSentinel";
// The debug-log category of the start and completion lines.
inline constexpr std::string_view operationLogCategory = "operation";

// Marks a long operation that changes the Mac or the inventory as running. An entry still stored
// when the application starts again belongs to an operation that never finished (a crash, a kill,
// a quit in the middle), which the incident check offers to report.
//
// The operations are read-modify-writes of one preference value and take no lock: callers run
// them on the main thread, which keeps two of them from interleaving.
struct VeltraneOperationSentinel {
    enum class OperationType {
        scan,
        download,
        install,
        microsoftAutoUpdate,
        googleSoftwareUpdate,
        adobeRemoteUpdateManager,
        dockerDesktop,
        homebrewFormula,
        backup,
        restore,
    };

    // A fresh upper-case UUID text.
    std::string id;
    OperationType operationType = OperationType::scan;
    // The item worked on; all three absent when the operation works on no single item.
    std::optional<std::string> applicationID;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> applicationName;
    Date startedAt;
    std::int32_t processIdentifier = 0;

    bool operator==(const VeltraneOperationSentinel&) const = default;

    // Stores a new sentinel at the end of the active list and logs the start. `item` may be null.
    static VeltraneOperationSentinel begin(OperationType operationType,
                                           const AppInventoryItem* item, UserDefaults& defaults,
                                           Date startedAt, std::int32_t processIdentifier,
                                           LogSink& log);
    // Removes the entry with this sentinel's id and logs the completion with its duration up to
    // `now`; logs a warning and stores nothing when the id is not stored. Never fails.
    static void complete(const VeltraneOperationSentinel& sentinel, UserDefaults& defaults,
                         Date now, LogSink& log);

    // The stored list in the order begun; empty when missing or unreadable. A single stored
    // object (an older form) reads as a list of one.
    [[nodiscard]] static std::vector<VeltraneOperationSentinel>
    loadActive(const UserDefaultsReader& defaults);
    // Stores the list, or removes the key when it is empty. When encoding fails nothing is
    // written.
    static void saveActive(const std::vector<VeltraneOperationSentinel>& sentinels,
                           UserDefaults& defaults);
};

// "scan", "download", "install", "Microsoft AutoUpdate", "Google Software Update", "Adobe Remote
// Update Manager", "Docker Desktop update", "Homebrew update", "backup", "restore".
[[nodiscard]] std::string_view displayName(VeltraneOperationSentinel::OperationType type);

inline constexpr auto operationTypeRawValues =
    makeRawValueTable<VeltraneOperationSentinel::OperationType>({
        {VeltraneOperationSentinel::OperationType::scan, "scan"},
        {VeltraneOperationSentinel::OperationType::download, "download"},
        {VeltraneOperationSentinel::OperationType::install, "install"},
        {VeltraneOperationSentinel::OperationType::microsoftAutoUpdate, "microsoftAutoUpdate"},
        {VeltraneOperationSentinel::OperationType::googleSoftwareUpdate, "googleSoftwareUpdate"},
        {VeltraneOperationSentinel::OperationType::adobeRemoteUpdateManager,
         "adobeRemoteUpdateManager"},
        {VeltraneOperationSentinel::OperationType::dockerDesktop, "dockerDesktop"},
        {VeltraneOperationSentinel::OperationType::homebrewFormula, "homebrewFormula"},
        {VeltraneOperationSentinel::OperationType::backup, "backup"},
        {VeltraneOperationSentinel::OperationType::restore, "restore"},
    });
[[nodiscard]] inline std::string_view toRawValue(VeltraneOperationSentinel::OperationType type) {
    return operationTypeRawValues.toRaw(type);
}
[[nodiscard]] inline std::optional<VeltraneOperationSentinel::OperationType>
fromRawValue(std::string_view raw, std::type_identity<VeltraneOperationSentinel::OperationType>) {
    return operationTypeRawValues.fromRaw(raw);
}

void encodeJSON(JSONWriter& writer, const VeltraneOperationSentinel& sentinel);
[[nodiscard]] VeltraneOperationSentinel decodeJSON(const JSONReader& reader,
                                                   std::type_identity<VeltraneOperationSentinel>);

// Whether a backup or restore of the process `processIdentifier` is under way, so backup
// maintenance holds back meanwhile.
[[nodiscard]] bool hasActiveBackupOrRestore(const UserDefaultsReader& defaults,
                                            std::int32_t processIdentifier);

} // namespace veltrane
