#pragma once

// The inventory sources that belong to the scanner itself: the nested plug-ins and components of
// the applications and the Android Studio components. They read the scanner's inspection and
// catalog-inventory collaborators, so the pass binds them to its scanner and runs them before the
// registered sources.

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Sources/InventorySource.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

struct ApplicationScanner;

// Receives each late evidence result of a scan, on the coordinator's step thread.
using LateUpdateEvidenceHandler = std::function<void(const LateUpdateEvidenceReconciliation&)>;

// The progress handler as a source receives it: run on the scanner's main thread, waiting until
// it was handled (skipped once `stop` is requested); on the calling thread without one. Empty
// when `progress` is.
[[nodiscard]] ApplicationScanProgressHandler
sourceProgressOnMainThread(const ApplicationScanner& scanner,
                           const ApplicationScanProgressHandler& progress, std::stop_token stop);

// The inputs the scanner gives a source outside a pass: its clock, debug log and beta answer,
// no catalog entries. The references must outlive the inputs.
[[nodiscard]] InventorySourceInputs scannerSourceInputs(
    const ApplicationScanner& scanner, const std::vector<AppInventoryItem>& applications,
    const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
    ApplicationScanProgressHandler progress = {}, ScanProviderFailuresHandler reportFailures = {});

// The scanner's own sources in their fixed order (Android Studio components, then plug-ins and
// components), holding `scanner` by reference: the pass joins every source before it returns.
[[nodiscard]] std::vector<std::shared_ptr<const InventorySource>>
scannerInventorySources(const ApplicationScanner& scanner);

} // namespace veltrane
