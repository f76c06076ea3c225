#include "Veltrane/Scanning/UpdateSourceRegistry.h"

#include <unicode/locid.h>

#include "Veltrane/Catalog/CatalogEvidenceIdentifier.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Kind = UpdateSourceKind;
using Scope = CatalogProviderAutomaticNetworkScope;

constexpr std::string_view homebrewInstalledCasksLabel = "Homebrew installed casks";
constexpr std::string_view homebrewCaskAPILabel = "Homebrew cask API";
constexpr std::string_view unavailableBrewComponent = "unavailable";
constexpr std::string_view defaultAppStoreCountryCode = "us";

UpdateSourceSlot slot(Kind kind, std::string_view typeName,
                      std::optional<std::string_view> displayName = std::nullopt,
                      std::optional<Scope> scope = std::nullopt) {
    return UpdateSourceSlot{kind, typeName, displayName, scope, false};
}

UpdateSourceSlot curatedSlot(bool resolvesRemoteMetadata) {
    UpdateSourceSlot curated = slot(Kind::curated, "CuratedCatalogProvider");
    curated.resolvesRemoteMetadata = resolvesRemoteMetadata;
    return curated;
}

// Every source except the curated catalog is given the same settings wherever it appears.
UpdateSourceSlot sourceSlot(Kind kind) {
    switch (kind) {
    case Kind::localHomebrewCasks:
        return slot(kind, "LocalHomebrewCaskCatalogProvider");
    case Kind::figmaStagedUpdate:
        return slot(kind, "FigmaStagedUpdateProvider", "Figma Staged Update", Scope::local);
    case Kind::homebrewInstalledCasks:
    case Kind::homebrewCaskAPI:
        return slot(kind, "HomebrewCatalogProvider", std::nullopt,
                    Scope::authoritativeReleaseSource);
    case Kind::reviewedHomebrewLibreWolf:
    case Kind::reviewedHomebrewAndroidStudio:
        return slot(kind, "ReviewedHomebrewIdentityCatalogProvider", std::nullopt,
                    Scope::authoritativeReleaseSource);
    case Kind::fileBot:
        return slot(kind, "FileBotUpdateProvider", "FileBot Updates",
                    Scope::authoritativeReleaseSource);
    case Kind::pythonLauncher:
        return slot(kind, "PythonLauncherUpdateProvider", "Python.org macOS Releases");
    case Kind::synologyDrive:
        return slot(kind, "SynologyDriveUpdateProvider", "Synology Drive Releases");
    case Kind::boom3D:
        return slot(kind, "Boom3DUpdateProvider", "Boom 3D Updates");
    case Kind::iStatMenus:
        return slot(kind, "IStatMenusUpdateProvider", "iStat Menus Release Metadata");
    case Kind::obsidian:
        return slot(kind, "ObsidianUpdateProvider", "Obsidian App Releases",
                    Scope::authoritativeReleaseSource);
    case Kind::dropbox:
        return slot(kind, "DropboxUpdateProvider", "Dropbox Desktop Releases",
                    Scope::authoritativeReleaseSource);
    case Kind::cascadeur:
        return slot(kind, "CascadeurUpdateProvider", "Cascadeur Releases",
                    Scope::authoritativeReleaseSource);
    case Kind::blackmagic:
        return slot(kind, "BlackmagicUpdateProvider", "Blackmagic Updates");
    case Kind::maxonCinema4D:
        return slot(kind, "MaxonCinema4DUpdateProvider");
    case Kind::zeroTier:
        return slot(kind, "ZeroTierUpdateProvider");
    case Kind::microsoftEdge:
        return slot(kind, "MicrosoftEdgeUpdateProvider", "Microsoft Edge Updates",
                    Scope::authoritativeReleaseSource);
    case Kind::microsoftOneDrive:
        return slot(kind, "MicrosoftOneDriveUpdateProvider", "Microsoft OneDrive Updates",
                    Scope::authoritativeReleaseSource);
    case Kind::warp:
        return slot(kind, "WarpUpdateProvider", "Warp Updates", Scope::authoritativeReleaseSource);
    case Kind::microsoftTeams:
        return slot(kind, "MicrosoftTeamsUpdateProvider", "Microsoft Teams Updates");
    case Kind::androidStudio:
        return slot(kind, "AndroidStudioUpdateProvider", "Android Studio Updates",
                    Scope::authoritativeReleaseSource);
    case Kind::sdCardFormatter:
        return slot(kind, "SDCardFormatterUpdateProvider", "SD Card Formatter Updates");
    case Kind::keyboardMaestro:
        return slot(kind, "KeyboardMaestroCatalogProvider");
    case Kind::curated:
        return curatedSlot(true);
    case Kind::tauri:
        return slot(kind, "TauriUpdateProvider", "Tauri Updater");
    case Kind::electron:
        return slot(kind, "ElectronUpdateProvider", "Electron Updater");
    case Kind::mozilla:
        return slot(kind, "MozillaUpdateProvider", "Mozilla Updates");
    case Kind::torBrowser:
        return slot(kind, "TorBrowserUpdateProvider", "Tor Browser Updates");
    case Kind::googleDriveShortcut:
        return slot(kind, "GoogleDriveShortcutUpdateProvider", "Google Drive Managed Shortcuts");
    case Kind::googleEloquent:
        return slot(kind, "GoogleEloquentUpdateProvider", "Google AI Edge Eloquent Releases");
    case Kind::googleChrome:
        return slot(kind, "GoogleChromeUpdateProvider", "Google Chrome Releases");
    case Kind::samsungSmartSwitch:
        return slot(kind, "SamsungSmartSwitchUpdateProvider", "Samsung Smart Switch Update");
    case Kind::gitHubProvenance:
        return slot(kind, "GitHubProvenanceCatalogProvider", "GitHub Download Provenance");
    case Kind::zoom:
        return slot(kind, "ZoomUpdateProvider", "Zoom Updates", Scope::authoritativeReleaseSource);
    case Kind::macAppStoreUpdates:
        return slot(kind, "MacAppStoreUpdateProvider");
    case Kind::appStoreLookup:
        return slot(kind, "AppStoreCatalogProvider");
    case Kind::notion:
        return slot(kind, "NotionUpdateProvider", "Notion Native Updates",
                    Scope::authoritativeReleaseSource);
    case Kind::hostedCatalog:
        return slot(kind, "HostedCatalogProvider");
    }
    return slot(kind, "");
}

