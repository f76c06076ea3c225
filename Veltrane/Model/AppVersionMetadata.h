#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/AppInventoryItemHeapOptional.h"
#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/CargoPackageRowState.h"
#include "Veltrane/Model/CatalogEvidenceOrigin.h"
#include "Veltrane/Model/CoverageUnavailableContext.h"
#include "Veltrane/Model/GoPackageState.h"
#include "Veltrane/Model/ObsidianReleaseState.h"
#include "Veltrane/Model/PythonPackageRowState.h"
#include "Veltrane/Model/ReviewedReleaseIdentity.h"
#include "Veltrane/Model/RuntimeOwnerUpdateQualification.h"
#include "Veltrane/Model/UnsignedVendorQualification.h"
#include "Veltrane/Model/UpdateCompatibilityEvidence.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// Which version field of a bundle or an offer counts as an item's version, what its build number
// means, and how an offer that compares older than the installed copy is shown. Catalog records
// carry it; it is read leniently so that one odd key never costs the rest of the policy.
struct AppVersionDisplayPolicy {
    enum class VersionSource { marketingVersion, bundleShortVersion, bundleVersion, buildVersion };

    enum class BuildVersionRole {
        dateBuild,
        vendorBuild,
        sequenceBuild,
        commitQualifiedFullVersion,
    };

    // Which bundle field gives the installed version.
    std::optional<VersionSource> installedVersionSource{};
    // Which field of the offer gives the offered version.
    std::optional<VersionSource> latestVersionSource{};
    // What the build text means.
    std::optional<BuildVersionRole> buildVersionRole{};
    // An offer older than the installed copy is never shown as the offer; the installed text is
    // shown in its place.
    bool suppressOlderSameFamilyLatest = false;
    // The offer is numbered on an axis of its own, so an offer that compares older than the
    // installed copy is still shown as the offer.
    bool latestVersionUsesIndependentProductAxis = false;

    bool operator==(const AppVersionDisplayPolicy&) const = default;
};

