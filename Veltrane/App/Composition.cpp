#include "Veltrane/App/Composition.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Catalog/CatalogEntryPublisherTests.h"
#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Catalog/Cinema4DAddOnItem.h"
#include "Veltrane/Catalog/CuratedHostedRecordReader.h"
#include "Veltrane/Packages/CargoPackageSource.h"
#include "Veltrane/Packages/ComposerGlobalPackageSource.h"
#include "Veltrane/Packages/GoPackageSource.h"
#include "Veltrane/Packages/NPMGlobalPackageSource.h"
#include "Veltrane/Packages/PythonPackageSource.h"
#include "Veltrane/Scanning/LateEvidenceCoordination.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Scanning/ScannerDefaults.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/Boom3D/Boom3DPublisherRules.h"
#include "Veltrane/Vendors/Parsec/ParsecPublisherRules.h"

namespace veltrane {

namespace {

// The deployment values by name. Each is read by exactly one rule; see the README for what each
// one is and what its absence switches off.
constexpr std::string_view adobeTeamIdentifierName = "adobe.teamIdentifier";
constexpr std::string_view maxonTeamIdentifierName = "maxon.teamIdentifier";
constexpr std::string_view zeroTierTeamIdentifierName = "zeroTier.teamIdentifier";
constexpr std::string_view dropboxTeamIdentifierName = "dropbox.teamIdentifier";
constexpr std::string_view iStatMenusTeamIdentifierName = "iStatMenus.teamIdentifier";
constexpr std::string_view dockerTeamIdentifierName = "docker.teamIdentifier";
constexpr std::string_view dockerDownloadHostName = "docker.downloadHost";
constexpr std::string_view fxFactoryTeamIdentifierName = "fxFactory.teamIdentifier";
constexpr std::string_view obsidianTeamIdentifierName = "obsidian.teamIdentifier";
constexpr std::string_view boom3DTeamIdentifierName = "boom3D.teamIdentifier";
constexpr std::string_view microsoftTeamIdentifierName = "microsoft.teamIdentifier";
constexpr std::string_view adobeCinema4DGuideURLName = "adobe.cinema4DAfterEffectsGuideURL";

const HostFacts& hostOf(const CompositionInputs& inputs) {
    if (inputs.host != nullptr) {
        return *inputs.host;
    }
    static const LinuxHostFacts runningMachine;
    return runningMachine;
}

InventoryRuleEnvironment composeRuleEnvironment(const CompositionInputs& inputs,
                                                VeltraneArchitecture architecture) {
    InventoryRuleEnvironment environment;
    environment.defaults = inputs.defaults;
    environment.hostArchitecture = architecture;
    environment.macOSVersion = hostOf(inputs).operatingSystemVersion().text();
    return environment;
}

CatalogResolutionPublisherConfiguration
composeResolutionPublishers(const DeploymentSettings& deployment) {
    CatalogResolutionPublisherConfiguration publishers;
    publishers.dropboxTeamIdentifier = deployment.textOrEmpty(dropboxTeamIdentifierName);
    publishers.iStatMenusTeamIdentifier = deployment.textOrEmpty(iStatMenusTeamIdentifierName);
    publishers.dockerTeamIdentifier = deployment.textOrEmpty(dockerTeamIdentifierName);
    publishers.dockerDownloadHost =
        text::lowercased(deployment.textOrEmpty(dockerDownloadHostName));
    return publishers;
}

std::shared_ptr<const CatalogResolver>
composeCatalogResolver(const CompositionInputs& inputs, const ScanContext& context,
                       std::shared_ptr<const PublisherRuleRegistry> publisherModules) {
    auto resolver = std::make_shared<CatalogResolver>();
    resolver->publisherModules = std::move(publisherModules);
    resolver->debugEventRecorder = [context](VeltraneDebugLogLevel level, std::string_view category,
                                             std::string_view message) {
        context.record(level, category, message);
    };
    resolver->publishers = composeResolutionPublishers(inputs.deployment);
    VendorReleaseRuleConfiguration vendors;
    vendors.fxFactoryTeamIdentifier = inputs.deployment.textOrEmpty(fxFactoryTeamIdentifierName);
    vendors.obsidianTeamIdentifier = inputs.deployment.textOrEmpty(obsidianTeamIdentifierName);
    vendors.boom3DTeamIdentifier = inputs.deployment.textOrEmpty(boom3DTeamIdentifierName);
    resolver->rules.vendorRuleUpdateStatus =
        [vendors](AppInventoryItem::UpdateChannel channel, std::string_view bundleIdentifier,
                  std::string_view installedVersion, std::string_view installedBuild,
                  const std::optional<CatalogEntry>& entry) {
            return vendorRuleUpdateStatus(vendors, channel, bundleIdentifier, installedVersion,
                                          installedBuild, entry);
        };
    resolver->rules.isHostedTeamsReleaseEntry =
        [team = inputs.deployment.textOrEmpty(microsoftTeamIdentifierName)](
            const CatalogEntry& entry) { return isHostedTeamsReleaseEntry(entry, team); };
    if (inputs.defaults != nullptr) {
        resolver->includesBetaUpdates = defaultIncludesBetaUpdates(*inputs.defaults);
    }
    return resolver;
}

std::shared_ptr<const UpdateSourcePassServices>
composeUpdateSourcePassServices(const CompositionInputs& inputs) {
    auto services = std::make_shared<UpdateSourcePassServices>();
    services->sourceDiscoveryCatalogProviders =
        defaultSourceDiscoveryCatalogProviders(inputs.providerBuilders);
    services->lateReconciliationCoordinator =
        std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
    services->lateMacOSReconciliationCoordinator =
        std::make_shared<LateUpdateEvidenceReconciliationCoordinator>();
    return services;
}

// Collects the registered inventory sources in registry order, and the name of every kind.
class InventorySourceRegistry {
public:
    explicit InventorySourceRegistry(ProductComposition& product)
        : product_(product) {}

