#pragma once

// The update source that asks the maker's hosted catalog service about many installed items at
// once: batching within the service's limits, one retry of a temporary failure, halving of
// batches the service cannot answer, and the checks of freshness, failures and support decisions
// before an answer is trusted.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogInventoryPolicy.h"
#include "Veltrane/Catalog/CatalogInventoryPolicyProvider.h"
#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/HostedCatalogProtocol.h"
#include "Veltrane/Catalog/HostedCatalogRecordChecks.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Services/VeltraneHTTPClient.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// How an App Store copy is installed, where it is not a native Mac application.
enum class AppStoreInstalledPlatform { iOSOnMac };

// The result of one batch request.
struct HostedCatalogBatchResult {
    // One entry per requested bundle identifier the service answered, keyed as requested.
    std::map<std::string, CatalogEntry> entries;
    // Requested bundle identifiers (as requested) that have a lookup failure.
    std::set<std::string> failedIDs;
    // Set when the batch has a failure other than a withdrawn source.
    std::exception_ptr error;
    // User text per lower-cased bundle identifier, for the failure reasons that have one.
    std::map<std::string, std::string> failureMessages;
};

// What the conversion of a hosted record into an entry is given besides the record.
struct HostedRecordConversionContext {
    VeltraneArchitecture architecture = VeltraneArchitecture::unknown;
    std::string systemVersion;
    // Fetches an update source named by a record (public HTTPS only).
    std::function<Data(const URL& url, std::stop_token stop)> metadataFetcher;
};

// How hosted records (curated catalog records in their JSON form) are read. The curated record
// format supplies both operations; a thrown error fails the record's whole batch.
struct HostedRecordReader {
    // The facts the client checks before it trusts a record.
    std::function<HostedRecordFacts(const JSON& record)> facts;
    // The entry of provider `hosted`, without remote resolution, or nothing when the record
    // yields none. `bundleIdentifier` is the lower-cased identifier the record answers;
    // `checked` are the record's facts after the client's adjustments: its `latestBuild` (chosen
    // for the installed architectures) replaces the record's own.
    std::function<std::optional<CatalogEntry>(
        const JSON& record, const std::string& bundleIdentifier, const HostedRecordFacts& checked,
        const HostedRecordConversionContext& context, std::stop_token stop)>
        convert;

    [[nodiscard]] bool isAvailable() const { return facts && convert; }
};

// One batch's worth of identifiers and the identifiers too large for any request.
struct HostedCatalogLookupBatches {
    std::vector<HostedCatalogLookupBatch> batches;
    std::vector<std::string> oversizedIdentifiers;

    bool operator==(const HostedCatalogLookupBatches&) const = default;
};

// Everything the provider needs to be built from the user's settings.
struct HostedCatalogEnvironment {
    // The standard user defaults; read at construction and, for the beta setting, at every
    // request, so they must outlive the provider.
    const UserDefaultsReader* defaults = nullptr;
    const MainBundle* bundle = nullptr;
    std::optional<VeltraneHTTPClient> httpClient;
    LogSink* log = nullptr;
    const Clock* clock = nullptr;
    VeltraneArchitecture architecture = VeltraneArchitecture::unknown;
    // The running macOS version, "major.minor.patch".
    std::string systemVersion;
    // The current locale's region code, if it has one.
    std::optional<std::string> localeRegion;
    HostedRecordReader recordReader;
    std::function<std::optional<std::string>(const AppInventoryItem&)> appStoreProductIDResolver;
    std::function<std::optional<AppStoreInstalledPlatform>(const AppInventoryItem&)>
        appStoreInstalledPlatformResolver;
    std::function<std::optional<std::string>(const AppInventoryItem&, int systemMajorVersion,
                                             bool includesBetaUpdates)>
        releaseLineResolver;
    std::function<HTTPRequest(const URL&)> metadataRequestBuilder;
    std::function<bool(const JSON& configuration)> inventoryConfigurationCheck;
};

