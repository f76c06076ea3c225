#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Sources/AppVersionComparator.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/RawValue.h"

// Several sources may speak about one installed application at once: the item's own stored
// state, an appcast check, a Microsoft check, a Creative Cloud check, the sources the user added
// and the catalogs. Each statement is one `UpdateEvidence`; `UpdateEvidence::group` weighs all
// statements about one installed copy and decides which one to act on. None of these records is
// stored or encoded.
namespace veltrane {

struct SparkleUpdateCheckResult;
struct MicrosoftUpdateCheckResult;
struct AdobeCreativeCloudUpdateResult;
struct UserUpdateSourceCheckResult;

// One architecture name in the form evidence compares: trimmed and lower-cased, with the Apple
// silicon spellings ("apple silicon", "arm64e", "aarch64") folded to "arm64" and the Intel ones
// ("intel", "intel 64-bit", "amd64", "x64", "x86-64", "x86 64") to "x86_64". Other names stay as
// trimmed lower-case text; an empty input stays empty.
[[nodiscard]] std::string normalizedArchitectureName(std::string_view name);

// The installed copy that evidence is about.
struct InstalledArtifact {
    std::string id;   // the item's `id`
    std::string path; // the item's `path`
    InstalledApplicationIdentity applicationIdentity{};
    // Normalised architecture names; never an empty name.
    std::set<std::string> architectures{};
    std::string installedVersion{}; // trimmed
    std::string installedBuild{};   // trimmed, may be empty

    bool operator==(const InstalledArtifact&) const = default;

    // From explicit values (the scanner's path): architectures are normalised, empty names
    // dropped, and both versions trimmed.
    [[nodiscard]] static InstalledArtifact
    fromValues(std::string id, std::string path, InstalledApplicationIdentity applicationIdentity,
               const std::set<std::string>& architectures, std::string_view installedVersion,
               std::string_view installedBuild);
    [[nodiscard]] static InstalledArtifact
    fromValues(std::string id, std::string path, InstalledApplicationIdentity applicationIdentity,
               const std::vector<std::string>& architectures, std::string_view installedVersion,
               std::string_view installedBuild);

    // From an item and the identity of its installed copy, with the same normalisation.
    [[nodiscard]] static InstalledArtifact
    fromItem(const AppInventoryItem& item, InstalledApplicationIdentity applicationIdentity);
    // The same with the identity built from the item (`makeInstalledApplicationIdentity`).
    [[nodiscard]] static InstalledArtifact fromItem(const AppInventoryItem& item);
};

// The version facts behind a claim. The builders here fill the first two; catalog evidence may
// fill all four.
struct UpdateVersionEvidence {
    std::optional<std::string> marketingVersion{};
    std::optional<std::string> applicationBuild{};
    std::optional<std::string> packageVersion{};
    std::optional<std::string> receiptVersion{};

    bool operator==(const UpdateVersionEvidence&) const = default;
};

struct UpdateDecision;

// One source's statement about one installed copy.
//
// When `installedArtifact` is present its `id` equals `artifactID`; every builder sets both from
// the same item.
struct UpdateEvidence {
    // The integer raw values rank the cases: a higher value ranks higher in every order below.
    enum class Claim : std::int64_t { unknown = 0, current = 1, updateAvailable = 2 };
    enum class Authority : std::int64_t {
        discovery = 0,
        reviewedSource = 1,
        ownedSource = 2,
        localAuthority = 3
    };
    enum class SourceOwnership : std::int64_t {
        discovery = 0,
        reviewedIdentity = 1,
        confirmed = 2
    };
    enum class UpdateAuthority : std::int64_t { none = 0, reviewFirst = 1, automatic = 2 };
    // Raw values are the case names.
    enum class ReasonCode {
        adapterClaim,
        catalogMarketingVersion,
        catalogApplicationBuild,
        catalogVersionEquivalence,
        packageRevisionOnly,
        confirmedSourceOwnership,
        reviewedDiscovery,
        incompatiblePlatform,
        sourceFailure,
        ambiguousVersion
    };

    std::string artifactID;
    // Who speaks: "existing:<channel>", "sparkle:<feed>", "tracked:<kind>:<value>", ...
    std::string sourceID;
    Authority authority = Authority::discovery;
    Claim claim = Claim::unknown;
    AppInventoryItem::UpdateStatus updateStatus = AppInventoryItem::UpdateStatus::unknown;
    std::optional<std::string> latestVersion{}; // trimmed, absent when blank
    std::optional<std::string> latestBuild{};   // trimmed, absent when blank
    std::optional<Date> checkedAt{};
    // Evidence for an offer that cannot run on this Mac never takes part in a decision.
    bool isPlatformCompatible = true;
    // The source's failure; present means the evidence is not usable.
    std::optional<std::string> errorDescription{};
    std::optional<InstalledArtifact> installedArtifact{};
    UpdateVersionEvidence versionEvidence{};
    SourceOwnership sourceOwnership = SourceOwnership::discovery;
    UpdateAuthority updateAuthority = UpdateAuthority::none;
    std::optional<AppInventoryItem::UpdateChannel> proposedUpdateChannel{};
    // Normalised architectures the offer supports; empty when the source states none.
    std::set<std::string> compatibleArchitectures{};
    ReasonCode reasonCode = ReasonCode::adapterClaim;

