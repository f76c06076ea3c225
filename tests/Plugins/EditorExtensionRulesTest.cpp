#include "Veltrane/Plugins/EditorExtensionRules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

TEST(EditorExtensionRules, StandInsOfferNoExtensionUpdate) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    EXPECT_FALSE(isObsidianNativeUpdateCandidate(item));
    EXPECT_FALSE(isUpdatableJetBrainsPlugin(item));
    EXPECT_FALSE(isUpdatableObsidianPlugin(item));
}

TEST(EditorExtensionRules, StoredRecordsMatchItemsThroughTheirIdentity) {
    const AppInventoryItem app = testing::makeTestItem();
    EXPECT_TRUE(storedRecordMatchesItem(app.id, " COM.example.APP\n", app));
    EXPECT_FALSE(storedRecordMatchesItem(app.id, "com.example.other", app));
    EXPECT_FALSE(storedRecordMatchesItem("/Applications/Other.app", app.bundleIdentifier, app));

    // An Obsidian plug-in row also owns records stored under an older id it lists, but only while
    // it is a nested catalog row (its key and its nested identity).
    const std::string digits(64, 'a');
    const std::string legacyID = "catalog-item:" + digits;
    const std::string legacyBundle = "com.veltrane.inventory." + digits;
    CatalogNestedItemIdentity nested;
    nested.adapter = CatalogInventoryAdapter::obsidian;
    nested.kind = "plugin";
    nested.packageID = "dataview";
    nested.installedPath = "/Users/u/Vault/.obsidian/plugins/dataview";
    nested.scopePath = "/Users/u/Vault";
    nested.legacyApplicationIDs = std::vector<std::string>{legacyID};
    AppInventoryItem plugin = testing::makeTestItem([&](AppInventoryItem& item) {
        item.id = "catalog-item:obsidian/vault/dataview";
        item.path = item.id;
        item.bundleIdentifier = "com.veltrane.inventory.obsidian.dataview";
        CatalogUpdatePolicy policy;
        policy.nestedItem = nested;
        item.catalogUpdatePolicy = policy;
    });
    const InstallationMatchSubject subject = makeInstallationMatchSubject(plugin);
    EXPECT_EQ(subject.applicationID, plugin.id);
    EXPECT_EQ(subject.bundleIdentifier, plugin.bundleIdentifier);
    EXPECT_TRUE(subject.isCatalogNestedItem);
    EXPECT_EQ(subject.nestedItem, nested);
    EXPECT_TRUE(storedRecordMatchesItem(legacyID, legacyBundle, plugin));

    plugin.path = "/Users/u/Vault/.obsidian/plugins/dataview";
    EXPECT_FALSE(makeInstallationMatchSubject(plugin).isCatalogNestedItem);
    EXPECT_FALSE(storedRecordMatchesItem(legacyID, legacyBundle, plugin));
}

} // namespace
} // namespace veltrane
