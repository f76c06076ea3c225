#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Homebrew/HomebrewExecutableLocation.h"
#include "Veltrane/Scanning/UpdateSourceRegistry.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Kind = UpdateSourceKind;
using Scope = CatalogProviderAutomaticNetworkScope;

// A provider that only remembers the slot it was built for.
class SlotProvider final : public CatalogProvider {
public:
    explicit SlotProvider(UpdateSourceSlot slot)
        : slot_(slot) {}

    [[nodiscard]] std::string displayName() const override {
        return std::string(slot_.displayName.value_or(slot_.typeName));
    }
    [[nodiscard]] Scope automaticNetworkScope() const override {
        return slot_.automaticNetworkScope.value_or(Scope::directPublisher);
    }
    [[nodiscard]] Entries entries(const std::vector<AppInventoryItem>&,
                                  std::stop_token) const override {
        return {};
    }
    [[nodiscard]] std::string_view typeName() const override { return slot_.typeName; }

    UpdateSourceSlot slot_;
};

UpdateSourceProviderBuilder slotBuilder() {
    return [](const UpdateSourceSlot& slot) { return std::make_shared<const SlotProvider>(slot); };
}

std::vector<Kind> kindsOf(const std::vector<UpdateSourceSlot>& slots) {
    std::vector<Kind> kinds;
    for (const auto& slot : slots) {
        kinds.push_back(slot.kind);
    }
    return kinds;
}

const UpdateSourceSlot& slotOf(const std::vector<UpdateSourceSlot>& slots, Kind kind) {
    for (const auto& slot : slots) {
        if (slot.kind == kind) {
            return slot;
        }
    }
    throw std::out_of_range("no slot");
}

const std::vector<Kind> tableA = {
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
};

TEST(UpdateSourceRegistryTest, CatalogListWithoutHostedCatalog) {
    const auto slots = catalogProviderSlots(false);
    ASSERT_EQ(slots.size(), 37U);
    std::vector<Kind> expected = tableA;
    const std::vector<Kind> tableB = {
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
    };
    expected.insert(expected.end(), tableB.begin(), tableB.end());
    EXPECT_EQ(kindsOf(slots), expected);
    EXPECT_TRUE(slotOf(slots, Kind::curated).resolvesRemoteMetadata);
    EXPECT_EQ(slots.front().typeName, "LocalHomebrewCaskCatalogProvider");
    EXPECT_EQ(slots.back().typeName, "AppStoreCatalogProvider");
}

TEST(UpdateSourceRegistryTest, CatalogListWithHostedCatalog) {
    const auto slots = catalogProviderSlots(true);
    ASSERT_EQ(slots.size(), 30U);
    std::vector<Kind> expected = tableA;
    const std::vector<Kind> tableC = {
        Kind::notion,       Kind::hostedCatalog, Kind::homebrewCaskAPI,     Kind::maxonCinema4D,
        Kind::mozilla,      Kind::torBrowser,    Kind::googleDriveShortcut, Kind::googleEloquent,
        Kind::googleChrome, Kind::androidStudio, Kind::microsoftEdge,       Kind::microsoftOneDrive,
        Kind::zoom,         Kind::warp,          Kind::samsungSmartSwitch,  Kind::curated,
    };
    expected.insert(expected.end(), tableC.begin(), tableC.end());
    EXPECT_EQ(kindsOf(slots), expected);
    EXPECT_EQ(slots[15].kind, Kind::hostedCatalog); // position 16
    EXPECT_FALSE(slots.back().resolvesRemoteMetadata);

    // Sources in both forms of the list get the same settings.
    const auto withoutHosted = catalogProviderSlots(false);
    for (const auto& slot : slots) {
        if (slot.kind == Kind::curated || slot.kind == Kind::notion ||
            slot.kind == Kind::hostedCatalog) {
            continue;
        }
        EXPECT_EQ(slot, slotOf(withoutHosted, slot.kind)) << slot.typeName;
    }
}