    bool operator==(const UpdateEvidence&) const = default;

    // The standing that an item's stored update state carries.
    [[nodiscard]] static Authority existingItemAuthority(const AppInventoryItem& item);

    // Builders. Each gives evidence about the item's installed copy, whose identity the caller
    // passes in; offered versions, builds and error texts are trimmed and absent when blank. The
    // update status given to the last three is decided by their callers.
    [[nodiscard]] static UpdateEvidence
    fromExistingItem(const AppInventoryItem& item, const InstalledApplicationIdentity& identity);
    [[nodiscard]] static UpdateEvidence
    fromAdobeCreativeCloud(const AppInventoryItem& item,
                           const InstalledApplicationIdentity& identity,
                           const AdobeCreativeCloudUpdateResult& result);
    [[nodiscard]] static UpdateEvidence
    fromUserUpdateSource(const AppInventoryItem& item, const InstalledApplicationIdentity& identity,
                         const UserUpdateSourceCheckResult& result,
                         AppInventoryItem::UpdateStatus updateStatus);
    [[nodiscard]] static UpdateEvidence
    fromSparkleCheck(const AppInventoryItem& item, const InstalledApplicationIdentity& identity,
                     const SparkleUpdateCheckResult& result,
                     AppInventoryItem::UpdateStatus updateStatus);
    [[nodiscard]] static UpdateEvidence
    fromMicrosoftCheck(const AppInventoryItem& item, const InstalledApplicationIdentity& identity,
                       const MicrosoftUpdateCheckResult& result,
                       AppInventoryItem::UpdateStatus updateStatus);
    // The same builders with the identity built from the item
    // (`makeInstalledApplicationIdentity`).
    [[nodiscard]] static UpdateEvidence fromExistingItem(const AppInventoryItem& item);
    [[nodiscard]] static UpdateEvidence
    fromAdobeCreativeCloud(const AppInventoryItem& item,
                           const AdobeCreativeCloudUpdateResult& result);
    [[nodiscard]] static UpdateEvidence
    fromUserUpdateSource(const AppInventoryItem& item, const UserUpdateSourceCheckResult& result,
                         AppInventoryItem::UpdateStatus updateStatus);
    [[nodiscard]] static UpdateEvidence
    fromSparkleCheck(const AppInventoryItem& item, const SparkleUpdateCheckResult& result,
                     AppInventoryItem::UpdateStatus updateStatus);
    [[nodiscard]] static UpdateEvidence
    fromMicrosoftCheck(const AppInventoryItem& item, const MicrosoftUpdateCheckResult& result,
                       AppInventoryItem::UpdateStatus updateStatus);

    // The decision over all evidence about one installed copy: evidence about other copies,
    // for offers that cannot run here, about a different installed copy or for other
    // architectures is left out; of the rest the first by `selectionOrder` is selected and the
    // first by `ownershipOrder` establishes who owns the update source.
    [[nodiscard]] static UpdateDecision group(const InstalledArtifact& artifact,
                                              const std::vector<UpdateEvidence>& evidence);

    // `a`'s offer against `b`'s: versions by the version comparator, then builds; a present text
    // is newer than a missing one, two missing ones are equal.
    [[nodiscard]] static ComparisonResult compareOfferedVersion(const UpdateEvidence& a,
                                                                const UpdateEvidence& b);
    // Whether `a` ranks before `b` when choosing the evidence to act on.
    [[nodiscard]] static bool selectionOrder(const UpdateEvidence& a, const UpdateEvidence& b);
    // Whether `a` ranks before `b` when establishing who owns the update source.
    [[nodiscard]] static bool ownershipOrder(const UpdateEvidence& a, const UpdateEvidence& b);
    // Whether usable evidence that says "current" contradicts the selected evidence.
    [[nodiscard]] static bool claimsConflict(const std::vector<UpdateEvidence>& usable,
                                             const std::optional<UpdateEvidence>& selected);
};

// The weight of a standing in the selection order: reviewed and owned sources weigh the same.
[[nodiscard]] constexpr int weight(UpdateEvidence::Authority authority) {
    switch (authority) {
    case UpdateEvidence::Authority::discovery:
        return 0;
    case UpdateEvidence::Authority::reviewedSource:
    case UpdateEvidence::Authority::ownedSource:
        return 1;
    case UpdateEvidence::Authority::localAuthority:
        return 2;
    }
    return 0;
}

// The claim an update status carries.
[[nodiscard]] UpdateEvidence::Claim claimForUpdateStatus(AppInventoryItem::UpdateStatus status);

// What the decision rests on.
struct UpdateDecision {
    std::optional<UpdateEvidence> selectedEvidence{};
    std::optional<UpdateEvidence> sourceOwnershipEvidence{};
    bool hasConflictingClaims = false;

