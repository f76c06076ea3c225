#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/App/Composition.h"
#include "Veltrane/Packages/GoPackageScanner.h"
#include "Veltrane/Packages/NPMGlobalPackageScanner.h"
#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/PersistenceSnapshot.h"
#include "Veltrane/Scanning/ScanMetadataSession.h"
#include "Veltrane/Scanning/UpdateSourceEnrichment.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Vendors/Parsec/ParsecPublisherRules.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/support/BundleFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::folderURL;

// The collaborators the product has a place for whose code is not part of this build yet. Each
// leaves this list when its code lands and the root wires it; the test fails until it does, so a
// collaborator that exists is never left out silently.
const std::set<std::string> notBuiltYet{
    "scanner.additionalRootsProvider",
    "scanner.oneDriveProductionFeedEligibility",
    "scanner.zeroTierProductStateProvider",
    "scanner.installedCodeFingerprintEvaluator",
    "scanner.reviewedReleaseFingerprintEvaluator",
    "scanner.adobeCreativeCloudDesktopVersionProvider",
    "scanner.catalogInventoryScanner",
    "scanner.macOSSoftwareUpdateChecker",
    "scanner.sofaMacOSSecurityProvider",
    "scanner.macOSSystemVersionProvider",
    "scanner.macOSSoftwareUpdateItemBuilder",
    "scanner.androidStudioComponentScannerFactory",
    "scanner.homebrewMetadataRefresher",
    "inspector.adobeCreativeCloudDesktopVersionProvider",
    "inspector.fuseTInstalledVersionProvider",
    "inspector.zeroTierProductStateProvider",
    "inspector.fileUtilsEditionReader",
    "publisherRules.readRApplicationVersion",
    "publisherRules.readNestedPageEditInfo",
    "publisherRules.discoverHermesAgentInstallation",
    "publisherRules.readCascadeurInstallation",
    "publisherRules.googleSoftwareUpdateProductForBundle",
    "publisherRules.googleSoftwareUpdateProductForTeam",
    "publisherRules.googleSoftwareUpdateProductFromTicketStores",
    "publisherRules.readTeamSpeakClientVersion",
    "publisherRules.readSynologyDriveVersion",
    "publisherRules.readCinema4DGetInfoVersion",
    "publisherRules.readFxFactoryBuild",
    "publisherRules.detectCinema4DAfterEffectsAddOn",
    "publisherRules.fileUtilsAppcastURL",
    "publisherRules.reviewedSparkleFeedURL",
    "publisherRules.catalogEntryGARelease",
    "publisherRules.reconcileOfferedUpdateState",
    "publisherRules.applyTestFlightManualUpdatePolicy",
    "publisher.Parsec.productStateProvider",
    "pass.githubDownloadedArtifactProvenanceCapturer",
    "pass.updateScanCategories",
    "pass.isSteamClientItem",
    "inventorySource.adobeCreativeCloud",
    "inventorySource.npmGlobalPackages",
    "inventorySource.composerGlobalPackages",
    "inventorySource.pythonPackages",
    "inventorySource.cargoCrates",
    "inventorySource.goTools",
    "inventorySource.homebrewFormulae",
    "inventorySource.homebrewNonAppCasks",
    "inventorySource.logitechOptions",
    "inventorySource.hermesAgent",
    "inventorySource.adobeCreativeCloudDesktop",
};

std::set<std::string> unfilledSlotNames(const ProductComposition& product) {
    std::set<std::string> names;
    for (const auto& slot : compositionSlots(product)) {
        if (!slot.filled && !slot.name.starts_with("catalogSource.") &&
            !slot.name.starts_with("sourceDiscovery.")) {
            names.insert(slot.name);
        }
    }
    return names;
}

TEST(CompositionTest, RootFillsEveryCollaboratorWhoseCodeExists) {
    testing::LogCapture log;
    ManualMainExecutor main;
    const auto defaults = UserDefaults::inMemory();
    CompositionInputs inputs;
    inputs.debugLog = &log;
    inputs.mainExecutor = &main;
    inputs.defaults = defaults.get();
    const FakeMainBundle bundle({{"CFBundleIdentifier", PropertyListValue("com.example.veltrane")}});
    inputs.bundle = &bundle;
    inputs.httpClient = VeltraneHTTPClient(VeltraneHTTPClient::Configuration{}, log);
    const auto product = composeProduct(inputs);

    EXPECT_EQ(unfilledSlotNames(product), notBuiltYet);

    // Of the catalog sources only the hosted catalog is constructed by this build yet; each
    // source gets its own place.
    const auto slots = compositionSlots(product);
    const auto sources = std::count_if(slots.begin(), slots.end(), [](const auto& slot) {
        return slot.name.starts_with("catalogSource.");
    });
    EXPECT_EQ(sources, static_cast<long>(catalogProviderSlots(true).size()));
    std::vector<std::string> filledSources;
    for (const auto& slot : slots) {
        if (slot.name.starts_with("catalogSource.") && slot.filled) {
            filledSources.push_back(slot.name);
        }
    }
    EXPECT_EQ(filledSources, std::vector<std::string>{"catalogSource.HostedCatalogProvider"});

    // The pieces share what the product shares.
    EXPECT_EQ(product.scanner.inspector.privateApplicationPolicy, product.privateApplicationPolicy);
    EXPECT_EQ(product.scanner.catalogLookup.exclusionPolicy, product.privateApplicationPolicy);
    EXPECT_EQ(product.scanner.updateSourcePassServices, product.updateSourcePassServices);
    ASSERT_TRUE(product.scanner.inspector.publishers);
    EXPECT_EQ(product.catalogResolver->publisherModules, product.scanner.inspector.publishers);

    // Every publisher module is registered and listed, in registration order.
    std::vector<std::string> modules;
    for (const auto& slot : slots) {
        if (slot.name.starts_with("publisher.") &&
            slot.name.find('.', std::string_view("publisher.").size()) == std::string::npos) {
            EXPECT_TRUE(slot.filled) << slot.name;
            modules.push_back(slot.name);
        }
    }
    EXPECT_EQ(modules, (std::vector<std::string>{"publisher.Boom 3D", "publisher.Parsec"}));
    EXPECT_TRUE(deploymentSettingNames().contains("parsec.teamIdentifier"));
}

