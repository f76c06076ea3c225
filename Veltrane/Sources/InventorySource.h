#pragma once

// One source of inventory rows beside the locally found applications: a package ecosystem, the
// Homebrew installations, a publisher's own update service or the nested components of
// applications. The update-source pass runs every registered source at once, without knowing what
// it reads; the composition root decides which sources exist and in which order.

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

struct ScanProviderFailure;

// The debug-log category of update-source checks during a scan.
inline constexpr std::string_view scanProviderLogCategory = "scan-provider";

// A source's answer for one application row, bound to the rule that applies it.
using InventoryRowRule = std::function<AppInventoryItem(const AppInventoryItem&)>;

// Receives provider failures of a scan; the sender waits for it to return.
using ScanProviderFailuresHandler = std::function<void(const std::vector<ScanProviderFailure>&)>;

// Writes one debug-log line: level, category, message.
using InventorySourceLog =
    std::function<void(VeltraneDebugLogLevel, std::string_view, std::string_view)>;

// The catalog lookups' entries by lower-cased bundle identifier.
using CatalogEntriesByKey = std::map<std::string, std::vector<CatalogEntry>>;

// When the pass starts a source and when it needs the source's result.
enum class InventorySourceTiming {
    // Started with the catalog lookups and awaited before the application rows are merged: its
    // row rules reach the merge, and its progress and failures come before the merge's own.
    beforeMerge,
    // Started with the catalog lookups; its rows are awaited after the merge.
    afterMerge,
    // Started once the catalog lookups have ended, with their entries; awaited after the merge.
    afterCatalogs,
};

// What a source receives from the pass. References stay valid until `run` returns.
struct InventorySourceInputs {
    // The applications the update sources are asked about, held for review and sorted by name.
    const std::vector<AppInventoryItem>& applications;
    // The rows of the previous scan.
    const std::vector<AppInventoryItem>& existingItems;
    const UpdateScanCategories& categories;
    // The catalog lookups' entries; given only to sources timed `afterCatalogs`.
    const CatalogEntriesByKey* catalogEntries = nullptr;
    // Runs on the main thread and returns once handled. May be empty.
    ApplicationScanProgressHandler progress;
    // May be empty.
    ScanProviderFailuresHandler reportFailures;
    // Times what the source does and dates what it builds.
    const Clock& clock;
    // The scan's debug log. May be empty.
    InventorySourceLog log;
    // The user's current pre-release answer. Empty: no pre-releases.
    std::function<bool()> includesBetaUpdates;

    [[nodiscard]] bool betaAnswer() const { return includesBetaUpdates && includesBetaUpdates(); }
    void record(VeltraneDebugLogLevel level, std::string_view category,
                std::string_view message) const {
        if (log) {
            log(level, category, message);
        }
    }
};

// What a source found. Rows are appended to the inventory in registry order; row rules apply to
// the merged application rows: first every source's `everyRow` rule, then the rules by item id,
// each source's in registry order. Only sources timed `beforeMerge` reach the merge with rules.
struct InventorySourceResult {
    std::vector<AppInventoryItem> rows;
    // Applied to every application row (the rule itself decides which rows it changes). Empty:
    // rows unchanged.
    InventoryRowRule everyRow;
    // Applied to the row with that id.
    std::map<std::string, InventoryRowRule> byItemID;
};

class InventorySource {
public:
    virtual ~InventorySource() = default;

    // The task name the pass's log lines use, unique in a registry.
    [[nodiscard]] virtual std::string_view name() const = 0;
    [[nodiscard]] virtual InventorySourceTiming timing() const {
        return InventorySourceTiming::afterMerge;
    }
    // Decides for itself whether the scan's categories and applications concern it, logs and
    // reports its own failures and answers empty then. Should not throw; the pass counts a source
    // that throws anyway as empty.
    [[nodiscard]] virtual InventorySourceResult run(const InventorySourceInputs& inputs,
                                                    std::stop_token stop) const = 0;
};

// Seconds with three decimals, as the scanner's log lines write durations.
[[nodiscard]] std::string formatScanDurationSeconds(double seconds);

// Seconds of wall-clock time from `start` to now on `clock`, with three decimals.
[[nodiscard]] std::string durationSince(const Clock& clock, Date start);

} // namespace veltrane
