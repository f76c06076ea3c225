#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Scanning/AndroidStudioComponentRefresh.h"
#include "Veltrane/Scanning/ApplicationScanner.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/Scanning/InspectionTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Items = std::vector<AppInventoryItem>;

constexpr std::string_view studioIdentifier = "com.google.android.studio";

class FakeComponentScanner final : public AndroidStudioComponentScanner {
public:
    Items scan(const AndroidStudioComponentScanRequest& request, std::stop_token) const override {
        requests.push_back(request);
        return rows;
    }
    Items rows;
    mutable std::vector<AndroidStudioComponentScanRequest> requests;
};

AppInventoryItem componentRow(std::string id, const std::string& parentPath) {
    AppInventoryItem item = testing::makeTestItem();
    item.id = std::move(id);
    item.path = "android-component:" + item.id;
    AndroidStudioComponentIdentity identity;
    identity.packageID = "platforms;android-35";
    identity.parentPath = parentPath;
    item.catalogUpdatePolicy.emplace();
    item.catalogUpdatePolicy->androidStudioComponent = identity;
    return item;
}

class AndroidStudioComponentRefreshTest : public ::testing::Test {
protected:
    AndroidStudioComponentRefreshTest() {
        studioURL =
            testing::makeApplicationBundle(sandbox, "Apps/Android Studio.app",
                                           {{"CFBundleIdentifier", std::string(studioIdentifier)},
                                            {"CFBundleName", "Android Studio"},
                                            {"CFBundleShortVersionString", "2024.3"},
                                            {"CFBundleVersion", "AI-243.1"}});
        otherURL = testing::makeApplicationBundle(sandbox, "Apps/Other.app",
                                                  {{"CFBundleIdentifier", "com.example.other"},
                                                   {"CFBundleName", "Other"},
                                                   {"CFBundleShortVersionString", "1.0"}});
        scanner.isAndroidStudioApplication = [](const AppInventoryItem& item) {
            return item.bundleIdentifier == studioIdentifier;
        };
        scanner.androidStudioComponentScannerFactory =
            [this](const AndroidStudioComponentScannerSettings& settings) {
                builtWith.push_back(settings);
                return components;
            };
        scanner.includesBetaUpdates = [this] { return globalBeta; };
        scanner.rootEnvironment = [home = testing::folderURL(sandbox / "home")] {
            ScanRootEnvironment environment;
            environment.home = home;
            return environment;
        };
        scanner.inspector.ruleEnvironment.defaults = defaults.get();
        scanner.catalogLookup.catalogProviders = {provider};
    }

    testing::Sandbox sandbox;
    URL studioURL = URL::fileURL("/", true);
    URL otherURL = URL::fileURL("/", true);
    std::shared_ptr<FakeComponentScanner> components = std::make_shared<FakeComponentScanner>();
    std::shared_ptr<testing::ScriptedCatalogProvider> provider =
        std::make_shared<testing::ScriptedCatalogProvider>(
            "Studio Releases",
            testing::answering(CatalogLookupOutcome{
                {{std::string(studioIdentifier),
                  testing::catalogEntryFor(std::string(studioIdentifier), "2025.1")}},
                std::nullopt,
                {},
                {}}));
    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::vector<AndroidStudioComponentScannerSettings> builtWith;
    bool globalBeta = false;
    ApplicationScanner scanner;
};

TEST_F(AndroidStudioComponentRefreshTest, RowIsRescannedForItsParentAndPickedById) {
    sandbox.makeDirectory("home");
    const AppInventoryItem row = componentRow("sdk-35", studioURL.path());
    AppInventoryItem fresh = row;
    fresh.version = "35.2";
    components->rows = {componentRow("sdk-34", studioURL.path()), fresh};
    scanner.runtimeArchitecture = VeltraneArchitecture::arm64;

    const auto result = refreshAndroidStudioComponent(scanner, row);

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, fresh);
    ASSERT_EQ(components->requests.size(), 1u);
    const auto& request = components->requests[0];
    ASSERT_EQ(request.applications.size(), 1u);
    EXPECT_EQ(request.applications[0].bundleIdentifier, studioIdentifier);
    EXPECT_EQ(request.targetRowID, row.id);
    EXPECT_TRUE(request.includePlugins);
    EXPECT_TRUE(request.includeSDKPackages);
    EXPECT_FALSE(request.includePrereleases);
    // The catalogs were asked about the application, ignoring their caches.
    EXPECT_EQ(provider->lastPolicy, CatalogMetadataRefreshPolicy::reloadIgnoringCache);
    ASSERT_TRUE(request.catalogEntriesByBundleIdentifier.contains(std::string(studioIdentifier)));
    EXPECT_EQ(request.catalogEntriesByBundleIdentifier.at(std::string(studioIdentifier))
                  .at(0)
                  .latestVersion,
              "2025.1");
    ASSERT_EQ(builtWith.size(), 1u);
    EXPECT_EQ(builtWith[0].architecture, "aarch64");
    EXPECT_EQ(builtWith[0].home, testing::folderURL(sandbox / "home"));

    // No row with that id: nothing.
    components->rows = {componentRow("sdk-34", studioURL.path())};
    EXPECT_EQ(refreshAndroidStudioComponent(scanner, row), std::nullopt);
}

