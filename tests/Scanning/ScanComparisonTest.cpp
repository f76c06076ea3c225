#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/ScanComparison.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::testURL;

struct ItemChange {
    const char* label;
    std::function<void(AppInventoryItem&)> change;
    bool staysSame;
};

TEST(ScanComparisonTest, InstalledIdentityComparesTheCopyAndNotItsState) {
    const AppInventoryItem base = makeTestItem([](AppInventoryItem& item) {
        item.lastModified = Date(std::chrono::seconds(1'700'000'000));
        item.appcastURL = testURL("https://example.com/appcast.xml");
    });
    const std::vector<ItemChange> changes = {
        {"running", [](AppInventoryItem& i) { i.isRunning = true; }, true},
        {"file size", [](AppInventoryItem& i) { i.fileSize = 12345; }, true},
        {"latest version", [](AppInventoryItem& i) { i.latestVersion = "9.0"; }, true},
        {"name", [](AppInventoryItem& i) { i.name = "Renamed"; }, true},
        {"id", [](AppInventoryItem& i) { i.id = "other"; }, false},
        {"path", [](AppInventoryItem& i) { i.path = "/Applications/Other.app"; }, false},
        {"bundle identifier", [](AppInventoryItem& i) { i.bundleIdentifier = "com.example.APP"; },
         false},
        {"version", [](AppInventoryItem& i) { i.version = "1.0 "; }, false},
        {"build", [](AppInventoryItem& i) { i.build = "101"; }, false},
        {"last modified",
         [](AppInventoryItem& i) { i.lastModified = Date(std::chrono::seconds(1'700'000'001)); },
         false},
        {"last modified cleared", [](AppInventoryItem& i) { i.lastModified.reset(); }, false},
        {"source", [](AppInventoryItem& i) { i.source = AppInventoryItem::Source::homebrew; },
         false},
        {"signing",
         [](AppInventoryItem& i) { i.signingStatus = AppInventoryItem::SigningStatus::invalid; },
         false},
        {"team cleared", [](AppInventoryItem& i) { i.teamIdentifier.reset(); }, false},
        {"architectures reordered",
         [](AppInventoryItem& i) { std::reverse(i.architectures.begin(), i.architectures.end()); },
         false},
        {"architecture dropped", [](AppInventoryItem& i) { i.architectures.pop_back(); }, false},
        {"appcast", [](AppInventoryItem& i) { i.appcastURL = testURL("https://example.com/b"); },
         false},
    };
    EXPECT_TRUE(hasSameInstalledIdentity(base, base));
    for (const auto& c : changes) {
        AppInventoryItem changed = base;
        c.change(changed);
        EXPECT_EQ(hasSameInstalledIdentity(base, changed), c.staysSame) << c.label;
        EXPECT_EQ(hasSameInstalledIdentity(changed, base), c.staysSame) << c.label;
    }
}

TEST(ScanComparisonTest, UpdateOfferComparesEveryOfferField) {
    const AppInventoryItem base = makeTestItemOfferingUpdate("2.0");
    CatalogUpdatePolicy policy;
    policy.management = CatalogUpdatePolicy::Management::metadataOnly;
    const std::vector<ItemChange> changes = {
        {"installed version", [](AppInventoryItem& i) { i.version = "1.5"; }, true},
        {"running", [](AppInventoryItem& i) { i.isRunning = true; }, true},
        {"channel",
         [](AppInventoryItem& i) { i.updateChannel = AppInventoryItem::UpdateChannel::sparkle; },
         false},
        {"status",
         [](AppInventoryItem& i) { i.updateStatus = AppInventoryItem::UpdateStatus::downloaded; },
         false},
        {"latest version", [](AppInventoryItem& i) { i.latestVersion = "2.1"; }, false},
        {"latest build", [](AppInventoryItem& i) { i.latestBuild = "200"; }, false},
        {"download (fingerprint)",
         [](AppInventoryItem& i) { i.updateDownloadURL = testURL("https://example.com/x.zip"); },
         false},
        {"digest (fingerprint)", [](AppInventoryItem& i) { i.expectedUpdateSHA256.reset(); },
         false},
        {"archive signature (fingerprint)",
         [](AppInventoryItem& i) { i.sparkleArchiveSignature = "c2lnbmF0dXJl"; }, false},
        {"check error", [](AppInventoryItem& i) { i.updateCheckError = "offline"; }, false},
        {"App Store issue",
         [](AppInventoryItem& i) {
             i.appStoreVerificationIssue = AppStoreVerificationIssue::checkerFailed;
         },
         false},
        {"cask token", [](AppInventoryItem& i) { i.homebrewCaskToken = "example"; }, false},
        {"cask version", [](AppInventoryItem& i) { i.homebrewCaskVersion = "2.0"; }, false},
        {"cask confirmation",
         [](AppInventoryItem& i) { i.confirmsHomebrewCaskInstallation = true; }, false},
        {"policy on one side", [&](AppInventoryItem& i) { i.catalogUpdatePolicy = policy; }, false},
    };
    EXPECT_TRUE(hasSameUpdateOffer(base, base));
    for (const auto& c : changes) {
        AppInventoryItem changed = base;
        c.change(changed);
        EXPECT_EQ(hasSameUpdateOffer(base, changed), c.staysSame) << c.label;
        EXPECT_EQ(hasSameUpdateOffer(changed, base), c.staysSame) << c.label;
    }

    AppInventoryItem withPolicy = base;
    withPolicy.catalogUpdatePolicy = policy;
    EXPECT_TRUE(hasSameUpdateOffer(withPolicy, withPolicy));
    AppInventoryItem otherPolicy = withPolicy;
    otherPolicy.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::standard;
    EXPECT_FALSE(hasSameUpdateOffer(withPolicy, otherPolicy));
}

TEST(ScanComparisonTest, PrecedesByNameIgnoresCaseAndGivesFalseForEqualNames) {
    auto named = [](const char* name) {
        return makeTestItem([name](AppInventoryItem& item) { item.name = name; });
    };
    EXPECT_TRUE(precedesByName(named("apple"), named("Banana")));
    EXPECT_FALSE(precedesByName(named("Banana"), named("apple")));
    EXPECT_FALSE(precedesByName(named("Zoom"), named("zoom")));
    EXPECT_FALSE(precedesByName(named("zoom"), named("Zoom")));
    EXPECT_TRUE(precedesByName(named("resume"), named("Résumé")));

    std::vector<AppInventoryItem> items = {named("xcode"), named("Arc"), named("Éclair"),
                                           named("bear")};
    std::stable_sort(items.begin(), items.end(), precedesByName);
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Arc", "bear", "Éclair", "xcode"}));
}

TEST(ScanComparisonTest, ReleaseVersionIdentityFromTag) {
    struct Case {
        std::optional<std::string> tag;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {"v1.2.3", "1.2.3"},
        {"V2.0", "2.0"},
        {"  v3.1 \n", "3.1"},
        {"v", "v"},
        {"version-1", "version-1"},
        {"vNext", "vNext"},
        {"1.2.3", "1.2.3"},
        {"release-5", "release-5"},
        {"vv1", "vv1"},
        {"v\u0663", "\u0663"}, // a non-ASCII digit is a number too
    };
    for (const auto& c : cases) {
        const auto tag =
            c.tag ? std::optional<std::string_view>(*c.tag) : std::optional<std::string_view>();
        EXPECT_EQ(ReviewedGitHubReleaseAsset::releaseVersionIdentityFromTag(tag), c.expected)
            << c.tag.value_or("<absent>");
    }
}

TEST(ScanComparisonTest, ReleaseAssetOfTaggedAndLatestDownloads) {
    const auto tagged = ReviewedGitHubReleaseAsset::fromURL(
        testURL("HTTPS://GitHub.com/OwnerName/Repo-Name/Releases/Download/v1.4.0/App-1.4.0.DMG"));
    ASSERT_TRUE(tagged);
    EXPECT_EQ(*tagged, (ReviewedGitHubReleaseAsset{"ownername/repo-name", "App-1.4.0.DMG", false,
                                                   std::string("1.4.0")}));

    const auto latest = ReviewedGitHubReleaseAsset::fromURL(
        testURL("https://github.com/owner/repo/releases/LATEST/download/App.zip"));
    ASSERT_TRUE(latest);
    EXPECT_EQ(*latest, (ReviewedGitHubReleaseAsset{"owner/repo", "App.zip", true, std::nullopt}));

    // Doubled slashes leave empty pieces, which do not count.
    const auto doubled = ReviewedGitHubReleaseAsset::fromURL(
        testURL("https://github.com//owner/repo/releases/download/2.0//App.zip"));
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->releaseVersionIdentity, "2.0");
}

TEST(ScanComparisonTest, ReleaseAssetRejectsOtherURLs) {
    const std::vector<const char*> rejected = {
        "http://github.com/owner/repo/releases/download/v1/App.zip",
        "https://api.github.com/owner/repo/releases/download/v1/App.zip",
        "https://objects.githubusercontent.com/owner/repo/releases/download/v1/App.zip",
        "https://github.com.evil.example/owner/repo/releases/download/v1/App.zip",
        "https://user@github.com/owner/repo/releases/download/v1/App.zip",
        "https://user:secret@github.com/owner/repo/releases/download/v1/App.zip",
        "https://github.com:443/owner/repo/releases/download/v1/App.zip",
        "https://github.com/owner/repo/releases/download/v1/App.zip?raw=1",
        "https://github.com/owner/repo/releases/download/v1/App.zip?",
        "https://github.com/owner/repo/releases/download/v1/App.zip#top",
        "https://github.com/owner/repo/releases/download/App.zip",
        "https://github.com/owner/repo/releases/download/v1/extra/App.zip",
        "https://github.com/owner/repo/tags/download/v1/App.zip",
        "https://github.com/owner/repo/releases/tag/v1/App.zip",
        "https://github.com/owner/repo/releases/latest/App.zip/more",
        "https://github.com/owner/repo/releases/download/%20/App.zip",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(ReviewedGitHubReleaseAsset::fromURL(testURL(text))) << text;
    }
}

TEST(ScanComparisonTest, VendorHelperBundlesNeedTheirIdentifierAndTheirPlace) {
    struct Case {
        const char* identifier;
        const char* path;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"com.adobe.accmac", "/Library/Application Support/Adobe/Adobe Sync/CoreSync/Core Sync.app",
         true},
        {"COM.ADOBE.ACCMAC", "/library/application support/adobe/adobe sync/coresync/core sync.app",
         true},
        {"com.adobe.accmac", "/Applications/Core Sync.app", false},
        {"com.adobe.acrobat.pro", "/Applications/Adobe Creative Cloud/Acrobat.app", false},
        {"com.adobe.ccd.helper", "/Applications/Adobe Creative Cloud/Helper.app", true},
        {"com.adobe.ccd.helper", "/Applications/Utilities/Helper.app", false},
        {"com.adobe.aftereffectsrenderenginebeta",
         "/Applications/Adobe After Effects 2025/Render Engine.app", true},
        // The blank after the product name is part of the folder rule.
        {"com.adobe.aftereffectsrenderenginebeta",
         "/Applications/Adobe After EffectsX/Render Engine.app", false},
        {"com.adobe.ccxprocess",
         "/Library/Application Support/Adobe/Adobe Creative Cloud Experience/CCXProcess/"
         "CCXProcess.app",
         true},
        {"com.apple.scripteditor.id.web-gallery",
         "/Applications/Adobe Illustrator 2025/Scripting.localized/Sample Scripts.localized/"
         "Web Gallery.app",
         true},
        {"com.apple.scripteditor.id.web-gallery",
         "/Applications/Adobe Illustrator 2025/Web Gallery.app", false},
        {"net.maxon.commandline", "/Applications/Maxon Cinema 4D 2025/Commandline.app", true},
        {"net.maxon.commandline", "/Applications/Commandline.app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVendorHelperBundle(c.identifier, URL::fileURL(c.path, true)), c.expected)
            << c.identifier << " " << c.path;
    }
}

} // namespace
} // namespace veltrane