TEST(UpdateSourceRegistryTest, SourceDiscoveryList) {
    const auto slots = sourceDiscoveryProviderSlots();
    EXPECT_EQ(kindsOf(slots),
              (std::vector<Kind>{Kind::zeroTier, Kind::microsoftTeams, Kind::sdCardFormatter,
                                 Kind::keyboardMaestro, Kind::curated, Kind::tauri, Kind::electron,
                                 Kind::gitHubProvenance, Kind::macAppStoreUpdates,
                                 Kind::appStoreLookup}));
    EXPECT_TRUE(slotOf(slots, Kind::curated).resolvesRemoteMetadata);
    const auto catalog = catalogProviderSlots(false);
    for (const auto& slot : slots) {
        EXPECT_EQ(slot, slotOf(catalog, slot.kind)) << slot.typeName;
    }
}

TEST(UpdateSourceRegistryTest, DisplayNamesAndScopesPassedBySlot) {
    struct Case {
        Kind kind;
        std::optional<std::string_view> displayName;
        std::optional<Scope> scope;
    };
    const std::vector<Case> cases = {
        {Kind::localHomebrewCasks, std::nullopt, std::nullopt},
        {Kind::figmaStagedUpdate, "Figma Staged Update", Scope::local},
        {Kind::homebrewInstalledCasks, std::nullopt, Scope::authoritativeReleaseSource},
        {Kind::reviewedHomebrewAndroidStudio, std::nullopt, Scope::authoritativeReleaseSource},
        {Kind::pythonLauncher, "Python.org macOS Releases", std::nullopt},
        {Kind::iStatMenus, "iStat Menus Release Metadata", std::nullopt},
        {Kind::obsidian, "Obsidian App Releases", Scope::authoritativeReleaseSource},
        {Kind::zeroTier, std::nullopt, std::nullopt},
        {Kind::microsoftTeams, "Microsoft Teams Updates", std::nullopt},
        {Kind::homebrewCaskAPI, std::nullopt, Scope::authoritativeReleaseSource},
        {Kind::googleEloquent, "Google AI Edge Eloquent Releases", std::nullopt},
        {Kind::zoom, "Zoom Updates", Scope::authoritativeReleaseSource},
        {Kind::appStoreLookup, std::nullopt, std::nullopt},
    };
    const auto slots = catalogProviderSlots(false);
    for (const auto& c : cases) {
        const auto& slot = slotOf(slots, c.kind);
        EXPECT_EQ(slot.displayName, c.displayName) << slot.typeName;
        EXPECT_EQ(slot.automaticNetworkScope, c.scope) << slot.typeName;
    }
    const UpdateSourceSlot notion = slotOf(catalogProviderSlots(true), Kind::notion);
    EXPECT_EQ(notion.displayName, "Notion Native Updates");
    EXPECT_EQ(notion.automaticNetworkScope, Scope::authoritativeReleaseSource);

    // The registry never assigns the hosted-broker or direct-publisher scope.
    for (const bool hosted : {false, true}) {
        for (const auto& slot : catalogProviderSlots(hosted)) {
            EXPECT_NE(slot.automaticNetworkScope, Scope::hostedBroker) << slot.typeName;
            EXPECT_NE(slot.automaticNetworkScope, Scope::directPublisher) << slot.typeName;
        }
    }
}

TEST(UpdateSourceRegistryTest, ProvidersAreBuiltInSlotOrderAndMissingSourcesLeftOut) {
    UpdateSourceProviderBuilders builders;
    builders.byKind[Kind::curated] = slotBuilder();
    builders.byKind[Kind::figmaStagedUpdate] = slotBuilder();
    builders.byKind[Kind::zoom] = slotBuilder();
    builders.byKind[Kind::tauri] = [](const UpdateSourceSlot&) {
        return std::shared_ptr<const CatalogProvider>();
    };

    const auto plain = defaultCatalogProviders(nullptr, builders);
    ASSERT_EQ(plain.size(), 3U);
    EXPECT_EQ(plain[0]->typeName(), "FigmaStagedUpdateProvider");
    EXPECT_EQ(plain[0]->automaticNetworkScope(), Scope::local);
    EXPECT_EQ(plain[1]->typeName(), "CuratedCatalogProvider");
    EXPECT_TRUE(dynamic_cast<const SlotProvider&>(*plain[1]).slot_.resolvesRemoteMetadata);
    EXPECT_EQ(plain[2]->displayName(), "Zoom Updates");

    const auto hosted = std::make_shared<const SlotProvider>(UpdateSourceSlot{
        Kind::hostedCatalog, "HostedCatalogProvider", std::nullopt, Scope::hostedBroker, false});
    const auto withHosted = defaultCatalogProviders(hosted, builders);
    ASSERT_EQ(withHosted.size(), 4U);
    EXPECT_EQ(withHosted[0]->typeName(), "FigmaStagedUpdateProvider");
    EXPECT_EQ(withHosted[1], hosted); // the same provider, not a copy
    EXPECT_EQ(withHosted[2]->displayName(), "Zoom Updates");
    EXPECT_FALSE(dynamic_cast<const SlotProvider&>(*withHosted[3]).slot_.resolvesRemoteMetadata);

    const auto discovery = defaultSourceDiscoveryCatalogProviders(builders);
    ASSERT_EQ(discovery.size(), 1U);
    EXPECT_EQ(discovery[0]->typeName(), "CuratedCatalogProvider");

    // Each call builds fresh providers.
    EXPECT_NE(defaultCatalogProviders(nullptr, builders)[0], plain[0]);
}

