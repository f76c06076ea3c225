#pragma once

// The exchange with the maker's hosted catalog service: what one lookup request carries, what a
// response may say besides its records, the error of a non-2xx answer and the small rules that
// classify those errors and merge the identities of one request.

#include <array>
#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogLookupNotices.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// Service limits of one lookup request, all inclusive.
inline constexpr std::size_t hostedCatalogMaximumBundleIdentifiers = 100;
inline constexpr std::size_t hostedCatalogMaximumApplicationIdentities = 200;
inline constexpr std::size_t hostedCatalogMaximumAppStoreIdentities = 200;
inline constexpr std::size_t hostedCatalogMaximumRequestBytes = 32768;

// The path of the lookup under the hosted API's base URL.
inline constexpr std::string_view hostedCatalogLookupPath = "/v1/catalog/lookup";
// The response header that names the service's identifier of a request.
inline constexpr std::string_view hostedCatalogRequestIDHeader = "X-Veltrane-Request-ID";
// The request header that names the client.
inline constexpr std::string_view hostedCatalogClientHeader = "X-Veltrane-Client";

// The capability flags this client announces, in the order they are written. All are sent true.
inline constexpr std::array<std::string_view, 41> hostedCatalogCapabilityFlags = {
    "supportsSparkleStableChannelPolicies",
    "supportsSourceFreshness",
    "supportsPartialCatalogLookups",
    "supportsReviewedInstalledExecutables",
    "supportsReviewedPublisherInstallations",
    "supportsRepairitInstallations",
    "supportsReviewedCatalogSix",
    "supportsNetBirdPackages",
    "supportsSevenZipInstallations",
    "supportsSynologyInstallers",
    "supportsSynologyImageAssistantReleaseReceipt",
    "supportsFinderMetadataPreparation",
    "supportsRuntimeOwnerPackages",
    "supportsReviewedCatalogRecovery",
    "supportsPublisherRecovery20261025",
    "supportsReviewedUtilityInstallations",
    "supportsCatalogPaidMajorGuard",
    "supportsCaptureOneProtectedInstall",
    "supportsCatalogPaidMajorGuardV2",
    "supportsCatalogPaidMajorGuardV3",
    "supportsLogiTuneInstaller",
    "supportsEdenForgejoInstallations",
    "supportsTopazPhotoAIInstaller",
    "supportsCoverageCompatibility",
    "supportsWebsiteUpdateFallbacks",
    "supportsTinkerToolDownloads",
    "supportsPackagePayloadMonitoring",
    "supportsOSCompatibilityWarnings",
    "supportsRemainingVendorRoutes",
    "supportsQfinderPackages",
    "supportsReviewedInstallerWrappers",
    "supportsDiskImageLicenseMetadata",
    "supportsReviewedReleaseIdentities",
    "supportsRepositoryRecognition",
    "supportsPublisherReleaseChannels",
    "supportsDesktopUtilityCompatibility",
    "supportsHomebrewCommandWrapperAdoption",
    "supportsHomebrewUnpinnedAdoption",
    "supportsHomebrewExpandedAdoption",
    "supportsRosettaPackageInstallations",
    "supportsRegionalPublisherPackages",
};

// The signing identity of one installed copy, as a request carries it.
struct HostedCatalogApplicationIdentity {
    std::string bundleIdentifier;
    // Ten upper-case letters and digits.
    std::string teamIdentifier;
    std::optional<std::string> sourceVariant;
    // Sorted, without repeats, each "arm64" or "x86_64".
    std::optional<std::vector<std::string>> installedArchitectures;

    bool operator==(const HostedCatalogApplicationIdentity&) const = default;
};

// One App Store copy, as a request carries it.
struct HostedCatalogAppStoreIdentity {
    std::string bundleIdentifier;
    std::optional<std::string> productID;
    // Lower case.
    std::string country;
    std::optional<std::string> teamIdentifier;
    // "ios-on-mac" or absent.
    std::optional<std::string> platform;

    bool operator==(const HostedCatalogAppStoreIdentity&) const = default;
};

// One request's worth of identifiers. The identity lists hold only identities of these
// identifiers; absent when the lookup supplied no identities of that kind at all.
struct HostedCatalogLookupBatch {
    std::vector<std::string> bundleIdentifiers;
    std::optional<std::vector<HostedCatalogApplicationIdentity>> applicationIdentities;
    std::optional<std::vector<HostedCatalogAppStoreIdentity>> appStoreIdentities;

    bool operator==(const HostedCatalogLookupBatch&) const = default;
};

// How recently the service checked one application's upstream source.
struct CatalogSourceFreshness {
    std::string bundleIdentifier;
    // "fresh" and "policy" are the states the client tells apart.
    std::string status;
    std::optional<std::string> lastSuccessfulCheckAt;
    double maxAgeSeconds = 0;

    bool operator==(const CatalogSourceFreshness&) const = default;
};

// What a response says besides its records. Every list is optional as a whole; absent lists are
// empty here, `hasSourceFreshness` tells an absent freshness list from an empty one.
struct HostedCatalogLookupFailures {
    struct Failure {
        std::string bundleIdentifier;
        std::string reason;

