#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Updates/UpdateScanCategories.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::makeTestPackageRow;
using testing::TestPackageKind;

AppInventoryItem nestedItem(CatalogInventoryAdapter adapter) {
    return makeTestItem([adapter](AppInventoryItem& item) {
        CatalogNestedItemIdentity identity;
        identity.adapter = adapter;
        CatalogUpdatePolicy policy;
        policy.nestedItem = identity;
        item.catalogUpdatePolicy = policy;
        item.id = item.path = "catalog-item:example";
    });
}

AppInventoryItem androidComponent(AndroidStudioComponentIdentity::Kind kind) {
    return makeTestItem([kind](AppInventoryItem& item) {
        AndroidStudioComponentIdentity identity;
        identity.kind = kind;
        CatalogUpdatePolicy policy;
        policy.androidStudioComponent = identity;
        item.catalogUpdatePolicy = policy;
        item.id = item.path = "android-component:example";
    });
}

AppInventoryItem adobeComponent(std::string bundleIdentifier) {
    return makeTestItem([&bundleIdentifier](AppInventoryItem& item) {
        item.id = item.path = "adobe-component:EXAMPLE";
        item.bundleIdentifier = std::move(bundleIdentifier);
    });
}

// Which single switch governs each kind of row: turning that switch off excludes the row, and
// turning every other switch off leaves it included.
TEST(UpdateScanCategories, EachKindOfRowFollowsItsOwnSwitch) {
    using Field = bool UpdateScanCategories::*;
    struct Case {
        const char* label;
        AppInventoryItem item;
        Field field;
    };
    const Case cases[] = {
        {"composer", makeTestPackageRow(TestPackageKind::composer, "vendor/tool"),
         &UpdateScanCategories::composer},
        {"cargo", makeTestPackageRow(TestPackageKind::cargo, "ripgrep"),
         &UpdateScanCategories::cargo},
        {"go", makeTestPackageRow(TestPackageKind::go, "gopls"), &UpdateScanCategories::go},
        {"python", makeTestPackageRow(TestPackageKind::python, "requests"),
         &UpdateScanCategories::python},
        {"npm", makeTestPackageRow(TestPackageKind::npm, "typescript"), &UpdateScanCategories::npm},
        {"vscode", nestedItem(CatalogInventoryAdapter::vscode), &UpdateScanCategories::vscode},
        {"jetbrains", nestedItem(CatalogInventoryAdapter::jetbrains),
         &UpdateScanCategories::plugins},
        {"obsidian", nestedItem(CatalogInventoryAdapter::obsidian), &UpdateScanCategories::plugins},
        {"docker", nestedItem(CatalogInventoryAdapter::docker), &UpdateScanCategories::components},
        {"unity", nestedItem(CatalogInventoryAdapter::unity), &UpdateScanCategories::components},
        {"android plug-in", androidComponent(AndroidStudioComponentIdentity::Kind::plugin),
         &UpdateScanCategories::plugins},
        {"android sdk", androidComponent(AndroidStudioComponentIdentity::Kind::sdk),
         &UpdateScanCategories::components},
        {"camera raw", adobeComponent("com.adobe.component.acr"), &UpdateScanCategories::plugins},
        {"other adobe component", adobeComponent("com.adobe.component.other"),
         &UpdateScanCategories::components},
        {"software update component", makeTestItem([](AppInventoryItem& item) {
             item.bundleIdentifier = "com.apple.softwareupdate.component.safari";
         }),
         &UpdateScanCategories::components},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        UpdateScanCategories onlyThisOff;
        onlyThisOff.*test.field = false;
        EXPECT_FALSE(onlyThisOff.includes(test.item));

        UpdateScanCategories allOthersOff{false, false, false, false, false, false, false, false};
        allOthersOff.*test.field = true;
        EXPECT_TRUE(allOthersOff.includes(test.item));
    }
}

TEST(UpdateScanCategories, RowsOutsideEveryCategoryAreAlwaysIncluded) {
    const UpdateScanCategories none{false, false, false, false, false, false, false, false};
    EXPECT_TRUE(none.includes(makeTestItem()));
    // Only one prefix of a pair: not a Go tool, and nothing later claims it.
    AppInventoryItem halfGo = makeTestItem([](AppInventoryItem& item) { item.path = "go-tool:x"; });
    EXPECT_TRUE(none.includes(halfGo));
    // An Android component key without its identity is not a component row.
    AppInventoryItem bareAndroid =
        makeTestItem([](AppInventoryItem& item) { item.path = "android-component:x"; });
    EXPECT_TRUE(none.includes(bareAndroid));
}

TEST(UpdateScanCategories, ExcludedItemsAreHeldWithTheSettingsMessage) {
    UpdateScanCategories categories;
    EXPECT_TRUE(
        categories.excludedItems({makeTestPackageRow(TestPackageKind::python, "a"), makeTestItem()})
            .empty());

    categories.python = false;
    AppInventoryItem python = makeTestPackageRow(TestPackageKind::python, "requests");
    python.latestVersion = "2.0";
    python.latestBuild = "7";
    python.updateStatus = AppInventoryItem::UpdateStatus::updateAvailable;
    python.updateCheckedAt = Date{};
    python.latestVersionMetadata = AppVersionMetadata{};
    const AppInventoryItem second = makeTestPackageRow(TestPackageKind::python, "rich");

    const auto excluded = categories.excludedItems(
        {makeTestPackageRow(TestPackageKind::go, "gopls"), python, makeTestItem(), second});
    ASSERT_EQ(excluded.size(), 2U);
    EXPECT_EQ(excluded[1].id, second.id);

    AppInventoryItem expected = python;
    expected.updateStatus = AppInventoryItem::UpdateStatus::unknown;
    expected.latestVersion.reset();
    expected.latestBuild.reset();
    expected.latestVersionMetadata.reset();
    expected.updateCheckedAt.reset();
    expected.updateCheckError =
        "Update checks for this category are turned off in Settings. Check this item "
        "individually or enable its category for the next full check.";
    EXPECT_EQ(excluded[0], expected);
}

TEST(UpdateScanCategories, LoadReadsEachSwitchWithMissingKeysOn) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(UpdateScanCategories::load(*defaults), UpdateScanCategories::all());

    defaults->set("includeGoPackagesInUpdateChecks", PropertyListValue(false));
    defaults->set("includeAppPluginsInUpdateChecks", PropertyListValue(true));
    defaults->set("includeSoftwareComponentsInUpdateChecks", PropertyListValue(false));
    UpdateScanCategories expected;
    expected.go = false;
    expected.components = false;
    EXPECT_EQ(UpdateScanCategories::load(*defaults), expected);
}

} // namespace
} // namespace veltrane