std::vector<UpdateSourceSlot> slots(std::initializer_list<Kind> kinds) {
    std::vector<UpdateSourceSlot> result;
    result.reserve(kinds.size());
    for (const Kind kind : kinds) {
        result.push_back(sourceSlot(kind));
    }
    return result;
}

std::vector<std::shared_ptr<const CatalogProvider>>
buildProviders(const std::vector<UpdateSourceSlot>& plan,
               const std::shared_ptr<const CatalogProvider>& hostedCatalogProvider,
               const UpdateSourceProviderBuilders& builders) {
    std::vector<std::shared_ptr<const CatalogProvider>> providers;
    for (const auto& source : plan) {
        if (source.kind == Kind::hostedCatalog) {
            if (hostedCatalogProvider) {
                providers.push_back(hostedCatalogProvider);
            }
            continue;
        }
        const auto builder = builders.byKind.find(source.kind);
        if (builder == builders.byKind.end() || !builder->second) {
            continue;
        }
        if (auto provider = builder->second(source)) {
            providers.push_back(std::move(provider));
        }
    }
    return providers;
}

} // namespace

std::vector<UpdateSourceSlot> catalogProviderSlots(bool withHostedCatalog) {
    std::vector<UpdateSourceSlot> plan = slots({
        Kind::localHomebrewCasks,
        Kind::figmaStagedUpdate,
        Kind::homebrewInstalledCasks,
        Kind::reviewedHomebrewLibreWolf,
        Kind::reviewedHomebrewAndroidStudio,
        Kind::fileBot,
        Kind::pythonLauncher,
        Kind::synologyDrive,
        Kind::boom3D,
        Kind::iStatMenus,
        Kind::obsidian,
        Kind::dropbox,
        Kind::cascadeur,
        Kind::blackmagic,
    });
    if (withHostedCatalog) {
        const auto rest = slots({
            Kind::notion,
            Kind::hostedCatalog,
            Kind::homebrewCaskAPI,
            Kind::maxonCinema4D,
            Kind::mozilla,
            Kind::torBrowser,
            Kind::googleDriveShortcut,
            Kind::googleEloquent,
            Kind::googleChrome,
            Kind::androidStudio,
            Kind::microsoftEdge,
            Kind::microsoftOneDrive,
            Kind::zoom,
            Kind::warp,
            Kind::samsungSmartSwitch,
        });
        plan.insert(plan.end(), rest.begin(), rest.end());
        // The hosted catalog resolves remote metadata for the curated entries.
        plan.push_back(curatedSlot(false));
        return plan;
    }
    const auto rest = slots({
        Kind::maxonCinema4D,
        Kind::zeroTier,
        Kind::microsoftEdge,
        Kind::microsoftOneDrive,
        Kind::warp,
        Kind::microsoftTeams,
        Kind::androidStudio,
        Kind::sdCardFormatter,
        Kind::keyboardMaestro,
        Kind::homebrewCaskAPI,
        Kind::curated,
        Kind::tauri,
        Kind::electron,
        Kind::mozilla,
        Kind::torBrowser,
        Kind::googleDriveShortcut,
        Kind::googleEloquent,
        Kind::googleChrome,
        Kind::samsungSmartSwitch,
        Kind::gitHubProvenance,
        Kind::zoom,
        Kind::macAppStoreUpdates,
        Kind::appStoreLookup,
    });
    plan.insert(plan.end(), rest.begin(), rest.end());
    return plan;
}