class NoNPMPackages final : public NPMGlobalPackageScanner {
public:
    std::vector<AppInventoryItem> scan(const std::optional<std::string>&, bool,
                                       std::stop_token) const override {
        return {};
    }
};

class NoGoTools final : public GoPackageScanner {
public:
    std::vector<AppInventoryItem> scan(const std::optional<std::string>&, bool,
                                       const std::vector<AppInventoryItem>&,
                                       std::stop_token) const override {
        return {};
    }
};

TEST(CompositionTest, GivenScannersBecomeSourcesInRegistryOrder) {
    CompositionInputs inputs;
    inputs.inventoryScanners.goTools = std::make_shared<const NoGoTools>();
    inputs.inventoryScanners.npmGlobalPackages = std::make_shared<const NoNPMPackages>();
    const auto product = composeProduct(inputs);

    std::vector<std::string> registered;
    for (const auto& source : product.scanner.inventorySources) {
        registered.emplace_back(source->name());
    }
    EXPECT_EQ(registered, (std::vector<std::string>{"npmGlobalPackages", "goTools"}));
    const auto unfilled = unfilledSlotNames(product);
    EXPECT_FALSE(unfilled.contains("inventorySource.npmGlobalPackages"));
    EXPECT_FALSE(unfilled.contains("inventorySource.goTools"));
    EXPECT_TRUE(unfilled.contains("inventorySource.cargoCrates"));
}

TEST(CompositionTest, DeploymentValuesReachTheirRulesAndAbsentOnesStayOff) {
    CompositionInputs inputs;
    inputs.deployment.set("parsec.teamIdentifier", "ABCDE12345")
        .set("docker.downloadHost", "Downloads.Example.COM");
    const auto product = composeProduct(inputs);

    const auto& rules = product.scanner.inspector.publisherRules;
    const auto* parsec = dynamic_cast<const ParsecPublisherRules*>(
        product.scanner.inspector.publishers->find("TV.parsec.www"));
    ASSERT_NE(parsec, nullptr);
    EXPECT_EQ(parsec->teamIdentifier(), "ABCDE12345");
    EXPECT_EQ(rules.adobeTeamIdentifier, "");
    EXPECT_EQ(product.catalogResolver->publishers.dockerDownloadHost, "downloads.example.com");
    EXPECT_EQ(product.catalogResolver->publishers.dropboxTeamIdentifier, "");
}

TEST(CompositionTest, PublisherTeamsReachTheReleaseRulesOfTheResolver) {
    CatalogEntry boom3D;
    boom3D.expectedTeamIdentifier = "BOOM3DTEAM";
    // An older version with a higher build: the publisher's rule reads the version alone.
    boom3D.latestVersion = "1.9";
    boom3D.latestBuild = "1000";
    CatalogEntry teams;
    teams.provider = CatalogEntry::Provider::hosted;
    teams.updateChannel = AppInventoryItem::UpdateChannel::microsoftTeams;
    teams.expectedBundleIdentifier = "com.microsoft.teams2";
    teams.expectedTeamIdentifier = "MSFTTEAM01";
    teams.updatePolicy = CatalogUpdatePolicy{};
    teams.updatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
    const auto judge = [&](const ProductComposition& product) {
        const auto& rules = product.catalogResolver->rules;
        return std::pair{rules.vendorRuleUpdateStatus(AppInventoryItem::UpdateChannel::sparkle,
                                                      "com.globaldelight.Boom3D", "2.0", "999",
                                                      boom3D),
                         rules.isHostedTeamsReleaseEntry(teams)};
    };

    // Without the values the generic build comparison decides and no Teams entry is recognised.
    EXPECT_EQ(judge(composeProduct(CompositionInputs{})),
              std::pair(AppInventoryItem::UpdateStatus::updateAvailable, false));
    CompositionInputs inputs;
    inputs.deployment.set("boom3D.teamIdentifier", "BOOM3DTEAM")
        .set("microsoft.teamIdentifier", "MSFTTEAM01");
    EXPECT_EQ(judge(composeProduct(inputs)),
              std::pair(AppInventoryItem::UpdateStatus::current, true));
}

