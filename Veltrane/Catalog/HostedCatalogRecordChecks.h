#pragma once

// The exact rules by which a hosted answer is trusted for the copy that asked: which records
// carry nothing but a pinned Sparkle stable-channel policy, how a request identity is matched
// with a record and with a support decision, and how an entry is stamped with its source check
// or stripped of its release offer.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/HostedCatalogProtocol.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Platform/SystemLog.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What the client checks of one hosted record, as the curated record format reads it.
struct HostedRecordFacts {
    struct UpdateSource {
        enum class Type { sparkleAppcast, vendorDownloadArtifact, other };
        Type type = Type::other;
        std::optional<URL> url;
        std::optional<std::string> expectedBundleIdentifier;
        std::optional<std::string> expectedTeamIdentifier;
        bool automaticUpdateEligible = false;
        bool reviewFirstEligible = false;

        bool operator==(const UpdateSource&) const = default;
    };

    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> latestVersion;
    std::optional<std::string> latestBuild;
    std::optional<std::map<std::string, std::string>> latestBuildByArchitecture;
    bool hasVersionMetadata = false;
    std::optional<std::string> publicLatestVersion;
    std::optional<std::string> publicLatestBuild;
    bool hasDownloadURL = false;
    std::optional<std::string> expectedSHA256;
    bool hasDownloadURLsByArchitecture = false;
    bool hasDownloadSHA256ByArchitecture = false;
    std::optional<std::string> sparkleArchiveSignature;
    std::optional<std::string> sparkleArchiveDSASignature;
    std::optional<std::int64_t> sparkleArchiveLength;
    std::optional<std::string> teamIdentifier;
    std::optional<UpdateSource> updateSource;
    AppInventoryItem::UpdateChannel updateChannel = AppInventoryItem::UpdateChannel::direct;
    std::optional<CatalogUpdatePolicy> updatePolicy;
    bool hasHomebrewAdoptionCandidate = false;

    bool operator==(const HostedRecordFacts&) const = default;
};

// A record that only pins a Sparkle stable-channel policy: no release data at all, the Sparkle
// channel, a complete policy whose identity agrees with the record and its appcast source, and a
// source that is neither automatic nor review-first.
[[nodiscard]] bool isPolicyOnlySparkleStableChannelRecord(const HostedRecordFacts& record);

// The identity's bundle identifier equals `bundleIdentifier` ignoring case and the record's
// team identifier equals the identity's exactly.
[[nodiscard]] bool
applicationIdentityVouchesForRecord(const HostedCatalogApplicationIdentity& identity,
                                    std::string_view bundleIdentifier,
                                    const HostedRecordFacts& record);
// The same with both bundle identifiers lower-cased and compared for equality.
[[nodiscard]] bool hostedRecordMatchesIdentity(const HostedCatalogApplicationIdentity& identity,
                                               std::string_view bundleIdentifier,
                                               const HostedRecordFacts& record);
// Bundle and team identifiers equal ignoring case, source variants equal (both absent is equal).
[[nodiscard]] bool
applicationIdentityMatchesDecision(const HostedCatalogApplicationIdentity& identity,
                                   const HostedCatalogLookupFailures::SupportDecision& decision);

// The entry of one requested identifier, keyed as requested: stripped of its offer when its
// lower-cased identifier is in `strippedKeys`, otherwise stamped with the source check time of
// its freshness element (absent without element, time or parse). Nothing without an entry.
[[nodiscard]] std::optional<std::pair<std::string, CatalogEntry>>
stampSourceCheckedAt(const std::string& requestedIdentifier,
                     const std::map<std::string, CatalogEntry>& entriesByLowercasedIdentifier,
                     const std::set<std::string>& strippedKeys,
                     const std::map<std::string, CatalogSourceFreshness>& freshnessByKey);

// The entry without anything that offers a release: identity, presentation and policy fields
// kept, release data and Homebrew evidence dropped, flags cleared, the reviewed version
// equivalences of the bundle identifier in place of the entry's own.
[[nodiscard]] CatalogEntry strippingReleaseOffer(const CatalogEntry& entry);

// Records that a record's metadata source could not be fetched (the conversion goes on without
// it): one error line in the system log, category "CatalogProvider". Null logs nothing.
void logHostedMetadataLookupFailure(SystemLog* log, std::string_view bundleIdentifier,
                                    std::string_view message);

} // namespace veltrane
