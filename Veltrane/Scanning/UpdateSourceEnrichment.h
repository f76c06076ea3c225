#pragma once

// The update-source enrichment of a full scan: the update-source pass run under a deadline of its
// own, with the locally scanned inventory to fall back on when the pass does not deliver in time
// or the scan is cancelled.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Scanning/CatalogProviderLookup.h"
#include "Veltrane/Scanning/ScanMetadataSession.h"
#include "Veltrane/Scanning/UpdateSourcePass.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

namespace veltrane {

struct ApplicationScanner;

inline constexpr std::string_view scanEnrichmentLogCategory = "scan-enrichment";

// The message of a Go tool row kept while the Go inventory could not be verified.
inline constexpr std::string_view goInventoryDiscoveryMessage =
    "The Go inventory could not be fully verified. Existing tools were retained. Scan again.";

// The provider failure and progress banner of an enrichment that ran out of time.
inline constexpr std::string_view updateSourcesProviderName = "Update Sources";
inline constexpr std::string_view updateSourcesTimedOutPattern =
    "The combined update-source check did not finish within %lld seconds.";
inline constexpr std::string_view updateSourcesTimedOutTitle = "Update Sources Timed Out";
inline constexpr std::string_view updateSourcesTimedOutDetail =
    "Continuing with the locally scanned applications. Run the scan again to retry update "
    "sources.";

// InventoryEnrichmentCompletion is declared with the catalog provider lookups.
using InventoryEnrichmentCompletionHandler = std::function<void(InventoryEnrichmentCompletion)>;

// The deadline in whole seconds as the user is told it: rounded up, at least 1.
[[nodiscard]] std::int64_t enrichmentDeadlineSeconds(std::uint64_t deadlineNanoseconds);

// The inventory an enrichment returns when the pass does not deliver, from the lists already
// cleared of developer-excluded items: the applications without the system rows and without the
// rows replaced below, in order; then the package rows of switched-off categories (held over,
// not checked); then, with the `go` category on, the Go tool rows marked as not verified. Every row
// passes the package review hold, and the list is sorted by name.
[[nodiscard]] std::vector<AppInventoryItem>
enrichmentFallbackInventory(const std::vector<AppInventoryItem>& applications,
                            const std::vector<AppInventoryItem>& packageItems,
                            const UpdateScanCategories& categories);

// A Go tool row as the fallback inventory keeps it: no offered or checked version, status
// `unknown`, `goInventoryDiscoveryMessage`, and its Go package state no longer source-qualified.
[[nodiscard]] AppInventoryItem goToolPlaceholder(const AppInventoryItem& item);

// The enrichment. Prepares the fallback inventory, resets the scanner's late-evidence
// coordinators, then runs the update-source pass (with the scan's metadata session bound, a new
// one when none is given) against the scanner's enrichment deadline and `stop`: the pass's
// inventory when it completes first, else the fallback inventory. Logs its start and end under
// "scan-enrichment"; on a time-out reports the "Update Sources" failure and the time-out banner;
// tells `completion` how it ended before returning. Each handler is awaited; `progress` runs on
// the scanner's main thread. A pass still running after a time-out or a cancellation is stopped
// and left to finish on its own; nothing it produces is used. Never throws.
[[nodiscard]] std::vector<AppInventoryItem> enrichUpdateSources(
    const ApplicationScanner& scanner, const std::vector<AppInventoryItem>& applications,
    const std::vector<AppInventoryItem>& packageItems, CatalogMetadataRefreshPolicy refreshPolicy,
    std::shared_ptr<ScanMetadataSession> metadataSession,
    const ApplicationScanProgressHandler& progress,
    const ScanProviderFailuresHandler& reportFailures,
    const InventoryEnrichmentCompletionHandler& completion,
    const LateUpdateEvidenceHandler& lateEvidenceHandler, const std::stop_token& stop = {});

} // namespace veltrane
