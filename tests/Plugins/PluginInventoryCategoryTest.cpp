#include "Veltrane/Model/PluginInventoryCategory.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using Category = PluginInventoryCategory;

AppInventoryItem nestedRow(CatalogInventoryAdapter adapter, std::string kind,
                           std::string path = "catalog-item:0123") {
    return makeTestItem([&](AppInventoryItem& item) {
        item.path = path;
        CatalogNestedItemIdentity nested;
        nested.adapter = adapter;
        nested.kind = kind;
        CatalogUpdatePolicy policy;
        policy.nestedItem = nested;
        item.catalogUpdatePolicy = policy;
    });
}

AppInventoryItem androidComponentRow(AndroidStudioComponentIdentity::Kind kind) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.path = "android-component:platforms;android-35";
        AndroidStudioComponentIdentity component;
        component.kind = kind;
        CatalogUpdatePolicy policy;
        policy.androidStudioComponent = component;
        item.catalogUpdatePolicy = policy;
    });
}

TEST(PluginInventoryCategory, ForItem) {
    struct Case {
        std::string name;
        AppInventoryItem item;
        std::optional<Category> expected;
    };
    const std::vector<Case> cases = {
        {"application", makeTestItem(), std::nullopt},
        {"Android Studio plug-in",
         androidComponentRow(AndroidStudioComponentIdentity::Kind::plugin), Category::devTools},
        {"Android SDK component", androidComponentRow(AndroidStudioComponentIdentity::Kind::sdk),
         std::nullopt},
        {"VS Code extension", nestedRow(CatalogInventoryAdapter::vscode, "plugin"),
         Category::devTools},
        {"JetBrains plug-in", nestedRow(CatalogInventoryAdapter::jetbrains, "plugin"),
         Category::devTools},
        {"Obsidian plug-in", nestedRow(CatalogInventoryAdapter::obsidian, "plugin"),
         Category::devTools},
        {"Unity plug-in", nestedRow(CatalogInventoryAdapter::unity, "plugin"), Category::other},
        {"nested component", nestedRow(CatalogInventoryAdapter::vscode, "component"), std::nullopt},
        {"kind compared exactly", nestedRow(CatalogInventoryAdapter::vscode, "Plugin"),
         std::nullopt},
        {"identity without the row key",
         nestedRow(CatalogInventoryAdapter::vscode, "plugin", "/Applications/Example.app"),
         std::nullopt},
        {"Camera Raw", makeTestItem([](AppInventoryItem& item) {
             item.path = "adobe-component:ACR";
             item.bundleIdentifier = "com.adobe.component.acr";
         }),
         Category::photo},
        {"Camera Raw identifier compared exactly", makeTestItem([](AppInventoryItem& item) {
             item.path = "adobe-component:ACR";
             item.bundleIdentifier = "com.adobe.component.ACR";
         }),
         std::nullopt},
        {"another Adobe component", makeTestItem([](AppInventoryItem& item) {
             item.path = "adobe-component:AME";
             item.bundleIdentifier = "com.adobe.component.ame";
         }),
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pluginInventoryCategoryForItem(c.item), c.expected) << c.name;
    }
}

TEST(PluginInventoryCategory, RawValuesAndTitles) {
    const std::vector<std::string> raw = {"all", "audio", "photo", "video", "devTools", "other"};
    const std::vector<std::string> titles = {"All Plug-ins", "Audio",    "Photo",
                                             "Video",        "DevTools", "Other"};
    for (std::size_t index = 0; index < allPluginInventoryCategories.size(); ++index) {
        const Category category = allPluginInventoryCategories[index];
        EXPECT_EQ(toRawValue(category), raw[index]);
        EXPECT_EQ(fromRawValue(raw[index], std::type_identity<Category>{}), category);
        EXPECT_EQ(title(category), titles[index]);
    }
    EXPECT_EQ(fromRawValue("devtools", std::type_identity<Category>{}), std::nullopt);
    EXPECT_EQ(fromRawValue("", std::type_identity<Category>{}), std::nullopt);
}

} // namespace
} // namespace veltrane
