#pragma once

// The one interface every update source implements, its batch result, the error of the
// command-line catalog sources, and the per-item lookup loop several providers share.

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

class PrivateApplicationPolicy;

// Where a provider's automatic lookups go. Compared and ordered by case, in this order.
enum class CatalogProviderAutomaticNetworkScope {
    // Only what is on this machine (installed casks, local files).
    local,
    // The maker's hosted catalog service.
    hostedBroker,
    // The publisher's own authoritative release source.
    authoritativeReleaseSource,
    // Publisher feeds or download pages, fetched directly.
    directPublisher,
};

// Whether cached catalog metadata that is still fresh may be used by a scan's lookups.
enum class CatalogMetadataRefreshPolicy { useCache, reloadIgnoringCache };

// The case name as log lines write it: "useCache" or "reloadIgnoringCache".
[[nodiscard]] std::string_view caseName(CatalogMetadataRefreshPolicy policy);

// The result of one batch lookup. An outcome without failures has no `failure` and both failure
// collections empty.
struct CatalogLookupOutcome {
    // One entry per covered item, keyed by the bundle identifier exactly as the item carries it.
    std::map<std::string, CatalogEntry> entries;
    // The provider-level failure of the batch.
    std::optional<ScanProviderFailure> failure;
    // Bundle identifiers whose own lookup failed.
    std::set<std::string> failedBundleIdentifiers;
    // A failure text per bundle identifier, where the provider has one.
    std::map<std::string, std::string> failureMessagesByBundleIdentifier;

    bool operator==(const CatalogLookupOutcome&) const = default;
};

// Thrown by providers whose catalog source is a command-line program.
class CatalogProviderError : public Error {
public:
    enum class Kind { commandFailed, missingHomebrewExecutable };

    // The command's message; an empty one is shown as "Homebrew catalog command failed.".
    [[nodiscard]] static CatalogProviderError commandFailed(std::string message);
    [[nodiscard]] static CatalogProviderError missingHomebrewExecutable();

    [[nodiscard]] Kind kind() const { return kind_; }
    // The command's message as given (commandFailed only; may be empty).
    [[nodiscard]] const std::string& message() const { return message_; }
    // "CatalogProviderError.commandFailed" or "CatalogProviderError.missingHomebrewExecutable".
    [[nodiscard]] std::string_view metricCode() const;
    [[nodiscard]] std::string debugDescription() const override;

private:
    CatalogProviderError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};

// The user-readable description of a thrown error: what() of a standard exception (for our own
// errors the sentence for the user), a generic sentence for anything else.
[[nodiscard]] std::string localizedErrorDescription(const std::exception_ptr& error);

// The localized source family names ("Publisher Feeds", "Veltrane Catalog", "App Store Feeds",
// "Homebrew"); the English text is the key and the fallback.
[[nodiscard]] std::string publisherFeedsSourceFamilyName();
[[nodiscard]] std::string veltraneCatalogSourceFamilyName();
[[nodiscard]] std::string appStoreFeedsSourceFamilyName();
[[nodiscard]] std::string homebrewSourceFamilyName();

// "Veltrane Catalog" for the hosted broker, "Publisher Feeds" for every other scope, localized.
[[nodiscard]] std::string defaultSourceFamilyName(CatalogProviderAutomaticNetworkScope scope);

// "Veltrane." + the provider type's name + ":" + the display name, nothing trimmed or added:
// an empty display name leaves the identifier ending in the colon.
[[nodiscard]] std::string defaultCatalogProviderIdentifier(std::string_view typeName,
                                                           std::string_view displayName);

// An update source. Providers are immutable once built: one provider may be used from several
// threads at once, and whatever operations it was given must be callable from any thread. Both
// lookups take the whole batch; a provider with nothing for an item leaves its bundle identifier
// out, which is not a failure. A thrown error fails the whole batch; CancellationError means the
// caller's task was stopped, not that the provider failed.
class CatalogProvider {
public:
    using Entries = std::map<std::string, CatalogEntry>;

    virtual ~CatalogProvider() = default;
    CatalogProvider(const CatalogProvider&) = delete;
    CatalogProvider& operator=(const CatalogProvider&) = delete;

    // The batch lookup a scan calls. By default: entries(for:) of the same items (the refresh
    // policy unused; errors passed on unchanged) as an outcome without failures. Providers with
    // metadata caches pass the policy to them.
    [[nodiscard]] virtual CatalogLookupOutcome
    lookupEntries(const std::vector<AppInventoryItem>& items,
                  CatalogMetadataRefreshPolicy refreshPolicy, std::stop_token stop) const;
    // Shown to the user and used as the provider name in failures; a fixed English text.
    [[nodiscard]] virtual std::string displayName() const = 0;
    // Localized name of the family of sources; by default from the network scope.
    [[nodiscard]] virtual std::string sourceFamilyName() const;
    // Stable identifier written into stored update evidence; by default
    // defaultCatalogProviderIdentifier(typeName(), displayName()).
    [[nodiscard]] virtual std::string providerIdentifier() const;
    [[nodiscard]] virtual CatalogProviderAutomaticNetworkScope automaticNetworkScope() const = 0;
    // The provider's own batch lookup: entries by bundle identifier.
    [[nodiscard]] virtual Entries entries(const std::vector<AppInventoryItem>& items,
                                          std::stop_token stop) const = 0;

    // The provider type's name as the default identifier spells it ("ZoomUpdateProvider"): a
    // fixed text per type, never a run-time type name.
    [[nodiscard]] virtual std::string_view typeName() const = 0;

protected:
    CatalogProvider() = default;
};

// One item's lookup of a provider that looks items up one at a time: an entry, nothing, or a
// thrown error.
using CatalogItemLookup =
    std::function<std::optional<CatalogEntry>(const AppInventoryItem& item, std::stop_token stop)>;

// The batch lookup of such providers. Looks the items up in order, one after another, skipping
// those `exclusionPolicy` excludes from update management. An entry is stored under the item's
// bundle identifier (a later item with the same identifier replaces it). An ordinary failure of
// one item is recorded (its bundle identifier among the failed ones, and in one summary failure
// under `displayName` whose description is the distinct error descriptions sorted and joined with
// a space, each flag set when any item's was) and the batch goes on. Throws CancellationError,
// dropping what was collected, when `stop` is requested before an item, or when the lookup ends
// with CancellationError or a cancelled URL request.
[[nodiscard]] CatalogLookupOutcome
lookupEntriesIndividually(const std::vector<AppInventoryItem>& items,
                          const std::string& displayName, const CatalogItemLookup& lookup,
                          PrivateApplicationPolicy& exclusionPolicy, const std::stop_token& stop);

} // namespace veltrane