std::vector<UpdateSourceSlot> sourceDiscoveryProviderSlots() {
    return slots({
        Kind::zeroTier,
        Kind::microsoftTeams,
        Kind::sdCardFormatter,
        Kind::keyboardMaestro,
        Kind::curated,
        Kind::tauri,
        Kind::electron,
        Kind::gitHubProvenance,
        Kind::macAppStoreUpdates,
        Kind::appStoreLookup,
    });
}

UpdateSourceProviderBuilders availableUpdateSourceProviderBuilders() {
    return {};
}

std::vector<std::shared_ptr<const CatalogProvider>>
defaultCatalogProviders(const std::shared_ptr<const CatalogProvider>& hostedCatalogProvider,
                        const UpdateSourceProviderBuilders& builders) {
    return buildProviders(catalogProviderSlots(hostedCatalogProvider != nullptr),
                          hostedCatalogProvider, builders);
}

std::vector<std::shared_ptr<const CatalogProvider>>
defaultSourceDiscoveryCatalogProviders(const UpdateSourceProviderBuilders& builders) {
    return buildProviders(sourceDiscoveryProviderSlots(), nullptr, builders);
}

std::string homebrewInstalledCasksEvidenceIdentifier(const std::optional<URL>& brewExecutable) {
    const std::string component = brewExecutable ? brewExecutable->standardized().path()
                                                 : std::string(unavailableBrewComponent);
    return catalogEvidenceIdentifier(homebrewInstalledCasksLabel, {component});
}

std::string homebrewCaskAPIEvidenceIdentifier(const URL& apiURL, VeltraneArchitecture architecture,
                                              std::string_view systemVersion) {
    return catalogEvidenceIdentifier(homebrewCaskAPILabel, {apiURL.absoluteString(),
                                                            std::string(toRawValue(architecture)),
                                                            std::string(systemVersion)});
}

std::string appStoreCountryCode(std::optional<std::string_view> regionIdentifier) {
    if (!regionIdentifier || regionIdentifier->empty()) {
        return std::string(defaultAppStoreCountryCode);
    }
    return text::lowercased(*regionIdentifier);
}

std::optional<std::string> currentLocaleRegionIdentifier() {
    const char* country = icu::Locale::getDefault().getCountry();
    if (country == nullptr || *country == '\0') {
        return std::nullopt;
    }
    return std::string(country);
}

} // namespace veltrane