class HostedCatalogProvider final : public CatalogProvider, public CatalogInventoryPolicyProvider {
public:
    using DataLoader =
        std::function<Data(const HTTPRequest& request, const Data& body, std::stop_token stop)>;
    using MetadataDataLoader =
        std::function<Data(const HTTPRequest& request, std::stop_token stop)>;
    // Waits before the one retry; throws CancellationError when stopped.
    using RetrySleep = std::function<void(std::stop_token stop)>;

    // Timings and sizes of the exchange.
    static constexpr double firstRequestTimeoutSeconds = 8.0;
    static constexpr double splitRequestTimeoutSeconds = 3.0;
    static constexpr std::chrono::seconds batchDeadline{27};
    static constexpr std::size_t batchesInFlight = 3;
    static constexpr int splitSubRequestsAfterFirst = 13;
    static constexpr std::chrono::milliseconds retryPause{500};
    static constexpr long long metadataResponseLimit = 16'777'216;
    static constexpr double inventoryPolicyTimeoutSeconds = 8.0;
    static constexpr std::size_t inventoryPolicyResponseLimit = 1'048'576;
    static constexpr std::size_t inventoryPolicyLimit = 100;

    struct Configuration {
        explicit Configuration(URL endpoint)
            : endpointURL(std::move(endpoint)) {}

        // Whether the user includes beta updates; read at each use.
        std::function<bool()> includesBetaUpdates;
        URL endpointURL;
        // The clock of source freshness.
        std::function<Date()> freshnessNow;
        RetrySleep retrySleep;
        DataLoader dataLoader;
        MetadataDataLoader metadataDataLoader;
        VeltraneArchitecture architecture = VeltraneArchitecture::unknown;
        // "major.minor.patch".
        std::string systemVersion;
        // Lower case.
        std::string appStoreCountryCode = "us";
        std::function<std::optional<std::string>(const AppInventoryItem&)>
            appStoreProductIDResolver;
        std::function<std::optional<AppStoreInstalledPlatform>(const AppInventoryItem&)>
            appStoreInstalledPlatformResolver;

        // Not available: records are not offered, and each batch that had some says so.
        HostedRecordReader recordReader;
        // The reviewed release line (source variant) of an installed copy; absent gives none.
        std::function<std::optional<std::string>(const AppInventoryItem&, int systemMajorVersion,
                                                 bool includesBetaUpdates)>
            releaseLineResolver;
        // The request for a record's metadata source; absent: such sources are refused.
        std::function<HTTPRequest(const URL&)> metadataRequestBuilder;
        // The nested inventory's own check of a policy's configuration; absent: every policy
        // answer is refused, since nothing can vouch for the configurations.
        std::function<bool(const JSON& configuration)> inventoryConfigurationCheck;
        // The value of the client header: the running application's bundle identifier.
        std::string clientIdentifier = "com.zantiva-technologies.Veltrane";
        // The debug log; null logs nothing. Must outlive the provider.
        LogSink* log = nullptr;
        // The continuous clock of batch deadlines. Must outlive the provider.
        const Clock* clock = &systemClock();
    };

    explicit HostedCatalogProvider(Configuration configuration);

    // The provider for the user's settings, or null when `useHostedCatalog` is stored and false.
    [[nodiscard]] static std::shared_ptr<const HostedCatalogProvider>
    makeDefault(const HostedCatalogEnvironment& environment);
    // The hosted API's base URL with "/v1/catalog/lookup" appended.
    [[nodiscard]] static URL defaultEndpointURL(const MainBundle& bundle);
    // `hostedCatalogEndpointURL` of the defaults, else the bundle's `VeltraneCatalogEndpointURL`,
    // else the default, taken only when it is an https URL with a host; otherwise the default.
    [[nodiscard]] static URL resolveEndpointURL(const UserDefaultsReader& defaults,
                                                const MainBundle& bundle);

