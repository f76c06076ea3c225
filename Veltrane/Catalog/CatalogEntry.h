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

#include "Veltrane/Catalog/CatalogPackagePayload.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/HomebrewAdoptionCandidate.h"
#include "Veltrane/Model/HomebrewTapTrustRequirement.h"
#include "Veltrane/Model/ReviewedInstalledExecutable.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Model/UpdatePublisherIdentity.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioComponentSources.h"

namespace veltrane {

// An installed version text and the catalog's version text that denote the same release.
struct CatalogVersionEquivalence {
    std::string installedValue;
    std::string catalogValue;

    bool operator==(const CatalogVersionEquivalence&) const = default;
};

// Keys "installedValue" and "catalogValue", both required.
void encodeJSON(JSONWriter& writer, const CatalogVersionEquivalence& equivalence);
[[nodiscard]] CatalogVersionEquivalence decodeJSON(const JSONReader& reader,
                                                   std::type_identity<CatalogVersionEquivalence>);

// What the catalog supports for one item: its kinds, the audio plug-in formats it covers, the
// publisher package that carries it and reviewed Android Studio component sources.
struct CatalogItemSupport {
    std::vector<std::string> kinds;
    std::vector<std::string> audioFormats;
    std::optional<CatalogPackagePayload> payload;
    std::optional<AndroidStudioComponentSources> androidStudio;

    // Covers components, and only kinds this client knows ("application", "audio_plugin",
    // "component"): a record that also names a kind unknown here is not trusted for components.
    [[nodiscard]] bool supportsComponent() const;

    bool operator==(const CatalogItemSupport&) const = default;
};

// Keys "kinds", "audioFormats" (both required lists of strings), "payload" and "androidStudio"
// (missing or null leaves the field absent; written only when present).
void encodeJSON(JSONWriter& writer, const CatalogItemSupport& support);
[[nodiscard]] CatalogItemSupport decodeJSON(const JSONReader& reader,
                                            std::type_identity<CatalogItemSupport>);

// One source's update evidence for one installed item. Entries are built with every field given,
// compared field by field (the evidence providers as a set, every list in order) and never hashed,
// ordered or coded as JSON. Fields marked changeable may be replaced on a copy after it is built.
struct CatalogEntry {
    // The kind of source that produced an entry. Raw values are fixed English texts.
    enum class Provider {
        appStore,
        appStoreAvailableUpdate,
        homebrewCask,
        curated,
        hosted,
        maxon,
        zeroTier,
        tauri,
        electron,
        mozilla,
        google,
        microsoft,
        samsung,
        blackmagic,
        warp,
        githubProvenance,
    };

    Provider provider = Provider::curated;
    std::set<std::string> evidenceProviderIdentifiers; // changeable
    std::string bundleIdentifier;
    std::optional<std::string> name;
    AppInventoryItem::UpdateChannel updateChannel = AppInventoryItem::UpdateChannel::unknown;
    std::optional<std::string> latestVersion;
    std::optional<std::string> latestBuild;
    std::optional<std::string> publicLatestVersion;
    std::optional<std::string> publicLatestBuild;
    std::optional<AppVersionMetadata> versionMetadata;
    std::optional<URL> updateDownloadURL; // changeable
    std::optional<std::string> expectedUpdateSHA256;
    std::vector<UpdateArtifact> updateArtifacts; // changeable
    bool requiresAssistedInstall = false;
    std::optional<AppInventoryItem::ArtifactNotarizationStatus> artifactNotarizationStatus;
    bool isGitHubReleaseSource = false;
    std::optional<UpdatePublisherIdentity> updatePublisherIdentity;
    std::optional<URL> releaseNotesURL;
    std::optional<std::string> releaseNotesSummary;
    std::optional<URL> homepageURL;
    std::optional<std::string> homebrewCaskToken;
    std::optional<std::string> homebrewCaskVersion;
    bool homebrewCaskOutdated = false;
    bool homebrewCaskAutoUpdates = false;
    std::optional<HomebrewAdoptionCandidate> homebrewAdoptionCandidate; // changeable
    std::optional<HomebrewTapTrustRequirement> homebrewTapTrustRequirement;
    std::optional<AppVersionDisplayPolicy> versionDisplayPolicy;
    std::vector<CatalogVersionEquivalence> versionEquivalences;
    std::optional<std::string> expectedBundleIdentifier;
    std::optional<std::string> expectedTeamIdentifier;
    std::optional<std::int64_t> catalogConfidence;
    std::optional<std::int64_t> minimumConfidence;
    bool requiresTeamIdentifierConfirmation = false;
    bool confirmsHomebrewCaskInstallation = false;
    bool hasLiveHomebrewCaskReceipt = false;
    std::vector<std::string> homebrewCaskApplicationArtifactPaths;
    bool homebrewCaskHasApplicationArtifact = false;
    bool requiresHomebrewCaskInstallationConfirmation = false;
    bool suppressesAppcastChecks = false;
    std::optional<CatalogUpdatePolicy> updatePolicy; // changeable
    std::optional<CatalogItemSupport> itemSupport;
    std::vector<ReviewedInstalledExecutable> reviewedInstalledExecutables;
    std::optional<Date> sourceCheckedAt; // changeable

