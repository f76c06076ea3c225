#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/URL.h"

// Which update sources a scan consults, and in which order. The registry holds no state: every
// call builds fresh provider values. The order and the per-source settings that the registry
// itself decides (display name, network scope, whether the curated catalog resolves remote
// metadata) are data here; building each provider is the job of a builder that the provider's own
// subsystem supplies, and a source whose builder does not exist yet is left out of the lists
// rather than stood in for by a provider that finds nothing.
namespace veltrane {

// One row of the registry's tables.
enum class UpdateSourceKind {
    localHomebrewCasks,
    figmaStagedUpdate,
    homebrewInstalledCasks,
    reviewedHomebrewLibreWolf,
    reviewedHomebrewAndroidStudio,
    fileBot,
    pythonLauncher,
    synologyDrive,
    boom3D,
    iStatMenus,
    obsidian,
    dropbox,
    cascadeur,
    blackmagic,
    maxonCinema4D,
    zeroTier,
    microsoftEdge,
    microsoftOneDrive,
    warp,
    microsoftTeams,
    androidStudio,
    sdCardFormatter,
    keyboardMaestro,
    homebrewCaskAPI,
    curated,
    tauri,
    electron,
    mozilla,
    torBrowser,
    googleDriveShortcut,
    googleEloquent,
    googleChrome,
    samsungSmartSwitch,
    gitHubProvenance,
    zoom,
    macAppStoreUpdates,
    appStoreLookup,
    notion,
    hostedCatalog,
};

// A source's place in a list and what the registry passes to its provider.
struct UpdateSourceSlot {
    UpdateSourceKind kind = UpdateSourceKind::curated;
    // The provider type that serves the slot ("ZoomUpdateProvider").
    std::string_view typeName;
    // The display name the registry passes; absent where the type names itself.
    std::optional<std::string_view> displayName;
    // The scope the registry passes; absent where the type reports its own.
    std::optional<CatalogProviderAutomaticNetworkScope> automaticNetworkScope;
    // Curated catalog only: whether it resolves remote metadata itself. Off when the hosted
    // catalog does that for it.
    bool resolvesRemoteMetadata = false;

    bool operator==(const UpdateSourceSlot&) const = default;
};

// The catalog-provider list of every scan: 14 sources, then 23 more without the hosted catalog
// (37) or 16 with it (30: the Notion provider, the hosted catalog at position 16, and the curated
// catalog last, no longer resolving remote metadata).
[[nodiscard]] std::vector<UpdateSourceSlot> catalogProviderSlots(bool withHostedCatalog);

// The source-discovery list run beside the hosted catalog: always the same 10 sources.
[[nodiscard]] std::vector<UpdateSourceSlot> sourceDiscoveryProviderSlots();

// Builds the provider of one slot.
using UpdateSourceProviderBuilder =
    std::function<std::shared_ptr<const CatalogProvider>(const UpdateSourceSlot& slot)>;

// The builders by source. A source without a builder (or whose builder gives null) is left out.
struct UpdateSourceProviderBuilders {
    std::map<UpdateSourceKind, UpdateSourceProviderBuilder> byKind;
};

// The builders of the provider types that exist in this build. Today that is none of the 37:
// each source joins the lists when its provider type is built.
[[nodiscard]] UpdateSourceProviderBuilders availableUpdateSourceProviderBuilders();

// The catalog providers in slot order. The given hosted provider is inserted as it is (not
// rebuilt) and decides between the two forms of the list.
[[nodiscard]] std::vector<std::shared_ptr<const CatalogProvider>> defaultCatalogProviders(
    const std::shared_ptr<const CatalogProvider>& hostedCatalogProvider,
    const UpdateSourceProviderBuilders& builders = availableUpdateSourceProviderBuilders());

// The source-discovery providers in slot order.
[[nodiscard]] std::vector<std::shared_ptr<const CatalogProvider>>
defaultSourceDiscoveryCatalogProviders(
    const UpdateSourceProviderBuilders& builders = availableUpdateSourceProviderBuilders());

// --- Values the registry computes for the providers it builds ---

// The evidence identifier of the installed-casks Homebrew source: label "Homebrew installed
// casks" over the brew command's standardized path, or over "unavailable" when there is none.
[[nodiscard]] std::string
homebrewInstalledCasksEvidenceIdentifier(const std::optional<URL>& brewExecutable);

// The evidence identifier of the cask-API Homebrew source: label "Homebrew cask API" over the API
// URL's text, the architecture ("arm64", "x86_64" or "unknown") and the macOS version text, so
// that it changes when any of the three does.
[[nodiscard]] std::string homebrewCaskAPIEvidenceIdentifier(const URL& apiURL,
                                                            VeltraneArchitecture architecture,
                                                            std::string_view systemVersion);

// The App Store country of the lookups: the region, lower-cased; "us" without one.
[[nodiscard]] std::string appStoreCountryCode(std::optional<std::string_view> regionIdentifier);

// The region of the process's current locale ("GB" for en_GB.UTF-8); none when it names none.
[[nodiscard]] std::optional<std::string> currentLocaleRegionIdentifier();

} // namespace veltrane
