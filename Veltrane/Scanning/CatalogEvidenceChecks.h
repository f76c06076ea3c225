#pragma once

// The small questions the evidence pass asks about an item's catalog entries and update
// artifacts: which artifacts fit the installed runtime variant, whether an entry's download offer
// still stands, which artifact the item recorded, and a few record builders. All pure.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/CatalogEvidenceOrigin.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Services/DOSBoxRuntime.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

// The installed copy's embedded runtime as far as the variant test needs it.
struct InstalledRuntimeVariant {
    // 1 or 2; any other value when unknown.
    int sdlMajorVersion = 0;
    // Set for bundles that do not embed a runtime: every build fits them.
    bool acceptsAnyRuntimeBuild = false;
    // Whether the installed copy is an "osfree" build; none when unknown.
    std::optional<bool> isOsfreeBuild;

    // The variant of a bundle from what was read of it.
    [[nodiscard]] static InstalledRuntimeVariant
    fromBundleRuntime(const BundleRuntimeInfo& runtime);
};

// Whether a download's file name fits the installed runtime variant: an "osfree" mark agrees
// with the build (when known), and, unless any build fits, a name with "sdl1" or "sdl2" names
// the installed SDL version.
[[nodiscard]] bool fileNameFitsRuntimeVariant(std::string_view fileName,
                                              const InstalledRuntimeVariant& variant);

// The entry keeping only the artifacts that fit the variant, its download moved to the first
// usable fitting artifact when its own does not fit; none when the entry cannot serve the variant
// (an osfree release for a non-osfree copy, no fitting artifact left, no usable download).
[[nodiscard]] std::optional<CatalogEntry>
runtimeVariantCatalogEntry(const CatalogEntry& entry, const InstalledRuntimeVariant& variant);

// Whether the entry's download offer still applies to an item in `updateStatus`. Android Studio's
// only while an update is available; without an entry or a download always; for settled statuses
// unless the entry offers something older than the installed copy; otherwise for the statuses of
// a pending update.
[[nodiscard]] bool catalogDownloadOfferStands(AppInventoryItem::UpdateStatus updateStatus,
                                              std::string_view installedVersion,
                                              std::string_view installedBuild,
                                              const std::optional<CatalogEntry>& entry);

// Whether an artifact is the one the item recorded: downloadable and native to the runtime, the
// item's download, an architecture that fits the recorded selection, and the offered version and
// build where both sides name them.
[[nodiscard]] bool
isRecordedUpdateArtifact(const UpdateArtifact& artifact, VeltraneArchitecture runtimeArchitecture,
                         const AppInventoryItem& item,
                         const std::optional<UpdateArtifactArchitecture>& selectedArchitecture,
                         bool acceptsUniversal, const std::optional<std::string>& offeredVersion,
                         const std::optional<std::string>& offeredBuild);

// True without an entry or without its latest version; otherwise whether `version` is newer.
[[nodiscard]] bool isNewerThanEntryLatestVersion(std::string_view version,
                                                 const std::optional<CatalogEntry>& entry);

// A confirmed, live "boom-3d" cask entry one of whose application paths is the item's bundle
// (both resolved and standardised).
[[nodiscard]] bool isBoom3DCaskInstallationEntry(const CatalogEntry& entry,
                                                 const AppInventoryItem& item);

// The item's evidence origin under the entry's evidence providers; none when the entry names no
// provider.
[[nodiscard]] std::optional<CatalogEvidenceOrigin>
evidenceOriginForEntry(const CatalogEntry& entry, const AppInventoryItem& item);

// A beta release that is shown but not acted on.
[[nodiscard]] AppReleaseMetadata betaReleaseMetadata(std::optional<std::string_view> version);

// The mapped text of a key, none when the key is not in the map.
[[nodiscard]] std::optional<std::string> mappedText(const std::map<std::string, std::string>& map,
                                                    const std::string& key);

// The text trimmed of white space and line breaks; none when absent or nothing is left.
[[nodiscard]] inline std::optional<std::string>
trimmedNonEmpty(std::optional<std::string_view> text) {
    return trimmedNonBlank(text);
}

} // namespace veltrane
