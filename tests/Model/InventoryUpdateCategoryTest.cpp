#include "Veltrane/Model/InventoryUpdateCategory.h"

#include <set>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Category = InventoryUpdateCategory;
using testing::makeTestItem;
using testing::makeTestPackageRow;
using testing::TestPackageKind;
using testing::testURL;

std::set<Category> categoriesOf(const Item& item) {
    std::set<Category> found;
    for (const auto category : allInventoryUpdateCategories) {
        if (includes(category, item)) {
            found.insert(category);
        }
    }
    return found;
}

CatalogNestedItemIdentity nestedIdentity(std::string kind) {
    CatalogNestedItemIdentity identity;
    identity.adapter = CatalogInventoryAdapter::vscode;
    identity.kind = std::move(kind);
    identity.packageID = "publisher.extension";
    return identity;
}

Item nestedRow(std::string kind, Item::Source source = Item::Source::direct) {
    return makeTestItem([&](Item& item) {
        item.path = "catalog-item:vscode/publisher.extension";
        item.source = source;
        CatalogUpdatePolicy policy;
        policy.nestedItem = nestedIdentity(std::move(kind));
        item.catalogUpdatePolicy = policy;
    });
}

Item androidComponent(AndroidStudioComponentIdentity::Kind kind) {
    return makeTestItem([&](Item& item) {
        item.path = "android-component:platforms;android-35";
        CatalogUpdatePolicy policy;
        AndroidStudioComponentIdentity identity;
        identity.kind = kind;
        policy.androidStudioComponent = identity;
        item.catalogUpdatePolicy = policy;
    });
}

TEST(InventoryUpdateCategoryTest, EachKindOfRowFallsIntoOneCategory) {
    struct Case {
        const char* what;
        Item item;
        Category expected;
    };
    const Case cases[] = {
        {"application", makeTestItem(), Category::applications},
        {"formula", makeTestItem([](Item& i) {
             i.path = "homebrew-formula:wget";
             i.updateChannel = Item::UpdateChannel::homebrewFormula;
         }),
         Category::formulae},
        {"formula path on another channel",
         makeTestItem([](Item& i) { i.path = "homebrew-formula:wget"; }), Category::applications},
        {"cask without an application", makeTestItem([](Item& i) {
             i.path = "homebrew-cask:font-inter";
             i.updateChannel = Item::UpdateChannel::homebrewCask;
         }),
         Category::packages},
        {"cask of an application bundle",
         makeTestItem([](Item& i) { i.updateChannel = Item::UpdateChannel::homebrewCask; }),
         Category::applications},
        {"upper-case PKG download", makeTestItem([](Item& i) {
             i.updateDownloadURL = testURL("https://example.com/Setup.PKG");
         }),
         Category::packages},
        {"mpkg download", makeTestItem([](Item& i) {
             i.updateDownloadURL = testURL("https://example.com/Setup.mpkg?x=1");
         }),
         Category::packages},
        {"disk image download", makeTestItem([](Item& i) {
             i.updateDownloadURL = testURL("https://example.com/Setup.dmg");
         }),
         Category::applications},
        {"go tool", makeTestPackageRow(TestPackageKind::go), Category::packages},
        {"composer package", makeTestPackageRow(TestPackageKind::composer), Category::packages},
        {"cargo crate", makeTestPackageRow(TestPackageKind::cargo), Category::packages},
        {"npm package", makeTestPackageRow(TestPackageKind::npm), Category::packages},
        {"python package", makeTestPackageRow(TestPackageKind::python), Category::packages},
        {"package path prefix alone", makeTestItem([](Item& i) { i.path = "npm-global:/x"; }),
         Category::applications},
        {"macOS", makeTestItem([](Item& i) { i.source = Item::Source::system; }), Category::macOS},
        {"system channel",
         makeTestItem([](Item& i) { i.updateChannel = Item::UpdateChannel::system; }),
         Category::macOS},
        {"system installer package is macOS, not a package", makeTestItem([](Item& i) {
             i.source = Item::Source::system;
             i.updateDownloadURL = testURL("https://example.com/Update.pkg");
         }),
         Category::macOS},
        {"Adobe component", makeTestItem([](Item& i) {
             i.path = "adobe-component:PHSP";
             i.bundleIdentifier = "com.adobe.component.phsp";
         }),
         Category::components},
        {"Adobe Camera Raw is a plug-in", makeTestItem([](Item& i) {
             i.path = "adobe-component:ACR";
             i.bundleIdentifier = "com.adobe.component.acr";
         }),
         Category::plugins},
        {"Android SDK component", androidComponent(AndroidStudioComponentIdentity::Kind::sdk),
         Category::components},
        {"Android Studio plug-in", androidComponent(AndroidStudioComponentIdentity::Kind::plugin),
         Category::plugins},
        {"nested component", nestedRow("component"), Category::components},
        {"nested plug-in", nestedRow("plugin"), Category::plugins},
        {"system software component", makeTestItem([](Item& i) {
             i.source = Item::Source::system;
             i.bundleIdentifier = "com.apple.softwareupdate.component.SafariTP";
         }),
         Category::components},
        {"system nested plug-in is never macOS", nestedRow("plugin", Item::Source::system),
         Category::plugins},
        {"plug-in with a package download",
         [] {
             auto item = nestedRow("plugin");
             item.updateDownloadURL = testURL("https://example.com/Plugin.pkg");
             return item;
         }(),
         Category::plugins},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(categoriesOf(c.item), std::set<Category>{c.expected}) << c.what;
    }
}

TEST(InventoryUpdateCategoryTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(toRawValue(Category::components), "components");
    EXPECT_EQ(toRawValue(Category::macOS), "macOS");
    EXPECT_EQ(enumFromRawValue<Category>("formulae"), Category::formulae);
    EXPECT_EQ(enumFromRawValue<Category>("Formulae"), std::nullopt);
}

} // namespace
} // namespace veltrane
