#pragma once

// Asking every catalog provider of a scan, once, for entries of the scan's items: all providers
// at once, each under its own deadline, each cancellable with the whole run. A slow or failing
// provider yields a result that records why; no operation here fails.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/CancellationController.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/OneShot.h"

namespace veltrane {

class CatalogProviderProgressCoordinator;

// One provider of a run.
struct CatalogProviderLookupDescriptor {
    // The provider's position in the run's ordered provider list, from 0.
    std::int64_t id = 0;
    // Read once from the provider when the descriptor is built.
    std::string displayName;
    std::shared_ptr<const CatalogProvider> provider;

    bool operator==(const CatalogProviderLookupDescriptor&) const = default;
};

// One descriptor per provider, in list order, `id` = position.
[[nodiscard]] std::vector<CatalogProviderLookupDescriptor> makeCatalogProviderLookupDescriptors(
    const std::vector<std::shared_ptr<const CatalogProvider>>& providers);

// What one provider's lookup came to: completed (entries present, with whatever failure the
// outcome reported), threw or timed out (a failure, no entries), or cancelled (nothing but the
// flag).
struct CatalogProviderLookupResult {
    std::int64_t id = 0;
    std::string displayName;
    std::optional<std::map<std::string, CatalogEntry>> entries;
    std::optional<ScanProviderFailure> failure;
    bool wasCancelled = false;
    std::set<std::string> failedBundleIdentifiers;
    std::map<std::string, std::string> failureMessagesByBundleIdentifier;

    bool operator==(const CatalogProviderLookupResult&) const = default;

    [[nodiscard]] static CatalogProviderLookupResult
    completed(const CatalogProviderLookupDescriptor& descriptor, CatalogLookupOutcome outcome);
    // The failure of a thrown error: its description and both classifications.
    [[nodiscard]] static CatalogProviderLookupResult
    threw(const CatalogProviderLookupDescriptor& descriptor, const std::exception_ptr& error);
    // The time-out failure: a network transport error, not a local connectivity failure.
    [[nodiscard]] static CatalogProviderLookupResult
    timedOut(const CatalogProviderLookupDescriptor& descriptor, std::int64_t deadlineSeconds);
    [[nodiscard]] static CatalogProviderLookupResult
    cancelled(const CatalogProviderLookupDescriptor& descriptor);
};

// "The update source did not respond within <seconds> seconds." (localized; the same wording for
// one second).
[[nodiscard]] std::string catalogProviderTimeoutDescription(std::int64_t deadlineSeconds);

// The result cell of one provider lookup: the first result wins.
using CatalogProviderLookupPromise = OneShot<CatalogProviderLookupResult>;

// The cancel actions of a run's provider lookups, one per lookup still waiting for its result.
// cancelAll is idempotent; a lookup that registers afterwards finishes at once as cancelled.
using CatalogProviderLookupCancellationController = CancellationController;

// How the update-source enrichment of a scan ended.
enum class InventoryEnrichmentCompletion { completed, timedOut, cancelled };

// Waits for a number of nanoseconds; throws CancellationError when `stop` is requested first.
using CatalogProviderLookupSleep =
    std::function<void(std::uint64_t nanoseconds, const std::stop_token& stop)>;

// A sleep on `clock` (which must outlive the callable), so a test clock's advance wakes it.
[[nodiscard]] CatalogProviderLookupSleep catalogProviderLookupSleep(const Clock& clock);

inline constexpr std::uint64_t standardCatalogProviderDeadlineNanoseconds = 30'000'000'000;

// What one provider lookup runs with. `clock` (durations in the log) and `log` must outlive
// every lookup, including a provider still running after its result was decided without it:
// tests drain LateChildren before they destroy them.
struct CatalogProviderLookupSettings {
    std::uint64_t providerDeadlineNanoseconds = standardCatalogProviderDeadlineNanoseconds;
    CatalogProviderLookupSleep sleep = catalogProviderLookupSleep(systemClock());
    std::reference_wrapper<const Clock> clock = systemClock();
    // Lines of category "scan-provider"; null drops them.
    LogSink* log = nullptr;
};

// One provider's lookup. The provider runs on a task of its own (with the calling thread's task
// context, so the scan's metadata session stays visible to it) next to a deadline task; the first
// of completion, failure, deadline and cancellation (of `stop`, or through `controller`) decides
// the result. A provider still running then is asked to stop and left to finish on its own; what
// it returns late is logged and dropped. Never throws.
[[nodiscard]] CatalogProviderLookupResult lookUpCatalogProvider(
    const CatalogProviderLookupDescriptor& descriptor, const std::vector<AppInventoryItem>& items,
    CatalogMetadataRefreshPolicy refreshPolicy, const CatalogProviderLookupSettings& settings,
    CatalogProviderLookupCancellationController& controller, const std::stop_token& stop = {});

// Every provider's lookup at once, one child each (no limit), results in completion order. After
// each result, unless `stop` is requested, the result is recorded with `progressCoordinator` (when
// given) before the next is taken; once `stop` is requested nothing more is recorded and the
// remaining lookups are cancelled (they yield cancelled results). Never throws.
[[nodiscard]] std::vector<CatalogProviderLookupResult> lookUpCatalogProviders(
    const std::vector<CatalogProviderLookupDescriptor>& descriptors,
    const std::vector<AppInventoryItem>& items, CatalogMetadataRefreshPolicy refreshPolicy,
    const CatalogProviderLookupSettings& settings,
    CatalogProviderLookupCancellationController& controller,
    CatalogProviderProgressCoordinator* progressCoordinator, const std::stop_token& stop = {});

// The results sorted by `id` (provider order).
void sortByProviderPosition(std::vector<CatalogProviderLookupResult>& results);

// The results by the provider identifier of the descriptor at their `id`, each list in input
// order. A result whose `id` is no position of `descriptors` is a programming error
// (std::out_of_range).
[[nodiscard]] std::map<std::string, std::vector<CatalogProviderLookupResult>>
groupedByProviderIdentifier(const std::vector<CatalogProviderLookupResult>& results,
                            const std::vector<CatalogProviderLookupDescriptor>& descriptors);

} // namespace veltrane
