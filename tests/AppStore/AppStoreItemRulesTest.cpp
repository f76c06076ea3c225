#include "Veltrane/AppStore/AppStoreItemRules.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using Source = AppInventoryItem::Source;
using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;

AppReleaseMetadata gaReleaseFrom(std::optional<AppReleaseEvidenceSource> evidenceSource) {
    AppReleaseMetadata release;
    release.evidenceSource = evidenceSource;
    release.version = "2.0";
    return release;
}

TEST(AppStoreItemRules, PresentedStatus) {
    const auto catalogOnly = gaReleaseFrom(AppReleaseEvidenceSource::appStoreCatalog);
    const auto account = gaReleaseFrom(AppReleaseEvidenceSource::appStoreInstalledUpdate);
    struct Case {
        std::string name;
        Source source;
        Channel channel;
        Status status;
        std::optional<AppReleaseMetadata> gaRelease;
        Status expected;
    };
    const std::vector<Case> cases = {
        // Rows outside the App Store show what they store, `appStoreManaged` included.
        {"direct", Source::direct, Channel::direct, Status::appStoreManaged, catalogOnly,
         Status::appStoreManaged},
        {"TestFlight on the store channel", Source::testFlight, Channel::appStore,
         Status::updateAvailable, catalogOnly, Status::updateAvailable},
        // App Store rows with evidence beyond the public catalog show their status.
        {"no GA release", Source::appStore, Channel::appStore, Status::updateAvailable,
         std::nullopt, Status::updateAvailable},
        {"managed, no GA release", Source::appStore, Channel::appStore, Status::appStoreManaged,
         std::nullopt, Status::current},
        {"account evidence", Source::appStore, Channel::appStore, Status::updateAvailable, account,
         Status::updateAvailable},
        {"unnamed evidence", Source::direct, Channel::appStore, Status::updateAvailable,
         gaReleaseFrom(std::nullopt), Status::updateAvailable},
        {"conflict", Source::appStore, Channel::appStore, Status::sourceConflict, catalogOnly,
         Status::sourceConflict},
        // The public catalog alone (and no newer listing known) does not show an update.
        {"catalog only", Source::appStore, Channel::appStore, Status::updateAvailable, catalogOnly,
         Status::current},
        {"catalog only, unknown", Source::appStore, Channel::direct, Status::unknown, catalogOnly,
         Status::current},
    };
    for (const Case& c : cases) {
        const AppInventoryItem item = makeTestItem([&](AppInventoryItem& row) {
            row.source = c.source;
            row.updateChannel = c.channel;
            row.updateStatus = c.status;
            row.gaRelease = c.gaRelease;
        });
        EXPECT_EQ(appStorePresentedStatus(item), c.expected) << c.name;
    }
}

TEST(AppStoreItemRules, NoNewerAppleListingIsKnownYet) {
    const AppInventoryItem storeItem = makeTestItem([](AppInventoryItem& row) {
        row.source = Source::appStore;
        row.updateChannel = Channel::appStore;
    });
    EXPECT_FALSE(hasNewerAppleListing(testing::makeTestItemOfferingUpdate()));
    EXPECT_FALSE(hasNewerAppleListing(storeItem));
}

std::string wrapperMetadata(std::string_view bundleIdentifier, std::string_view itemID) {
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>softwareVersionBundleId</key><string>{}</string>
<key>itemId</key>{}
</dict></plist>)",
                       bundleIdentifier, itemID);
}

TEST(AppStoreItemRules, WrappedAppStoreItemIDReadsTheFirstMatchingWrapper) {
    testing::Sandbox sandbox;
    const auto bundle = sandbox.makeDirectory("Game.app");
    EXPECT_EQ(wrappedAppStoreItemID(bundle, "com.example.game"), std::nullopt);

    // The first candidate names another bundle; the second one counts.
    sandbox.writeFile("Game.app/Wrapper/iTunesMetadata.plist",
                      wrapperMetadata("com.example.other", "<integer>123456</integer>"));
    sandbox.writeFile("Game.app/Contents/Wrapper/iTunesMetadata.plist",
                      wrapperMetadata("COM.Example.Game", "<string> 987654321 </string>"));
    EXPECT_EQ(wrappedAppStoreItemID(bundle, "com.example.game"), "987654321");

    struct Case {
        std::string_view itemID;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"<integer>123456789</integer>", "123456789"},
        {"<string>1234</string>", std::nullopt},                  // too short
        {"<string>123456789012345678901</string>", std::nullopt}, // too long
        {"<string>12a456</string>", std::nullopt},
        {"<true/>", std::nullopt},
    };
    for (const auto& c : cases) {
        sandbox.writeFile("Game.app/Wrapper/iTunesMetadata.plist",
                          wrapperMetadata("com.example.game", c.itemID));
        sandbox.writeFile("Game.app/Contents/Wrapper/iTunesMetadata.plist", "not a plist");
        EXPECT_EQ(wrappedAppStoreItemID(bundle, "com.example.game"), c.expected) << c.itemID;
    }
}

TEST(AppStoreItemRules, OnlyWrappedAppStoreRowsAreNotNativeMacApplications) {
    testing::Sandbox sandbox;
    sandbox.writeFile("Game.app/Wrapper/iTunesMetadata.plist",
                      wrapperMetadata("com.example.game", "<integer>123456789</integer>"));
    const auto row = [&](Source source, Channel channel) {
        return makeTestItem([&](AppInventoryItem& item) {
            item.path = (sandbox / "Game.app").string();
            item.bundleIdentifier = "com.example.game";
            item.source = source;
            item.updateChannel = channel;
        });
    };
    EXPECT_FALSE(isNativeMacApp(row(Source::appStore, Channel::appStore)));
    EXPECT_FALSE(isNativeMacApp(row(Source::direct, Channel::appStore)));
    EXPECT_TRUE(isNativeMacApp(row(Source::testFlight, Channel::appStore)));
    EXPECT_TRUE(isNativeMacApp(row(Source::direct, Channel::sparkle)));
    EXPECT_TRUE(isNativeMacApp(testing::makeTestItem([](AppInventoryItem& item) {
        item.source = Source::appStore;
        item.updateChannel = Channel::appStore;
    })));
}

} // namespace
} // namespace veltrane