    bool operator==(const CatalogEntry&) const = default;
};

// Builds an entry from its fields the way every source must: the release-notes summary becomes
// plain text and the reviewed version equivalences of the bundle identifier are added. Sources
// and resolution rules build new entries only through this; changing a changeable field on a
// copy afterwards does not go through it again.
[[nodiscard]] CatalogEntry makeCatalogEntry(CatalogEntry fields);

inline constexpr auto catalogEntryProviderRawValues = makeRawValueTable<CatalogEntry::Provider>({
    {CatalogEntry::Provider::appStore, "App Store"},
    {CatalogEntry::Provider::appStoreAvailableUpdate, "App Store Update"},
    {CatalogEntry::Provider::homebrewCask, "Homebrew Cask"},
    {CatalogEntry::Provider::curated, "Curated"},
    {CatalogEntry::Provider::hosted, "Veltrane Catalog"},
    {CatalogEntry::Provider::maxon, "Maxon"},
    {CatalogEntry::Provider::zeroTier, "ZeroTier"},
    {CatalogEntry::Provider::tauri, "Tauri"},
    {CatalogEntry::Provider::electron, "Electron"},
    {CatalogEntry::Provider::mozilla, "Mozilla"},
    {CatalogEntry::Provider::google, "Google Releases"},
    {CatalogEntry::Provider::microsoft, "Microsoft Releases"},
    {CatalogEntry::Provider::samsung, "Samsung Update"},
    {CatalogEntry::Provider::blackmagic, "Blackmagic Updates"},
    {CatalogEntry::Provider::warp, "Warp Releases"},
    {CatalogEntry::Provider::githubProvenance, "GitHub Download Provenance"},
});
[[nodiscard]] inline std::string_view toRawValue(CatalogEntry::Provider provider) {
    return catalogEntryProviderRawValues.toRaw(provider);
}
// Exact, case-sensitive match; any other text gives no case.
[[nodiscard]] inline std::optional<CatalogEntry::Provider>
fromRawValue(std::string_view raw, std::type_identity<CatalogEntry::Provider>) {
    return catalogEntryProviderRawValues.fromRaw(raw);
}

} // namespace veltrane

template <>
struct std::hash<veltrane::CatalogVersionEquivalence> {
    std::size_t operator()(const veltrane::CatalogVersionEquivalence& value) const {
        return veltrane::hashFields(value.installedValue, value.catalogValue);
    }
};

template <>
struct std::hash<veltrane::CatalogItemSupport> {
    std::size_t operator()(const veltrane::CatalogItemSupport& value) const {
        return veltrane::hashFields(value.kinds, value.audioFormats, value.payload,
                                    value.androidStudio);
    }
};