TEST(UpdateSourceRegistryTest, NoSourceIsStoodInForBeforeItsProviderExists) {
    EXPECT_TRUE(defaultCatalogProviders(nullptr).empty());
    EXPECT_TRUE(defaultSourceDiscoveryCatalogProviders().empty());
    const auto hosted = std::make_shared<const SlotProvider>(UpdateSourceSlot{
        Kind::hostedCatalog, "HostedCatalogProvider", std::nullopt, Scope::hostedBroker, false});
    EXPECT_EQ(defaultCatalogProviders(hosted),
              (std::vector<std::shared_ptr<const CatalogProvider>>{hosted}));
}

TEST(UpdateSourceRegistryTest, HomebrewEvidenceIdentifiers) {
    // Over the single component "unavailable" when no brew command was found.
    EXPECT_EQ(homebrewInstalledCasksEvidenceIdentifier(std::nullopt),
              "Homebrew installed casks:"
              "e4b7ce33bfa9f960b4482e16a9b0fd3d5aa335b52f501b59fb5a9563e94d3401");
    const auto none = defaultBrewExecutableURL([](const std::filesystem::path&) { return false; });
    EXPECT_EQ(homebrewInstalledCasksEvidenceIdentifier(none),
              homebrewInstalledCasksEvidenceIdentifier(std::nullopt));
    const URL brew = URL::fileURL("/opt/homebrew/bin/brew", false);
    EXPECT_EQ(homebrewInstalledCasksEvidenceIdentifier(brew),
              homebrewInstalledCasksEvidenceIdentifier(
                  URL::fileURL("/opt/homebrew/bin/../bin/brew", false)));
    EXPECT_NE(homebrewInstalledCasksEvidenceIdentifier(brew),
              homebrewInstalledCasksEvidenceIdentifier(URL::fileURL("/usr/local/bin/brew", false)));

    const URL api = testing::testURL("https://casks.example/api/cask.json");
    const std::string base =
        homebrewCaskAPIEvidenceIdentifier(api, VeltraneArchitecture::arm64, "15.0.0");
    EXPECT_TRUE(base.starts_with("Homebrew cask API:"));
    EXPECT_EQ(base, homebrewCaskAPIEvidenceIdentifier(api, VeltraneArchitecture::arm64, "15.0.0"));
    const std::set<std::string> variants = {
        base,
        homebrewCaskAPIEvidenceIdentifier(api, VeltraneArchitecture::x86_64, "15.0.0"),
        homebrewCaskAPIEvidenceIdentifier(api, VeltraneArchitecture::unknown, "15.0.0"),
        homebrewCaskAPIEvidenceIdentifier(api, VeltraneArchitecture::arm64, "15.1.0"),
        homebrewCaskAPIEvidenceIdentifier(testing::testURL("https://casks.example/api/other.json"),
                                          VeltraneArchitecture::arm64, "15.0.0"),
    };
    EXPECT_EQ(variants.size(), 5U);
}

TEST(UpdateSourceRegistryTest, AppStoreCountryCode) {
    EXPECT_EQ(appStoreCountryCode(std::nullopt), "us");
    EXPECT_EQ(appStoreCountryCode(""), "us");
    EXPECT_EQ(appStoreCountryCode("GB"), "gb");
    EXPECT_EQ(appStoreCountryCode("de"), "de");
}

} // namespace
} // namespace veltrane