TEST_F(AndroidStudioComponentRefreshTest, RowsThatCannotBeProducedAskNothing) {
    // No Android Studio identity.
    AppInventoryItem withoutIdentity = componentRow("sdk-35", studioURL.path());
    withoutIdentity.catalogUpdatePolicy->androidStudioComponent = std::nullopt;
    EXPECT_EQ(refreshAndroidStudioComponent(scanner, withoutIdentity), std::nullopt);
    // The parent is gone.
    const std::string gone = (sandbox / "Apps/Gone.app").string();
    EXPECT_EQ(refreshAndroidStudioComponent(scanner, componentRow("sdk-35", gone)), std::nullopt);
    // The parent is some other application: no catalog is asked.
    EXPECT_EQ(refreshAndroidStudioComponent(scanner, componentRow("sdk-35", otherURL.path())),
              std::nullopt);

    EXPECT_EQ(provider->calls, 0);
    EXPECT_TRUE(components->requests.empty());
}

TEST_F(AndroidStudioComponentRefreshTest, ParentsBetaPreferenceDecidesOnlyTheSingleRowRefresh) {
    // Find the inspected application's preference key the way the refresh will.
    const AppInventoryItem row = componentRow("plugin-x", studioURL.path());
    components->rows = {row};
    ASSERT_TRUE(refreshAndroidStudioComponent(scanner, row));
    const AppInventoryItem studio = components->requests.back().applications.at(0);
    setStoredApplicationReleasePreference(ApplicationReleasePreference::beta, studio, *defaults);

    ASSERT_TRUE(refreshAndroidStudioComponent(scanner, row));
    EXPECT_TRUE(components->requests.back().includePrereleases);

    // The scan task takes the global answer alone.
    (void)scanAndroidStudioComponents(scanner, {studio}, {}, UpdateScanCategories::all());
    EXPECT_FALSE(components->requests.back().includePrereleases);
    EXPECT_EQ(components->requests.back().targetRowID, std::nullopt);
}

TEST_F(AndroidStudioComponentRefreshTest, ScanTaskAsksForTheCategoriesThatAreOn) {
    globalBeta = true;
    components->rows = {componentRow("plugin-x", studioURL.path())};
    UpdateScanCategories categories;
    categories.components = false;
    const AppInventoryItem studio = testing::makeTestItem();

    const auto rows = scanAndroidStudioComponents(scanner, {studio}, {}, categories);

    EXPECT_EQ(rows, components->rows);
    const auto& request = components->requests.back();
    EXPECT_TRUE(request.includePlugins);
    EXPECT_FALSE(request.includeSDKPackages);
    EXPECT_TRUE(request.includePrereleases);
    EXPECT_EQ(request.applications, Items{studio});

    // Without a component scanner the task has nothing to return.
    scanner.androidStudioComponentScannerFactory = nullptr;
    EXPECT_TRUE(scanAndroidStudioComponents(scanner, {studio}, {}, categories).empty());
}

TEST(AndroidStudioComponentArchitecture, OnlyArmIsAarch64) {
    EXPECT_EQ(androidStudioComponentArchitecture(VeltraneArchitecture::arm64), "aarch64");
    EXPECT_EQ(androidStudioComponentArchitecture(VeltraneArchitecture::x86_64), "x64");
    EXPECT_EQ(androidStudioComponentArchitecture(VeltraneArchitecture::unknown), "x64");
}

} // namespace
} // namespace veltrane