        bool operator==(const Failure&) const = default;
    };
    struct SupportDecision {
        struct Source {
            std::string appID;
            std::string sourceID;
            std::string catalogRevision;
            std::optional<std::string> sourceVariant;

            bool operator==(const Source&) const = default;
        };
        std::string bundleIdentifier;
        std::string teamIdentifier;
        // "active" and "withdrawn" are the states the client acts on.
        std::string status;
        Source source;

        bool operator==(const SupportDecision&) const = default;
    };

    std::optional<std::int64_t> sourceFreshnessVersion;
    std::optional<std::vector<CatalogSourceFreshness>> sourceFreshness;
    std::vector<Failure> lookupFailures;
    std::vector<SupportDecision> supportDecisions;

    bool operator==(const HostedCatalogLookupFailures&) const = default;
};

// The reasons and states the client reads (exact, case-sensitive).

// One identity as the request body writes it; absent fields are left out.
[[nodiscard]] JSON encodeHostedCatalogIdentity(const HostedCatalogApplicationIdentity& identity);
[[nodiscard]] JSON encodeHostedCatalogIdentity(const HostedCatalogAppStoreIdentity& identity);

// The request body: the 41 flags (all true), then `bundleIdentifiers`, `applicationIdentities`
// (written even when empty; an absent list is written empty too), `appStoreIdentities` (left out
// when absent or empty), `architecture`, `systemVersion` and `includesEdenPreviews`. Compact.
[[nodiscard]] Data encodeHostedCatalogLookupRequest(
    const std::vector<std::string>& bundleIdentifiers,
    const std::optional<std::vector<HostedCatalogApplicationIdentity>>& applicationIdentities,
    const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStoreIdentities,
    std::string_view architecture, std::string_view systemVersion, bool includesEdenPreviews);

// The extras of a 2xx response body, decoded strictly: a present list must hold well-formed
// elements (a support decision without `source` fails the whole body). Unknown keys are ignored.
// Throws JSONDecodingError.
[[nodiscard]] HostedCatalogLookupFailures decodeHostedCatalogLookupFailures(const JSON& body);

// The records of a response, each still in its JSON form, by bundle identifier. The object with
// an `applications` array: each record (an object) under its own non-empty `bundleIdentifier`,
// others left out. Failing that, an object of records keyed by bundle identifier: each under its
// `bundleIdentifier`, else its key, when not empty. A later record replaces an earlier one under
// the same key (exact). Throws JSONDecodingError when neither form fits.
[[nodiscard]] std::map<std::string, JSON> decodeHostedCatalogRecords(const JSON& body);

// Reads a date of the freshness block: ISO 8601 internet date-time with fractional seconds and,
// failing that, without. Any other form gives nothing.
[[nodiscard]] std::optional<Date> parseHostedCatalogCheckDate(std::string_view text);

// The error of a lookup answered with a status outside 200-299.
class HostedCatalogHTTPError : public Error {
public:
    HostedCatalogHTTPError(int statusCode, std::optional<std::string> code);

    [[nodiscard]] int statusCode() const { return statusCode_; }
    // The service's machine-readable code from the error body, when it gave one as a string.
    [[nodiscard]] const std::optional<std::string>& code() const { return code_; }
    [[nodiscard]] std::string debugDescription() const override;

private:
    int statusCode_;
    std::optional<std::string> code_;
};

// The `code` string member of an error body; nothing for a body that is not JSON, not an object,
// has no `code` or a `code` that is no string.
[[nodiscard]] std::optional<std::string> hostedCatalogErrorCode(const Data& body);

// The codes by which the service reports that it is unwell upstream: such a failure is neither
// split nor followed by further batches.
inline constexpr std::array<std::string_view, 5> hostedCatalogTemporaryUpstreamCodes = {
    "upstream_deadline",         "upstream_invalid_body",        "upstream_transport",
    "catalog_lookup_incomplete", "catalog_database_unavailable",
};
[[nodiscard]] bool isTemporaryUpstreamCode(const std::optional<std::string>& code);

// Worth one more attempt: HTTP 408, 500, 502, 503 or 504; a URL error that timed out, lost the
// connection, could not connect or failed its DNS lookup. Null gives false.
[[nodiscard]] bool isTemporaryHostedCatalogFailure(const std::exception_ptr& error);
// Worth halving the batch: HTTP 500 or 502 whose code is not a temporary upstream code.
[[nodiscard]] bool isSplittableHostedCatalogFailure(const std::exception_ptr& error);
// Whether the error is the HTTP error with a temporary upstream code.
[[nodiscard]] bool hasTemporaryUpstreamCode(const std::exception_ptr& error);

// One identity per lower-cased bundle identifier and team identifier, in that key's order. A
// later identity of a key takes its spelling; when it disagrees about the source variant the key
// loses variant and architectures, when it disagrees about the architectures it loses those.
[[nodiscard]] std::vector<HostedCatalogApplicationIdentity>
mergedApplicationIdentities(const std::vector<HostedCatalogApplicationIdentity>& identities);
// One identity per lower-cased bundle identifier and country, the later one winning whole, in
// that key's order.
[[nodiscard]] std::vector<HostedCatalogAppStoreIdentity>
mergedAppStoreIdentities(const std::vector<HostedCatalogAppStoreIdentity>& identities);

} // namespace veltrane
