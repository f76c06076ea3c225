#pragma once

// The provider tasks of the update-source pass (Homebrew, package ecosystems, nested components,
// publisher services, Android Studio components) as the pass starts them, and the scanner's own
// tasks that fill every slot a caller leaves empty.

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Scanning/ScanProgress.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

struct ApplicationScanner;

// A publisher service's result for one row, bound to the rule that applies it.
using InventoryRowRule = std::function<AppInventoryItem(const AppInventoryItem&)>;

// Receives provider failures of a scan; the sender waits for it to return.
using ScanProviderFailuresHandler = std::function<void(const std::vector<ScanProviderFailure>&)>;
// Receives each late evidence result of a scan, on the coordinator's step thread.
using LateUpdateEvidenceHandler = std::function<void(const LateUpdateEvidenceReconciliation&)>;

// What the Adobe Creative Cloud task of a pass found: its results bound to the rule that applies
// them to a row, and the shared component rows.
struct AdobeCreativeCloudPassResult {
    InventoryRowRule applyToRow;
    std::vector<AppInventoryItem> components;
};

// The provider tasks of the pass that belong to other areas. Each one left empty is left out of
// the pass: it is not started and contributes nothing. A task never throws by contract (it logs
// and reports its own failures and answers empty); should one throw anyway, the pass logs it and
// counts its result as empty. Every task receives a stop token that is stopped when the pass is
// cancelled, and a progress handler that already runs on the main thread.
struct UpdateSourcePassTasks {
    using Items = std::vector<AppInventoryItem>;
    using ResultRules = std::map<std::string, InventoryRowRule>;

    // Nested plug-ins and components: applications, existing items, categories, failures.
    std::function<Items(const Items&, const Items&, const UpdateScanCategories&,
                        const ScanProviderFailuresHandler&, std::stop_token)>
        scanPluginsAndComponents;
    // Package scanners: categories and existing items.
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)> scanGoTools;
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)>
        scanCargoCrates;
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)>
        scanPythonPackages;
    std::function<Items(const UpdateScanCategories&, std::stop_token)> scanNPMGlobalPackages;
    std::function<Items(const UpdateScanCategories&, const Items&, std::stop_token)>
        scanComposerGlobalPackages;
    // Homebrew: progress and failures; the non-app casks also the applications.
    std::function<Items(const ApplicationScanProgressHandler&, const ScanProviderFailuresHandler&,
                        std::stop_token)>
        scanHomebrewFormulae;
    std::function<Items(const Items&, const ApplicationScanProgressHandler&,
                        const ScanProviderFailuresHandler&, std::stop_token)>
        scanHomebrewNonAppCasks;
    // Publisher services over the applications: results by item id, each bound to its rule.
    // Creative Cloud Desktop may answer nothing (counted as no results).
    std::function<std::optional<ResultRules>(const Items&, std::stop_token)>
        scanAdobeCreativeCloudDesktop;
    std::function<AdobeCreativeCloudPassResult(const Items&, const ApplicationScanProgressHandler&,
                                               std::stop_token)>
        scanAdobeCreativeCloud;
    std::function<ResultRules(const Items&, const ApplicationScanProgressHandler&, std::stop_token)>
        scanLogitechOptions;
    std::function<ResultRules(const Items&, const ApplicationScanProgressHandler&, std::stop_token)>
        scanHermesAgent;
    // Android Studio components: applications, the catalog entries of the lookup, categories.
    std::function<Items(const Items&, const CatalogEntriesByKey&, const UpdateScanCategories&,
                        std::stop_token)>
        scanAndroidStudioComponents;
};

// `tasks` with every empty slot filled with the scanner's own provider task, which holds `scanner`
// by reference (the pass joins every task before it returns). The publisher services' results
// change no row yet: the vendor rules that apply them to rows are not part of this build, so they
// come back as empty rules (rows unchanged), never as offers; the Adobe component rows are kept.
[[nodiscard]] UpdateSourcePassTasks withScannerProviderTasks(UpdateSourcePassTasks tasks,
                                                             const ApplicationScanner& scanner);

} // namespace veltrane