    [[nodiscard]] const Configuration& configuration() const { return configuration_; }
    // "arm64", "x86_64" or "unknown".
    [[nodiscard]] std::string_view architectureText() const;

    // --- CatalogProvider ---
    [[nodiscard]] CatalogLookupOutcome lookupEntries(const std::vector<AppInventoryItem>& items,
                                                     CatalogMetadataRefreshPolicy refreshPolicy,
                                                     std::stop_token stop) const override;
    [[nodiscard]] std::string displayName() const override;
    [[nodiscard]] std::string sourceFamilyName() const override;
    // Depends on the endpoint, architecture, system version and country.
    [[nodiscard]] std::string providerIdentifier() const override;
    [[nodiscard]] CatalogProviderAutomaticNetworkScope automaticNetworkScope() const override;
    [[nodiscard]] Entries entries(const std::vector<AppInventoryItem>& items,
                                  std::stop_token stop) const override;
    [[nodiscard]] std::string_view typeName() const override { return "HostedCatalogProvider"; }

    // --- CatalogInventoryPolicyProvider ---
    [[nodiscard]] CatalogInventoryPolicyList inventoryPolicies(std::stop_token stop) const override;

    // --- Batching and requests ---
    // Cuts the identifiers into batches within the limits, in order; an identifier too large on
    // its own is never sent. Throws CancellationError when stopped.
    [[nodiscard]] HostedCatalogLookupBatches makeLookupBatches(
        const std::vector<std::string>& bundleIdentifiers,
        const std::optional<std::vector<HostedCatalogApplicationIdentity>>& applicationIdentities,
        const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStoreIdentities,
        const std::stop_token& stop = {}) const;
    [[nodiscard]] Data encodeLookupRequest(
        const std::vector<std::string>& bundleIdentifiers,
        const std::optional<std::vector<HostedCatalogApplicationIdentity>>& applicationIdentities,
        const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStoreIdentities,
        bool includesEdenPreviews) const;
    // The request and body of one batch; refuses a body over the limit before anything is sent.
    [[nodiscard]] std::pair<HTTPRequest, Data>
    makeLookupRequest(const HostedCatalogLookupBatch& batch, bool bypassesCache,
                      double timeoutSeconds) const;

    // --- One batch ---
    [[nodiscard]] HostedCatalogBatchResult lookUpBatch(const HostedCatalogLookupBatch& batch,
                                                       bool bypassesCache, double timeoutSeconds,
                                                       bool retriesTemporaryFailure,
                                                       const std::stop_token& stop) const;
    [[nodiscard]] HostedCatalogBatchResult
    interpretLookupResponse(const Data& response, const HostedCatalogLookupBatch& batch,
                            CatalogMetadataRefreshPolicy refreshPolicy,
                            const std::stop_token& stop = {}) const;
    // A record's metadata source, fetched only from a public HTTPS URL.
    [[nodiscard]] Data fetchMetadataSource(const URL& url, const std::stop_token& stop) const;

    // --- Scheduling ---
    [[nodiscard]] CatalogLookupOutcome
    lookUpBatches(const std::vector<HostedCatalogLookupBatch>& batches, bool bypassesCache,
                  const std::vector<std::string>& oversizedIdentifiers,
                  const std::stop_token& stop) const;
    [[nodiscard]] HostedCatalogBatchResult
    lookUpBatchWithSplitRetry(const HostedCatalogLookupBatch& batch, bool bypassesCache,
                              const std::stop_token& stop) const;

    // --- The lookup over items ---
    [[nodiscard]] CatalogLookupOutcome lookUpOutcome(const std::vector<AppInventoryItem>& items,
                                                     CatalogMetadataRefreshPolicy refreshPolicy,
                                                     const std::stop_token& stop) const;

    // --- Nested inventory policies ---
    [[nodiscard]] std::vector<CatalogInventoryPolicy>
    fetchInventoryPolicies(const std::stop_token& stop) const;