    // Registers the kind `Source`; builds it from `scanner` when this build has one.
    template <typename Source, typename Scanner, typename... Arguments>
    void add(const std::shared_ptr<const Scanner>& scanner, Arguments&&... arguments) {
        product_.inventorySourceNames.emplace_back(Source::sourceName);
        if (scanner) {
            product_.scanner.inventorySources.push_back(
                std::make_shared<const Source>(scanner, std::forward<Arguments>(arguments)...));
        }
    }

private:
    ProductComposition& product_;
};

// The one list of inventory sources. Their order is the order of their rows in the inventory
// and of their row rules in the merge.
void registerInventorySources(ProductComposition& product, const InventoryScanners& scanners) {
    const ApplicationInspectionPublisherRules& rules = product.scanner.inspector.publisherRules;
    InventorySourceRegistry registry(product);
    registry.add<AdobeCreativeCloudSource>(scanners.adobeCreativeCloud, rules.adobeTeamIdentifier);
    registry.add<NPMGlobalPackageSource>(scanners.npmGlobalPackages);
    registry.add<ComposerGlobalPackageSource>(scanners.composerGlobalPackages);
    registry.add<PythonPackageSource>(scanners.pythonPackages);
    registry.add<CargoPackageSource>(scanners.cargoCrates);
    registry.add<GoPackageSource>(scanners.goTools);
    registry.add<HomebrewFormulaSource>(scanners.homebrewFormulae);
    registry.add<HomebrewNonAppCaskSource>(scanners.homebrewNonAppCasks);
    registry.add<LogitechOptionsSource>(scanners.logitechOptions);
    registry.add<HermesAgentSource>(scanners.hermesAgent, rules.discoverHermesAgentInstallation);
    registry.add<AdobeCreativeCloudDesktopSource>(scanners.adobeCreativeCloudDesktop);
}

// Every publisher module of the product, in the order the scan asks them. Adding a publisher
// is one line here; its rules live in its own folder under Veltrane/Vendors.
std::shared_ptr<const PublisherRuleRegistry>
composePublisherRules(const DeploymentSettings& deployment) {
    auto registry = std::make_shared<PublisherRuleRegistry>();
    registry->add(std::make_shared<Boom3DPublisherRules>());
    registry->add(std::make_shared<ParsecPublisherRules>(deployment));
    return registry;
}

void composeInspectionPublisherRules(ApplicationInspectionPublisherRules& rules,
                                     const DeploymentSettings& deployment) {
    rules.adobeTeamIdentifier = deployment.textOrEmpty(adobeTeamIdentifierName);
    rules.maxonTeamIdentifier = deployment.textOrEmpty(maxonTeamIdentifierName);
    rules.zeroTierTeamIdentifier = deployment.textOrEmpty(zeroTierTeamIdentifierName);
    std::optional<URL> guide;
    if (const auto text = deployment.text(adobeCinema4DGuideURLName)) {
        guide = URL::fromString(*text);
        if (guide && !isSecureWebURL(*guide)) {
            guide.reset();
        }
    }
    rules.makeCinema4DAfterEffectsAddOnItem = [guide](const AppInventoryItem& item) {
        return makeCinema4DAfterEffectsAddOnItem(item, guide);
    };
}

// The reviewed vendor values of hosted records. The reviewed tables that are not part of this
// build (Rosetta sources, NetBird packages, Synology profiles, the emulator's releases) vouch for
// nothing.
CuratedRecordReviews composeCuratedRecordReviews(const DeploymentSettings& deployment) {
    CuratedRecordReviews reviews = unreviewedCuratedRecordReviews();
    HostedVendorReviews& vendors = reviews.hostedVendors;
    vendors.logitechTeamIdentifier = deployment.text(logitechTeamIdentifierSettingName);
    if (const auto installer = deployment.text(logiTuneInstallerURLSettingName)) {
        vendors.logiTuneInstallerURL = URL::fromString(*installer);
        if (vendors.logiTuneInstallerURL && !isSecureWebURL(*vendors.logiTuneInstallerURL)) {
            vendors.logiTuneInstallerURL.reset();
        }
    }
    vendors.synologyTeamIdentifier = deployment.text(synologyTeamIdentifierSettingName);
    return reviews;
}

// The hosted catalog, unless the user switched it off or the process lacks what reaches it.
std::shared_ptr<const HostedCatalogProvider>
composeHostedCatalogProvider(const CompositionInputs& inputs, VeltraneArchitecture architecture) {
    if (inputs.defaults == nullptr || inputs.bundle == nullptr || !inputs.httpClient) {
        return nullptr;
    }
    HostedCatalogEnvironment environment;
    environment.defaults = inputs.defaults;
    environment.bundle = inputs.bundle;
    environment.httpClient = inputs.httpClient;
    environment.log = inputs.debugLog;
    environment.clock = &inputs.clock.get();
    environment.architecture = architecture;
    environment.systemVersion = hostOf(inputs).operatingSystemVersion().text();
    environment.localeRegion = inputs.localeRegion;
    environment.recordReader = curatedHostedRecordReader(
        CuratedCatalogReadingRules{
            .fxFactoryTeamIdentifier = inputs.deployment.text(fxFactoryTeamIdentifierName)},
        composeCuratedRecordReviews(inputs.deployment));
    return HostedCatalogProvider::makeDefault(environment);
}

} // namespace

std::filesystem::path defaultDeploymentSettingsPath() {
    return VELTRANE_DEPLOYMENT_SETTINGS_FILE;
}

const std::set<std::string, std::less<>>& deploymentSettingNames() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> all{
            std::string(adobeTeamIdentifierName),      std::string(maxonTeamIdentifierName),
            std::string(zeroTierTeamIdentifierName),   std::string(dropboxTeamIdentifierName),
            std::string(iStatMenusTeamIdentifierName), std::string(dockerTeamIdentifierName),
            std::string(dockerDownloadHostName),       std::string(fxFactoryTeamIdentifierName),
            std::string(obsidianTeamIdentifierName),   std::string(boom3DTeamIdentifierName),
            std::string(microsoftTeamIdentifierName),
            std::string(dockerDownloadHostName),       std::string(adobeCinema4DGuideURLName),
            std::string(logitechTeamIdentifierSettingName),
            std::string(logiTuneInstallerURLSettingName),
            std::string(synologyTeamIdentifierSettingName),
        };
        const auto publishers = composePublisherRules(DeploymentSettings{});
        for (const auto& module : publishers->all()) {
            for (auto& name : module->deploymentSettingNames()) {
                all.insert(std::move(name));
            }
        }
        return all;
    }();
    return names;
}