TEST(CompositionTest, ShippedDeploymentFileNamesOnlyKnownValues) {
    const auto settings =
        DeploymentSettings::load(defaultDeploymentSettingsPath(), deploymentSettingNames());
    // The shipped file supplies nothing: every publisher rule that needs a value stays off
    // until a deployment reviews and fills it in.
    EXPECT_TRUE(settings.suppliedNames().empty());
}

// A catalog source the registry builds for the curated slot, answering from a script.
UpdateSourceProviderBuilders curatedSourceAnswering(CatalogLookupOutcome outcome) {
    UpdateSourceProviderBuilders builders;
    builders.byKind[UpdateSourceKind::curated] = [outcome](const UpdateSourceSlot& slot) {
        return std::make_shared<const testing::ScriptedCatalogProvider>(
            "Curated", testing::answering(outcome), std::string(slot.typeName));
    };
    return builders;
}

void writeBundle(const testing::Sandbox& sandbox, const std::filesystem::path& relative,
                 const std::string& name, const std::string& identifier) {
    testing::writeInfoPlist(sandbox, relative / "Contents" / "Info.plist",
                            {{"CFBundleName", name},
                             {"CFBundleIdentifier", identifier},
                             {"CFBundleShortVersionString", "1.2.3"},
                             {"CFBundleVersion", "123"},
                             {"CFBundleExecutable", name}});
    sandbox.writeFile(relative / "Contents" / "MacOS" / name, "#!/bin/sh\n");
}

TEST(CompositionTest, ComposedProductScansBundlesThroughItsSourcesIntoTheStore) {
    testing::Sandbox sandbox;
    sandbox.makeDirectory("home");
    writeBundle(sandbox, "Apps/Alpha.app", "Alpha", "com.example.alpha");
    writeBundle(sandbox, "Apps/Beta.app", "Beta", "com.example.beta");

    CatalogEntry alphaEntry;
    alphaEntry.bundleIdentifier = "com.example.alpha";
    alphaEntry.name = "Alpha";
    alphaEntry.latestVersion = "2.0.0";
    CatalogLookupOutcome outcome;
    outcome.entries.emplace("com.example.alpha", alphaEntry);

    testing::LogCapture log;
    CompositionInputs inputs;
    inputs.debugLog = &log;
    inputs.workspace = std::make_shared<const FakeWorkspace>();
    inputs.explicitRoots = std::vector<URL>{folderURL(sandbox / "Apps")};
    inputs.rootEnvironment = [home = folderURL(sandbox / "home")] {
        ScanRootEnvironment environment;
        environment.home = home;
        return environment;
    };
    inputs.providerBuilders = curatedSourceAnswering(outcome);
    const auto product = composeProduct(inputs);

    const auto local = product.scanner.scanLocalInventory({}, false);
    ASSERT_EQ(local.applications.size(), 2U);
    const auto inventory = enrichUpdateSources(
        product.scanner, local.applications, {}, CatalogMetadataRefreshPolicy::useCache,
        std::make_shared<ScanMetadataSession>(), {}, {}, {}, {});
    ASSERT_EQ(inventory.size(), 2U);
    EXPECT_EQ(inventory[0].name, "Alpha");
    // The source's entry went through the root's catalog resolver to the row.
    EXPECT_EQ(inventory[0].latestVersion, std::optional<std::string>("2.0.0"));
    EXPECT_FALSE(inventory[1].latestVersion);

    // Into a store file and back.
    const auto storePath = sandbox / "Store" / "Veltrane.sqlite";
    std::filesystem::create_directories(storePath.parent_path());
    ManualMainExecutor storeExecutor;
    const Date seenAt = fromReferenceSeconds(760000000);
    {
        auto container = ModelContainer::openFile(storePath, storeExecutor);
        auto context = container->makeContext();
        EXPECT_EQ(upsertInventory(inventory, seenAt, false, {}, false, {}, context,
                                  *product.privateApplicationPolicy),
                  2);
    }
    auto container = ModelContainer::openFile(storePath, storeExecutor);
    auto context = container->makeContext();
    const auto snapshot = loadPersistenceSnapshot(context, *product.privateApplicationPolicy);
    ASSERT_EQ(snapshot.applications.size(), 2U);
    EXPECT_EQ(snapshot.applications[0].bundleIdentifier, "com.example.alpha");
    EXPECT_EQ(snapshot.applications[0].latestVersion, std::optional<std::string>("2.0.0"));
    EXPECT_EQ(snapshot.applications[1].bundleIdentifier, "com.example.beta");
    EXPECT_EQ(snapshot.lastSeenAt, seenAt);

    EXPECT_TRUE(LateChildren::drain(std::chrono::seconds(30)));
}

} // namespace
} // namespace veltrane
