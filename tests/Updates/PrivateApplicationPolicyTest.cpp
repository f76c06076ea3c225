#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Dictionary = PropertyListValue::Dictionary;

// Writes `info` as the bundle's Contents/Info.plist (binary or XML) and returns the bundle path.
std::filesystem::path makeBundle(const testing::Sandbox& sandbox, const std::string& relative,
                                 const Dictionary& info,
                                 PropertyListFormat format = PropertyListFormat::xml) {
    const auto bundle = sandbox.makeDirectory(relative);
    const auto bytes = PropertyListValue::serialize(info, format);
    sandbox.writeFile(std::filesystem::path(relative) / "Contents/Info.plist",
                      std::string(bytes.begin(), bytes.end()));
    return bundle;
}

Dictionary excludedInfo(const std::string& identifier, const std::string& name) {
    return {{"SensitiveCompanyInternalApp", true},
            {"CFBundleIdentifier", identifier},
            {"CFBundleName", name},
            {"CFBundleDisplayName", PropertyListValue(std::int64_t{7})}};
}

TEST(PrivateApplicationPolicy, OnlyTheBooleanTrueExcludesABundle) {
    PrivateApplicationPolicy policy;
    const URL bundle = URL::fileURL("/Applications/Internal.app", true);
    EXPECT_FALSE(policy.excludesBundle({}, bundle));
    EXPECT_FALSE(policy.excludesBundle({{"SensitiveCompanyInternalApp", false}}, bundle));
    EXPECT_FALSE(policy.excludesBundle({{"SensitiveCompanyInternalApp", "YES"}}, bundle));
    EXPECT_FALSE(policy.excludesBundle({{"SensitiveCompanyInternalApp", 1}}, bundle));
    EXPECT_FALSE(policy.privateIdentities().matches("/Applications/Internal.app"));

    EXPECT_TRUE(policy.excludesBundle(excludedInfo("com.corp.internal", "ABC"), bundle));
    // Path and identifier are remembered; a name of 3 characters and a non-text value are not.
    EXPECT_TRUE(policy.privateIdentities().matches("opened /applications/internal.app today"));
    EXPECT_TRUE(policy.privateIdentities().matches("Checked COM.CORP.INTERNAL: failed"));
    EXPECT_FALSE(policy.privateIdentities().matches("ABC crashed"));
    EXPECT_FALSE(policy.privateIdentities().matches("7"));
}

TEST(PrivateApplicationPolicy, IdentitiesRememberTextsOfFourCharactersOrMore) {
    PrivateApplicationPolicy::PrivateIdentities identities;
    EXPECT_FALSE(identities.matches("anything at all"));
    identities.remember({"abc", "Wxyz", "", "Ünï"});
    EXPECT_TRUE(identities.matches("some wXYZ here"));
    EXPECT_FALSE(identities.matches("abc"));
    EXPECT_FALSE(identities.matches("Ünï"));
}

TEST(PrivateApplicationPolicy, ExcludesLocationsInsideAnExcludedApplication) {
    testing::Sandbox sandbox;
    const auto host = makeBundle(sandbox, "Apps/Host.APP", excludedInfo("com.corp.host", "Host"),
                                 PropertyListFormat::binary);
    makeBundle(sandbox, "Apps/Open.app", {{"CFBundleIdentifier", "com.example.open"}});
    sandbox.writeFile("Apps/Broken.app/Contents/Info.plist", "not a property list");
    // A folder without the extension is not examined, however its Info.plist reads.
    makeBundle(sandbox, "Apps/Plain", excludedInfo("com.corp.plain", "Plain"));

    PrivateApplicationPolicy policy;
    EXPECT_TRUE(policy.excludesApplication(URL::fileURL(host, true)));
    EXPECT_TRUE(policy.excludesApplication(
        URL::fileURL(host / "Contents/Helpers/Tool.app/Contents/MacOS/tool", false)));
    EXPECT_TRUE(policy.excludesApplication(URL::fileURL(host / "Contents/../Contents", true)));
    EXPECT_FALSE(policy.excludesApplication(URL::fileURL(sandbox / "Apps/Open.app", true)));
    EXPECT_FALSE(policy.excludesApplication(URL::fileURL(sandbox / "Apps/Broken.app", true)));
    EXPECT_FALSE(policy.excludesApplication(URL::fileURL(sandbox / "Apps/Plain", true)));
    EXPECT_FALSE(policy.excludesApplication(URL::fileURL(sandbox / "Apps/Missing.app", true)));
    EXPECT_FALSE(policy.excludesApplication(URL::fileURL("/", true)));
}