ProductComposition composeProduct(const CompositionInputs& inputs) {
    ProductComposition product;
    const VeltraneArchitecture architecture = currentVeltraneArchitecture(hostOf(inputs));
    product.ruleEnvironment = composeRuleEnvironment(inputs, architecture);
    product.privateApplicationPolicy = std::make_shared<PrivateApplicationPolicy>();

    ApplicationScanner& scanner = product.scanner;
    scanner.context.log = inputs.debugLog;
    scanner.context.setClock(inputs.clock);
    if (inputs.mainExecutor != nullptr) {
        scanner.context.setMainExecutor(*inputs.mainExecutor);
    }
    const auto publishers = composePublisherRules(inputs.deployment);
    product.catalogResolver = composeCatalogResolver(inputs, scanner.context, publishers);
    product.updateSourcePassServices = composeUpdateSourcePassServices(inputs);

    scanner.explicitRoots = inputs.explicitRoots;
    scanner.rootEnvironment = inputs.rootEnvironment;
    scanner.runtimeArchitecture = architecture;
    scanner.workspace =
        inputs.workspace ? inputs.workspace : std::make_shared<const LinuxWorkspace>();
    if (inputs.defaults != nullptr) {
        scanner.includesBetaUpdates = defaultIncludesBetaUpdates(*inputs.defaults);
    }
    if (inputs.runner != nullptr) {
        scanner.zeroTierProductStateProvider = defaultZeroTierProductStateProvider(*inputs.runner);
    }
    scanner.updateSourcePassServices = product.updateSourcePassServices;
    product.hostedCatalogProvider = composeHostedCatalogProvider(inputs, architecture);
    scanner.catalogInventoryPolicyProvider = product.hostedCatalogProvider;
    scanner.catalogLookup.catalogProviders =
        defaultCatalogProviders(product.hostedCatalogProvider, inputs.providerBuilders);
    scanner.catalogLookup.exclusionPolicy = product.privateApplicationPolicy;
    scanner.catalogLookup.mainExecutor = inputs.mainExecutor;
    scanner.catalogLookup.lookup.clock = inputs.clock;
    scanner.catalogLookup.lookup.sleep = catalogProviderLookupSleep(inputs.clock);
    scanner.catalogLookup.lookup.log = inputs.debugLog;
    scanner.routesAutomaticMetadataThroughHostedCatalog =
        static_cast<bool>(product.hostedCatalogProvider);

    ApplicationInspector& inspector = scanner.inspector;
    inspector.runtimeArchitecture = architecture;
    inspector.ruleEnvironment = product.ruleEnvironment;
    inspector.debugLog = inputs.debugLog;
    inspector.clock = &inputs.clock.get();
    inspector.privateApplicationPolicy = product.privateApplicationPolicy;
    if (inputs.codeSignatureReader) {
        inspector.codeSignatureReader = inputs.codeSignatureReader;
    }
    composeInspectionPublisherRules(inspector.publisherRules, inputs.deployment);
    inspector.publishers = publishers;
    registerInventorySources(product, inputs.inventoryScanners);
    inspector.resolveCatalogUpdate =
        [resolver = product.catalogResolver](
            const InstalledArtifact& artifact, AppInventoryItem::Source source,
            const std::string& bundleIdentifier, const std::optional<std::string>& teamIdentifier,
            const std::string& bundlePath, const std::optional<std::string>& googleProductID,
            const std::optional<URL>& appcastURL, const CatalogEntriesByKey& entries) {
            return resolver->resolveCatalogUpdate(artifact, source, bundleIdentifier,
                                                  teamIdentifier, bundlePath, googleProductID,
                                                  appcastURL, entries);
        };
    inspector.applicableCatalogEntries =
        [resolver = product.catalogResolver](const std::string& bundleIdentifier,
                                             const std::optional<std::string>& teamIdentifier,
                                             const CatalogEntriesByKey& entries) {
            return resolver->applicableCatalogEntries(bundleIdentifier, teamIdentifier, entries);
        };
    return product;
}