    // The default transport closures.
    [[nodiscard]] static DataLoader defaultDataLoader(VeltraneHTTPClient client, LogSink* log,
                                                      const Clock& clock);
    [[nodiscard]] static MetadataDataLoader defaultMetadataDataLoader(VeltraneHTTPClient client);
    [[nodiscard]] static RetrySleep defaultRetrySleep(const Clock& clock);

private:
    // A POST to the endpoint with the JSON and client headers every exchange carries.
    [[nodiscard]] HTTPRequest serviceRequest(double timeoutSeconds) const;
    void log(LogLevel level, std::string_view category, std::string message) const;
    // Sends through the data loader, retrying one temporary failure when allowed.
    [[nodiscard]] Data send(const HTTPRequest& request, const Data& body, bool retries,
                            std::string_view retryMessage, const std::stop_token& stop) const;

    Configuration configuration_;
};

// The request body of the nested inventory policies, byte for byte.
inline constexpr std::string_view hostedInventoryPolicyRequestBody =
    R"({"inventorySourcesOnly":true,"supportsOpenVSXExtensions":true})";

// Whether a host may receive a hosted record's metadata request: not empty, not localhost or a
// .local/.localhost name, not a private, loopback, link-local, shared, benchmark or multicast
// IPv4 literal, not a loopback, unique-local or link-local IPv6 literal.
[[nodiscard]] bool isPublicHost(std::string_view host);
// An https URL whose host passes isPublicHost.
[[nodiscard]] bool isPublicHTTPSURL(const URL& url);

// One batch of these identifiers: the identities registered for each (by lower-cased bundle
// identifier), in identifier order; a table that is absent stays absent.
using HostedIdentityTable = std::map<std::string, std::vector<HostedCatalogApplicationIdentity>>;
using HostedAppStoreIdentityTable =
    std::map<std::string, std::vector<HostedCatalogAppStoreIdentity>>;
[[nodiscard]] HostedCatalogLookupBatch
makeLookupBatch(const std::vector<std::string>& bundleIdentifiers,
                const std::optional<HostedIdentityTable>& applicationIdentities,
                const std::optional<HostedAppStoreIdentityTable>& appStoreIdentities);

// The merging side of one lookup's batches: what has been answered and failed so far, the first
// error in completion order, and which batch may start next. Once a batch fails with a temporary
// upstream code no further batch starts, and the unsent ones count as failed.
class HostedCatalogBatchMerge {
public:
    HostedCatalogBatchMerge(const std::vector<HostedCatalogLookupBatch>& batches,
                            const std::vector<std::string>& oversizedIdentifiers);

    // The index of the batch to start now, in batch order; nothing when none is left.
    [[nodiscard]] std::optional<std::size_t> nextBatchToStart();
    void addFailure(std::size_t batchIndex, const std::exception_ptr& error);
    void addResult(HostedCatalogBatchResult result);
    // The outcome of every batch added; throws the first error when no batch succeeded.
    [[nodiscard]] CatalogLookupOutcome finish() &&;

private:
    const std::vector<HostedCatalogLookupBatch>* batches_;
    bool hasOversizedIdentifiers_;
    HostedCatalogBatchResult accumulated_;
    std::exception_ptr firstError_;
    std::size_t successes_ = 0;
    std::size_t nextBatch_ = 0;
};

// Halves a batch of two or more identifiers: the first floor(n/2) and the rest, each keeping
// exactly the identities of its own identifiers.
[[nodiscard]] std::pair<HostedCatalogLookupBatch, HostedCatalogLookupBatch>
splitLookupBatch(const HostedCatalogLookupBatch& batch);

// "arm64" for "arm64", "aarch64" and "apple silicon"; "x86_64" for "x86_64", "x86-64", "intel"
// and "intel 64-bit" (any letter case); nothing for other texts.
[[nodiscard]] std::optional<std::string> hostedArchitectureName(std::string_view text);

} // namespace veltrane