    bool operator==(const UpdateDecision&) const = default;
};

// The case names ("updateAvailable", "ownedSource"), as decision logs and diagnostic keys write
// them.
[[nodiscard]] std::string_view caseName(UpdateEvidence::Claim claim);
[[nodiscard]] std::string_view caseName(UpdateEvidence::Authority authority);

// Integer raw values of the ranked enumerations; an integer outside the range gives no case.
[[nodiscard]] constexpr std::int64_t toRawValue(UpdateEvidence::Claim value) {
    return static_cast<std::int64_t>(value);
}
[[nodiscard]] constexpr std::int64_t toRawValue(UpdateEvidence::Authority value) {
    return static_cast<std::int64_t>(value);
}
[[nodiscard]] constexpr std::int64_t toRawValue(UpdateEvidence::SourceOwnership value) {
    return static_cast<std::int64_t>(value);
}
[[nodiscard]] constexpr std::int64_t toRawValue(UpdateEvidence::UpdateAuthority value) {
    return static_cast<std::int64_t>(value);
}
[[nodiscard]] std::optional<UpdateEvidence::Claim>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::Claim>);
[[nodiscard]] std::optional<UpdateEvidence::Authority>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::Authority>);
[[nodiscard]] std::optional<UpdateEvidence::SourceOwnership>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::SourceOwnership>);
[[nodiscard]] std::optional<UpdateEvidence::UpdateAuthority>
fromRawValue(std::int64_t raw, std::type_identity<UpdateEvidence::UpdateAuthority>);

inline constexpr auto updateEvidenceReasonCodeRawValues =
    makeRawValueTable<UpdateEvidence::ReasonCode>({
        {UpdateEvidence::ReasonCode::adapterClaim, "adapterClaim"},
        {UpdateEvidence::ReasonCode::catalogMarketingVersion, "catalogMarketingVersion"},
        {UpdateEvidence::ReasonCode::catalogApplicationBuild, "catalogApplicationBuild"},
        {UpdateEvidence::ReasonCode::catalogVersionEquivalence, "catalogVersionEquivalence"},
        {UpdateEvidence::ReasonCode::packageRevisionOnly, "packageRevisionOnly"},
        {UpdateEvidence::ReasonCode::confirmedSourceOwnership, "confirmedSourceOwnership"},
        {UpdateEvidence::ReasonCode::reviewedDiscovery, "reviewedDiscovery"},
        {UpdateEvidence::ReasonCode::incompatiblePlatform, "incompatiblePlatform"},
        {UpdateEvidence::ReasonCode::sourceFailure, "sourceFailure"},
        {UpdateEvidence::ReasonCode::ambiguousVersion, "ambiguousVersion"},
    });
[[nodiscard]] inline std::string_view toRawValue(UpdateEvidence::ReasonCode value) {
    return updateEvidenceReasonCodeRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<UpdateEvidence::ReasonCode>
fromRawValue(std::string_view raw, std::type_identity<UpdateEvidence::ReasonCode>) {
    return updateEvidenceReasonCodeRawValues.fromRaw(raw);
}

} // namespace veltrane

template <>
struct std::hash<veltrane::InstalledArtifact> {
    std::size_t operator()(const veltrane::InstalledArtifact& value) const {
        return veltrane::hashFields(value.id, value.path, value.applicationIdentity,
                                    value.architectures, value.installedVersion,
                                    value.installedBuild);
    }
};

template <>
struct std::hash<veltrane::UpdateVersionEvidence> {
    std::size_t operator()(const veltrane::UpdateVersionEvidence& value) const {
        return veltrane::hashFields(value.marketingVersion, value.applicationBuild,
                                    value.packageVersion, value.receiptVersion);
    }
};

template <>
struct std::hash<veltrane::UpdateEvidence> {
    std::size_t operator()(const veltrane::UpdateEvidence& value) const {
        return veltrane::hashFields(
            value.artifactID, value.sourceID, value.authority, value.claim, value.updateStatus,
            value.latestVersion, value.latestBuild, value.checkedAt, value.isPlatformCompatible,
            value.errorDescription, value.installedArtifact, value.versionEvidence,
            value.sourceOwnership, value.updateAuthority, value.proposedUpdateChannel,
            value.compatibleArchitectures, value.reasonCode);
    }
};

template <>
struct std::hash<veltrane::UpdateDecision> {
    std::size_t operator()(const veltrane::UpdateDecision& value) const {
        return veltrane::hashFields(value.selectedEvidence, value.sourceOwnershipEvidence,
                                    value.hasConflictingClaims);
    }
};