std::vector<CompositionSlot> compositionSlots(const ProductComposition& product) {
    std::vector<CompositionSlot> slots;
    const auto add = [&slots](std::string name, bool filled) {
        slots.push_back({std::move(name), filled});
    };
    const ApplicationScanner& scanner = product.scanner;
    add("scanner.workspace", static_cast<bool>(scanner.workspace));
    add("scanner.context.log", scanner.context.log != nullptr);
    add("scanner.includesBetaUpdates", static_cast<bool>(scanner.includesBetaUpdates));
    add("resolver.includesBetaUpdates",
        product.catalogResolver && static_cast<bool>(product.catalogResolver->includesBetaUpdates));
    add("scanner.additionalRootsProvider", static_cast<bool>(scanner.additionalRootsProvider));
    add("scanner.oneDriveProductionFeedEligibility",
        static_cast<bool>(scanner.oneDriveProductionFeedEligibility));
    add("scanner.zeroTierProductStateProvider",
        static_cast<bool>(scanner.zeroTierProductStateProvider));
    add("scanner.installedCodeFingerprintEvaluator",
        static_cast<bool>(scanner.installedCodeFingerprintEvaluator));
    add("scanner.reviewedReleaseFingerprintEvaluator",
        static_cast<bool>(scanner.reviewedReleaseFingerprintEvaluator));
    add("scanner.adobeCreativeCloudDesktopVersionProvider",
        static_cast<bool>(scanner.adobeCreativeCloudDesktopVersionProvider));
    add("scanner.catalogInventoryPolicyProvider",
        static_cast<bool>(scanner.catalogInventoryPolicyProvider));
    add("scanner.catalogInventoryScanner", static_cast<bool>(scanner.catalogInventoryScanner));
    add("scanner.macOSSoftwareUpdateChecker",
        static_cast<bool>(scanner.macOSSoftwareUpdateChecker));
    add("scanner.sofaMacOSSecurityProvider", static_cast<bool>(scanner.sofaMacOSSecurityProvider));
    add("scanner.macOSSystemVersionProvider",
        static_cast<bool>(scanner.macOSSystemVersionProvider));
    add("scanner.macOSSoftwareUpdateItemBuilder",
        static_cast<bool>(scanner.macOSSoftwareUpdateItemBuilder));
    add("scanner.androidStudioComponentScannerFactory",
        static_cast<bool>(scanner.androidStudioComponentScannerFactory));
    add("scanner.homebrewMetadataRefresher", static_cast<bool>(scanner.homebrewMetadataRefresher));
    add("scanner.updateSourcePassServices", static_cast<bool>(scanner.updateSourcePassServices));

    const ApplicationInspector& inspector = scanner.inspector;
    add("inspector.resolveCatalogUpdate", static_cast<bool>(inspector.resolveCatalogUpdate));
    add("inspector.applicableCatalogEntries",
        static_cast<bool>(inspector.applicableCatalogEntries));
    add("inspector.adobeCreativeCloudDesktopVersionProvider",
        static_cast<bool>(inspector.adobeCreativeCloudDesktopVersionProvider));
    add("inspector.fuseTInstalledVersionProvider",
        static_cast<bool>(inspector.fuseTInstalledVersionProvider));
    add("inspector.zeroTierProductStateProvider",
        static_cast<bool>(inspector.zeroTierProductStateProvider));
    add("inspector.fileUtilsEditionReader", static_cast<bool>(inspector.fileUtilsEditionReader));
    add("inspector.codeSignatureReader", static_cast<bool>(inspector.codeSignatureReader));
    add("inspector.privateApplicationPolicy",
        static_cast<bool>(inspector.privateApplicationPolicy));

    const ApplicationInspectionPublisherRules& rules = inspector.publisherRules;
    add("publisherRules.readRApplicationVersion", static_cast<bool>(rules.readRApplicationVersion));
    add("publisherRules.readNestedPageEditInfo", static_cast<bool>(rules.readNestedPageEditInfo));
    add("publisherRules.discoverHermesAgentInstallation",
        static_cast<bool>(rules.discoverHermesAgentInstallation));
    add("publisherRules.readCascadeurInstallation",
        static_cast<bool>(rules.readCascadeurInstallation));
    add("publisherRules.googleSoftwareUpdateProductForBundle",
        static_cast<bool>(rules.googleSoftwareUpdateProductForBundle));
    add("publisherRules.googleSoftwareUpdateProductForTeam",
        static_cast<bool>(rules.googleSoftwareUpdateProductForTeam));
    add("publisherRules.googleSoftwareUpdateProductFromTicketStores",
        static_cast<bool>(rules.googleSoftwareUpdateProductFromTicketStores));
    add("publisherRules.readTeamSpeakClientVersion",
        static_cast<bool>(rules.readTeamSpeakClientVersion));
    add("publisherRules.readSynologyDriveVersion",
        static_cast<bool>(rules.readSynologyDriveVersion));
    add("publisherRules.readCinema4DGetInfoVersion",
        static_cast<bool>(rules.readCinema4DGetInfoVersion));
    add("publisherRules.readFxFactoryBuild", static_cast<bool>(rules.readFxFactoryBuild));
    add("publisherRules.detectCinema4DAfterEffectsAddOn",
        static_cast<bool>(rules.detectCinema4DAfterEffectsAddOn));
    add("publisherRules.fileUtilsAppcastURL", static_cast<bool>(rules.fileUtilsAppcastURL));
    add("publisherRules.reviewedSparkleFeedURL", static_cast<bool>(rules.reviewedSparkleFeedURL));
    add("publisherRules.catalogEntryGARelease", static_cast<bool>(rules.catalogEntryGARelease));
    add("publisherRules.makeCinema4DAfterEffectsAddOnItem",
        static_cast<bool>(rules.makeCinema4DAfterEffectsAddOnItem));
    add("publisherRules.reconcileOfferedUpdateState",
        static_cast<bool>(rules.reconcileOfferedUpdateState));
    add("publisherRules.applyTestFlightManualUpdatePolicy",
        static_cast<bool>(rules.applyTestFlightManualUpdatePolicy));

    // One place per registered publisher module, and one per collaborator the module takes.
    if (inspector.publishers) {
        for (const auto& module : inspector.publishers->all()) {
            const std::string name = "publisher." + std::string(module->name());
            add(name, true);
            for (const auto& [collaborator, filled] : module->collaborators()) {
                add(name + "." + collaborator, filled);
            }
        }
    }

    if (const auto& services = scanner.updateSourcePassServices) {
        add("pass.githubDownloadedArtifactProvenanceCapturer",
            static_cast<bool>(services->githubDownloadedArtifactProvenanceCapturer));
        add("pass.lateReconciliationCoordinator",
            static_cast<bool>(services->lateReconciliationCoordinator));
        add("pass.lateMacOSReconciliationCoordinator",
            static_cast<bool>(services->lateMacOSReconciliationCoordinator));
        add("pass.updateScanCategories", static_cast<bool>(services->updateScanCategories));
        add("pass.isSteamClientItem", static_cast<bool>(services->isSteamClientItem));
    }

    // One place per inventory source kind: filled when the scanner holds that source.
    for (const auto& name : product.inventorySourceNames) {
        const bool filled =
            std::any_of(scanner.inventorySources.begin(), scanner.inventorySources.end(),
                        [&name](const auto& source) { return source && source->name() == name; });
        add("inventorySource." + name, filled);
    }

    // One place per catalog source: filled when this build constructs its provider.
    const auto addSources = [&](std::string_view list, const std::vector<UpdateSourceSlot>& all,
                                const std::vector<std::shared_ptr<const CatalogProvider>>& built) {
        for (const auto& slot : all) {
            const bool filled = std::any_of(built.begin(), built.end(), [&](const auto& provider) {
                return provider && provider->typeName() == slot.typeName;
            });
            add(std::string(list) + "." + std::string(slot.typeName), filled);
        }
    };
    addSources("catalogSource",
               catalogProviderSlots(scanner.routesAutomaticMetadataThroughHostedCatalog),
               scanner.catalogLookup.catalogProviders);
    if (const auto& services = scanner.updateSourcePassServices) {
        addSources("sourceDiscovery", sourceDiscoveryProviderSlots(),
                   services->sourceDiscoveryCatalogProviders);
    }
    return slots;
}

} // namespace veltrane
