#include "Veltrane/Model/ObsidianPluginInstallationIdentity.h"

#include <filesystem>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

const std::string digits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string legacyID = "catalog-item:" + digits;
const std::string legacyBundle = "com.veltrane.inventory." + digits;

CatalogNestedItemIdentity obsidianPlugin() {
    return {.adapter = CatalogInventoryAdapter::obsidian,
            .kind = "plugin",
            .packageID = "dataview",
            .installedPath = "/Users/u/Vault/.obsidian/plugins/dataview",
            .scopePath = "/Users/u/Vault",
            .parentPath = "/Applications/Obsidian.app",
            .hostBundleIdentifier = "md.obsidian",
            .hostTeamIdentifier = "TEAM123456",
            .catalogRevision = "1",
            .vscodeScope = std::nullopt,
            .legacyApplicationIDs = std::vector<std::string>{"catalog-item:other", legacyID},
            .pluginInstallationSource = std::nullopt,
            .pluginUpdateRegistry = std::nullopt};
}

// A current-form Obsidian plug-in row that lists `legacyID` among its older ids.
InstallationMatchSubject obsidianPluginRow() {
    return {.applicationID = "catalog-item:obsidian/vault/plugin",
            .bundleIdentifier = "com.veltrane.inventory.obsidian.plugin",
            .isCatalogNestedItem = true,
            .nestedItem = obsidianPlugin()};
}

TEST(ObsidianPluginInstallationIdentity, MatchesRecordsByIdentityOrListedOlderIDs) {
    const InstallationMatchSubject app{.applicationID = "/Applications/Example.app",
                                       .bundleIdentifier = "com.example.App"};
    auto notNested = obsidianPluginRow();
    notNested.isCatalogNestedItem = false;
    auto otherAdapter = obsidianPluginRow();
    otherAdapter.nestedItem->adapter = CatalogInventoryAdapter::jetbrains;
    auto withoutIdentity = obsidianPluginRow();
    withoutIdentity.nestedItem.reset();
    auto withoutList = obsidianPluginRow();
    withoutList.nestedItem->legacyApplicationIDs.reset();
    std::string upperDigits = digits;
    upperDigits[10] = 'A';

    struct Case {
        const char* name;
        InstallationMatchSubject row;
        std::string applicationID;
        std::string bundleIdentifier;
        bool expected;
    };
    const Case cases[] = {
        {"same identity", app, "/Applications/Example.app", "com.example.App", true},
        {"bundle differs in case and white space", app, " /Applications/Example.app\n",
         "  COM.EXAMPLE.APP\t", true},
        {"other bundle", app, "/Applications/Example.app", "com.example.other", false},
        {"other path", app, "/Applications/Other.app", "com.example.App", false},
        {"paths compare exactly", app, "/Applications/example.app", "com.example.App", false},
        {"listed older id", obsidianPluginRow(), legacyID, legacyBundle, true},
        {"older id with bundle in other case", obsidianPluginRow(), legacyID,
         "COM.VELTRANE.INVENTORY." + digits, false},
        {"older id with upper-case digits", obsidianPluginRow(), "catalog-item:" + upperDigits,
         "com.veltrane.inventory." + upperDigits, false},
        {"older id not listed", obsidianPluginRow(), "catalog-item:" + std::string(64, 'f'),
         "com.veltrane.inventory." + std::string(64, 'f'), false},
        {"listed id of another form", obsidianPluginRow(), "catalog-item:other",
         "com.veltrane.inventory.other", false},
        {"older id with other digits in bundle", obsidianPluginRow(), legacyID,
         "com.veltrane.inventory." + std::string(64, '0'), false},
        {"not a nested item", notNested, legacyID, legacyBundle, false},
        {"other adapter", otherAdapter, legacyID, legacyBundle, false},
        {"no nested identity", withoutIdentity, legacyID, legacyBundle, false},
        {"no older ids", withoutList, legacyID, legacyBundle, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ObsidianPluginInstallationIdentity::matches(c.row, c.applicationID, c.bundleIdentifier),
            c.expected)
            << c.name;
    }
}

TEST(ObsidianPluginInstallationIdentity, ApplicationPathsCompareAfterResolvingLinks) {
    testing::Sandbox sandbox;
    const auto real = sandbox.makeDirectory("Applications/Example.app");
    std::filesystem::create_directory_symlink(real, sandbox / "Link.app");
    const InstallationMatchSubject row{.applicationID = real.string() + "/",
                                       .bundleIdentifier = "com.example.app"};

    EXPECT_TRUE(ObsidianPluginInstallationIdentity::matches(row, (sandbox / "Link.app").string(),
                                                            "com.example.app"));
    EXPECT_TRUE(ObsidianPluginInstallationIdentity::matches(
        row, (sandbox / "Applications/../Applications/Example.app").string(), "com.example.app"));
    EXPECT_FALSE(ObsidianPluginInstallationIdentity::matches(row, (sandbox / "Link.app").string(),
                                                             "com.example.other"));
}

TEST(ObsidianPluginInstallationIdentity, MadeOnlyFromObsidianNestedIdentities) {
    auto nested = obsidianPlugin();
    nested.scopePath = "/Users/u/./Vault/";
    nested.installedPath = "/Users/u/Vault/.obsidian/plugins/../plugins/dataview";
    EXPECT_EQ(ObsidianPluginInstallationIdentity::make(nested),
              (ObsidianPluginInstallationIdentity{"md.obsidian", "TEAM123456", "dataview",
                                                  "/Users/u/Vault",
                                                  "/Users/u/Vault/.obsidian/plugins/dataview"}));
    nested.adapter = CatalogInventoryAdapter::vscode;
    EXPECT_EQ(ObsidianPluginInstallationIdentity::make(nested), std::nullopt);
}

TEST(ObsidianPluginInstallationIdentity, LegacyIDForm) {
    EXPECT_TRUE(isLegacyCatalogItemApplicationID(legacyID));
    EXPECT_FALSE(isLegacyCatalogItemApplicationID(legacyID + "0"));
    EXPECT_FALSE(isLegacyCatalogItemApplicationID(legacyID.substr(0, legacyID.size() - 1)));
    EXPECT_FALSE(isLegacyCatalogItemApplicationID("catalog-item:" + std::string(64, 'g')));
    EXPECT_FALSE(isLegacyCatalogItemApplicationID(" " + legacyID));
}

TEST(ObsidianPluginInstallationIdentity, EqualityAndHashCoverEveryField) {
    const ObsidianPluginInstallationIdentity a{"md.obsidian", "TEAM123456", "dataview",
                                               "/Users/u/Vault", "/Users/u/Vault/.obsidian/x"};
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ObsidianPluginInstallationIdentity>{}(a),
              std::hash<ObsidianPluginInstallationIdentity>{}(b));
    b.scopePath = "/Users/u/Other";
    EXPECT_NE(a, b);
    const std::unordered_set<ObsidianPluginInstallationIdentity> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
} // namespace veltrane
