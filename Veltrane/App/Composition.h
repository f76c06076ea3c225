#pragma once

// The one place that names every concrete collaborator of the product and wires them together:
// the rule environment, the catalog resolver, the scanner with its inspector and the services of
// its update-source pass. Everything else receives what it is given here; tests build the same
// product through `composeProduct` with fakes in `CompositionInputs`, so a collaborator that the
// root forgets is forgotten in the tests too, and `compositionSlots` makes that visible.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/CatalogResolution.h"
#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Platform/Workspace.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/UpdateSourcePass.h"
#include "Veltrane/Scanning/UpdateSourceRegistry.h"
#include "Veltrane/Services/VeltraneHTTPClient.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/DeploymentSettings.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/MainExecutor.h"

namespace veltrane {

class AdobeCreativeCloudDesktopUpdateScanner;
class AdobeCreativeCloudUpdateScanner;
class CargoPackageScanner;
class ComposerGlobalPackageScanner;
class GoPackageScanner;
class HermesAgentUpdateScanner;
class HomebrewFormulaScanner;
class HomebrewNonAppCaskScanner;
class LogitechOptionsUpdateScanner;
class NPMGlobalPackageScanner;
class ProcessCommand;
class PythonPackageScanner;

// The resource file of deployment values that the application reads at launch.
[[nodiscard]] std::filesystem::path defaultDeploymentSettingsPath();

// Every deployment value the product reads, by the name it has in the settings file.
[[nodiscard]] const std::set<std::string, std::less<>>& deploymentSettingNames();

// The ecosystem scanners and publisher services this build has. Each one given becomes a
// registered inventory source of the scanner; one left null is left out of the scan.
struct InventoryScanners {
    std::shared_ptr<const AdobeCreativeCloudUpdateScanner> adobeCreativeCloud;
    std::shared_ptr<const NPMGlobalPackageScanner> npmGlobalPackages;
    std::shared_ptr<const ComposerGlobalPackageScanner> composerGlobalPackages;
    std::shared_ptr<const PythonPackageScanner> pythonPackages;
    std::shared_ptr<const CargoPackageScanner> cargoCrates;
    std::shared_ptr<const GoPackageScanner> goTools;
    std::shared_ptr<const HomebrewFormulaScanner> homebrewFormulae;
    std::shared_ptr<const HomebrewNonAppCaskScanner> homebrewNonAppCasks;
    std::shared_ptr<const LogitechOptionsUpdateScanner> logitechOptions;
    std::shared_ptr<const HermesAgentUpdateScanner> hermesAgent;
    std::shared_ptr<const AdobeCreativeCloudDesktopUpdateScanner> adobeCreativeCloudDesktop;
};

// What the root builds the product from: the process's platform services and settings. The
// entry point passes the real ones; tests pass fakes. Pointers must outlive the composition.
struct CompositionInputs {
    DeploymentSettings deployment;
    // The application's own defaults domain. Null reads as an empty domain.
    const UserDefaultsReader* defaults = nullptr;
    // Null: the running machine.
    const HostFacts* host = nullptr;
    // Where progress handlers run. Null: the calling thread (the headless scan).
    MainExecutor* mainExecutor = nullptr;
    // Where the scanner's debug-log lines go. Null: dropped.
    LogSink* debugLog = nullptr;
    std::reference_wrapper<const Clock> clock = systemClock();
    // The process runner the tool-backed readers use. Null: those readers give nothing.
    ProcessCommand* runner = nullptr;
    // Null: the running applications of this machine.
    std::shared_ptr<const Workspace> workspace;
    // Null: the platform's reader of code signatures.
    std::shared_ptr<const StaticCodeSignatureReader> codeSignatureReader;
    // The folders a scan starts from.
    std::function<ScanRootEnvironment()> rootEnvironment = currentScanRootEnvironment;
    // When present, the roots to scan instead of the default ones.
    std::optional<std::vector<URL>> explicitRoots;
    // The catalog sources, by kind, that this build can construct.
    UpdateSourceProviderBuilders providerBuilders = availableUpdateSourceProviderBuilders();
    // The application's own bundle: the hosted catalog's endpoint and client name. Null: no
    // hosted catalog.
    const MainBundle* bundle = nullptr;
    // The one HTTP client of the process. Absent: no hosted catalog.
    std::optional<VeltraneHTTPClient> httpClient;
    // The current locale's region code, if it has one.
    std::optional<std::string> localeRegion;
    InventoryScanners inventoryScanners;
};

// The product as the root wired it. Copies share the collaborators held by pointer.
struct ProductComposition {
    InventoryRuleEnvironment ruleEnvironment;
    std::shared_ptr<PrivateApplicationPolicy> privateApplicationPolicy;
    std::shared_ptr<const CatalogResolver> catalogResolver;
    std::shared_ptr<const UpdateSourcePassServices> updateSourcePassServices;
    // The hosted catalog; null when the user switched it off or the process has no bundle,
    // defaults or HTTP client to reach it with.
    std::shared_ptr<const HostedCatalogProvider> hostedCatalogProvider;
    ApplicationScanner scanner;
    // Every inventory source kind the root knows, by name, in registry order; the scanner holds
    // those whose scanner this build has.
    std::vector<std::string> inventorySourceNames;
};

// Builds the product. Never throws for missing optional services: what is absent is left out as
// `compositionSlots` reports.
[[nodiscard]] ProductComposition composeProduct(const CompositionInputs& inputs);

// One collaborator the product has a place for, and whether the root filled it.
struct CompositionSlot {
    std::string name;
    bool filled = false;

    bool operator==(const CompositionSlot&) const = default;
};

// Every collaborator place of the composed product, in a fixed order: the scanner's services,
// the inspector's, the publisher rules of the inspection, the catalog resolution's rules, the
// update-source pass's services, one per inventory source kind and one per catalog source of the
// registry.
[[nodiscard]] std::vector<CompositionSlot> compositionSlots(const ProductComposition& product);

} // namespace veltrane