TEST(PrivateApplicationPolicy, FindsTheInfoPlistOfWrappedApplications) {
    testing::Sandbox sandbox;
    const auto bytes = PropertyListValue::serialize(excludedInfo("com.corp.game", "Game"),
                                                    PropertyListFormat::xml);
    sandbox.writeFile("Game.app/Wrapper/Game.app/Info.plist",
                      std::string(bytes.begin(), bytes.end()));
    // A link that leads out of the bundle does not count.
    const auto outside = makeBundle(sandbox, "Outside", excludedInfo("com.corp.out", "Outside"));
    sandbox.makeDirectory("Linked.app/Contents");
    std::filesystem::create_symlink(outside / "Contents/Info.plist",
                                    sandbox / "Linked.app/Contents/Info.plist");

    PrivateApplicationPolicy policy;
    EXPECT_TRUE(policy.excludesApplication(URL::fileURL(sandbox / "Game.app", true)));
    EXPECT_FALSE(policy.excludesApplication(URL::fileURL(sandbox / "Linked.app", true)));
}

TEST(PrivateApplicationPolicy, ExcludesItemsByTheirOwnPathOrTheirHostApplication) {
    testing::Sandbox sandbox;
    const auto host = makeBundle(sandbox, "Host.app", excludedInfo("com.corp.host", "Host"));

    PrivateApplicationPolicy policy;
    const auto open = testing::makeTestItem([&](AppInventoryItem& item) {
        item.path = (sandbox / "Open.app").string();
        item.id = item.path;
    });
    EXPECT_FALSE(policy.excludesItem(open));
    EXPECT_FALSE(policy.privateIdentities().matches(open.bundleIdentifier));

    auto inside = testing::makeTestItem([&](AppInventoryItem& item) {
        item.path = (host / "Contents/Library/Helper.app").string();
        item.bundleIdentifier = "com.corp.helper";
        item.name = "Helper";
    });
    EXPECT_TRUE(policy.excludesItem(inside));
    EXPECT_TRUE(policy.privateIdentities().matches("log: COM.CORP.HELPER"));
    EXPECT_TRUE(policy.privateIdentities().matches("log: com.corp.host"));

    auto nested = testing::makeTestItem([&](AppInventoryItem& item) {
        item.path = "vscode-extension:corp.tool";
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->nestedItem = CatalogNestedItemIdentity{};
        item.catalogUpdatePolicy->nestedItem->parentPath = host.string();
    });
    EXPECT_TRUE(policy.excludesItem(nested));

    auto component = open;
    component.catalogUpdatePolicy = CatalogUpdatePolicy{};
    component.catalogUpdatePolicy->androidStudioComponent = AndroidStudioComponentIdentity{};
    component.catalogUpdatePolicy->androidStudioComponent->parentPath = host.string();
    EXPECT_TRUE(policy.excludesItem(component));
}

TEST(PrivateApplicationPolicy, ExcludedApplicationErrorSaysWhy) {
    EXPECT_STREQ(PrivateApplicationPolicy::ExcludedApplicationError().what(),
                 "This app is excluded from update management by its developer.");
}

} // namespace
} // namespace veltrane