inline constexpr auto versionSourceRawValues =
    makeRawValueTable<AppVersionDisplayPolicy::VersionSource>({
        {AppVersionDisplayPolicy::VersionSource::marketingVersion, "marketing_version"},
        {AppVersionDisplayPolicy::VersionSource::bundleShortVersion, "bundle_short_version"},
        {AppVersionDisplayPolicy::VersionSource::bundleVersion, "bundle_version"},
        {AppVersionDisplayPolicy::VersionSource::buildVersion, "build_version"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppVersionDisplayPolicy::VersionSource source) {
    return versionSourceRawValues.toRaw(source);
}
[[nodiscard]] inline std::optional<AppVersionDisplayPolicy::VersionSource>
fromRawValue(std::string_view raw, std::type_identity<AppVersionDisplayPolicy::VersionSource>) {
    return versionSourceRawValues.fromRaw(raw);
}

inline constexpr auto buildVersionRoleRawValues =
    makeRawValueTable<AppVersionDisplayPolicy::BuildVersionRole>({
        {AppVersionDisplayPolicy::BuildVersionRole::dateBuild, "date_build"},
        {AppVersionDisplayPolicy::BuildVersionRole::vendorBuild, "vendor_build"},
        {AppVersionDisplayPolicy::BuildVersionRole::sequenceBuild, "sequence_build"},
        {AppVersionDisplayPolicy::BuildVersionRole::commitQualifiedFullVersion,
         "commit_qualified_full_version"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppVersionDisplayPolicy::BuildVersionRole role) {
    return buildVersionRoleRawValues.toRaw(role);
}
[[nodiscard]] inline std::optional<AppVersionDisplayPolicy::BuildVersionRole>
fromRawValue(std::string_view raw, std::type_identity<AppVersionDisplayPolicy::BuildVersionRole>) {
    return buildVersionRoleRawValues.fromRaw(raw);
}

// Writes the three optional fields only when present, the two Booleans always.
void encodeJSON(JSONWriter& writer, const AppVersionDisplayPolicy& policy);
// Reads each key on its own: a missing, null, mistyped or unknown value gives an absent field (or
// false); only a value that is not an object fails.
[[nodiscard]] AppVersionDisplayPolicy decodeJSON(const JSONReader& reader,
                                                 std::type_identity<AppVersionDisplayPolicy>);

// One version of an item in structured form: its texts, its release channel and the evidence and
// per-ecosystem state that travel with it. Fields up to `sparkleReleaseTracks` describe the
// version itself; the later ones are attached as the version is looked at more closely.
//
// The evidence and per-ecosystem groups are rarely set and large, so they live out of line: the
// installed version of every scanned item carries a metadata value, and an unset group then costs
// one pointer instead of its whole size.
//
// Values built from outside texts go through `make`, which trims the five texts and drops the
// ones left empty; decoding keeps stored texts as they are.
struct AppVersionMetadata {
    // The version as people see it.
    std::optional<std::string> marketingVersion{};
    std::optional<std::string> build{};
    // Packaging revision of the same version (for a cask, what follows the comma).
    std::optional<std::string> packageRevision{};
    AppReleaseChannel releaseChannel = AppReleaseChannel::unknown;
    // A component's version when it is read from another place than the marketing version.
    std::optional<std::string> componentVersion{};
    // The version text exactly as the source gave it.
    std::optional<std::string> rawSourceValue{};
    // The version may be offered or installed.
    bool isActionable = false;
    HeapOptional<ReviewedReleaseIdentity> reviewedReleaseIdentity{};
    HeapOptional<UpdateCompatibilityEvidence> compatibilityEvidence{};
    HeapOptional<SparkleReleaseTracks> sparkleReleaseTracks{};
    std::optional<Date> catalogSourceCheckedAt{};
    HeapOptional<CatalogEvidenceOrigin> catalogEvidenceOrigin{};
    // Why the item cannot be covered on this Mac.
    HeapOptional<CoverageUnavailableContext> coverageUnavailableContext{};
    HeapOptional<PythonPackageRowState> pythonPackage{};
    HeapOptional<CargoPackageRowState> cargoPackage{};
    HeapOptional<GoPackageState> goPackage{};
    HeapOptional<ObsidianReleaseState> obsidianReleaseState{};
    // Obsidian's own updater has an update waiting.
    std::optional<bool> obsidianNativeUpdatePending{};
    HeapOptional<RuntimeOwnerUpdateQualification> runtimeOwnerQualification{};
    HeapOptional<UnsignedVendorQualification> unsignedVendorQualification{};
    // Which bundle field `componentVersion` was read from.
    std::optional<AppVersionDisplayPolicy::VersionSource> componentVersionSource{};

    bool operator==(const AppVersionMetadata&) const = default;

    // The value with the five texts trimmed of white space and line breaks at both ends; a text
    // left empty becomes absent. Every other field is kept.
    [[nodiscard]] static AppVersionMetadata make(AppVersionMetadata fields);

    // A copy filed under `channel`, with the five texts normalised as `make` does.
    [[nodiscard]] AppVersionMetadata replacingReleaseChannel(AppReleaseChannel channel) const;
};

// "releaseChannel" and "isActionable" are always written and required; every other key is
// written only when present, may be missing or null, and fails the whole value when it is present
// but does not decode.
void encodeJSON(JSONWriter& writer, const AppVersionMetadata& metadata);
[[nodiscard]] AppVersionMetadata decodeJSON(const JSONReader& reader,
                                            std::type_identity<AppVersionMetadata>);

// One installed copy of an application, as artifacts, evidence and history records recognise it
// later. It has no JSON form of its own.
struct InstalledApplicationIdentity {
    std::string bundleIdentifier{};
    // The raw value of the item's source, normalised.
    std::string source{};
    std::optional<std::string> teamIdentifier{};
    // The copy's declared update feed, as normalised text.
    std::optional<std::string> appcastURL{};

    bool operator==(const InstalledApplicationIdentity&) const = default;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::AppVersionDisplayPolicy> {
    std::size_t operator()(const veltrane::AppVersionDisplayPolicy& policy) const;
};

template <>
struct std::hash<veltrane::AppVersionMetadata> {
    std::size_t operator()(const veltrane::AppVersionMetadata& metadata) const;
};

template <>
struct std::hash<veltrane::InstalledApplicationIdentity> {
    std::size_t operator()(const veltrane::InstalledApplicationIdentity& identity) const;
};
