#pragma once

// Checking one application bundle outside a full scan: inspect it, ask the catalogs and the
// publisher services about it, apply what they found and return the row.

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ScanProgress.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct ApplicationScanner;

// How to apply one publisher service's finding to the checked row. It leaves the row unchanged
// when the service has nothing under the row's id.
using PublisherResultApplication = std::function<AppInventoryItem(const AppInventoryItem&)>;

// One publisher service run over a list holding only the checked row, as the full scan runs it
// (with its own progress reports and log entries); returns how to apply what it found. A failed
// run is handled inside and gives its empty result.
using SingleApplicationPublisherRun = std::function<PublisherResultApplication(
    const AppInventoryItem& item, const ApplicationScanProgressHandler& progress,
    std::stop_token stop)>;

// The publisher services a single-application check asks besides the catalogs. A run left empty
// is not asked (its service is not available to this build).
struct SingleApplicationPublisherChecks {
    // Creative Cloud Desktop, checked apart from the applications it manages; run without a
    // progress callback.
    SingleApplicationPublisherRun creativeCloudDesktop;
    SingleApplicationPublisherRun adobeCreativeCloud;
    SingleApplicationPublisherRun logitechOptions;
    SingleApplicationPublisherRun hermesAgent;
    // Whether a row is the Steam client in status `current` or `selfManaged`. Empty: no row is.
    std::function<bool(const AppInventoryItem&)> isSteamClientItem;
};

// The three progress rows of a single-application check.
[[nodiscard]] ApplicationScanProgress singleApplicationStartProgress(const URL& applicationURL);
[[nodiscard]] ApplicationScanProgress singleApplicationCatalogsProgress(std::string_view name,
                                                                        std::size_t providerCount);
[[nodiscard]] ApplicationScanProgress singleApplicationCompareProgress(std::string_view name);

// Inspects one bundle the way a single-item check does: the running-application snapshot on the
// main thread (abandoned, giving nothing, when `snapshotStop` is requested first), then the
// inspection in a detached task (no inherited context, not stopped with the caller), reading the
// Info dictionary afresh when `bypassingCache`. The accepted row, or nothing.
[[nodiscard]] std::optional<AppInventoryItem>
inspectApplicationInDetachedTask(const ApplicationScanner& scanner, const URL& bundleURL,
                                 bool bypassingCache, const std::stop_token& snapshotStop = {});

// Checks the bundle at `applicationURL` outside a full scan. Nothing when the private-application
// policy excludes the bundle (then nothing is reported), when the inspection rejects it, or when
// `stop` is requested before the inspection ends or while the catalogs and services are asked.
// `progress` (optional) runs on the main thread and is waited for. Never throws.
[[nodiscard]] std::optional<AppInventoryItem>
checkApplication(const ApplicationScanner& scanner, const URL& applicationURL, bool bypassingCache,
                 CatalogMetadataRefreshPolicy refreshPolicy,
                 const ApplicationScanProgressHandler& progress, std::stop_token stop = {});

} // namespace veltrane
