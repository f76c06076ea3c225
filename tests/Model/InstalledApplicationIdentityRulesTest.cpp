#include "Veltrane/Model/InstalledApplicationIdentityRules.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/UpdateEvidence.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using testing::makeTestItem;
using testing::testURL;

constexpr std::string_view consul = "de.kuatsu.consul";
constexpr std::string_view cleanShot = "pl.maketheweb.cleanshotx";
constexpr std::string_view consulFeed = "https://app-updates.kuatsu.de/api/appcast";
constexpr std::string_view cleanShotFeed = "https://updates.maketheweb.pl/v3/appcast.xml";

TEST(InstalledApplicationIdentityRules, PublisherFeeds) {
    struct Case {
        std::string bundleIdentifier;
        std::optional<std::string> feed;
        bool expected;
    };
    const std::vector<Case> cases = {
        {std::string(consul), std::string(consulFeed), true},
        {" DE.Kuatsu.Consul\n", std::string(consulFeed), true},
        {std::string(consul), "HTTPS://APP-UPDATES.KUATSU.DE/api/appcast", true},
        {std::string(consul), "http://app-updates.kuatsu.de/api/appcast", false},
        {std::string(consul), "https://app-updates.kuatsu.de/api/appcast/", false},
        {std::string(consul), "https://app-updates.kuatsu.de/API/appcast", false},
        {std::string(consul), "https://kuatsu.de/api/appcast", false},
        {std::string(consul), std::nullopt, false},
        {"com.example.app", std::string(consulFeed), false},
    };
    for (const auto& c : cases) {
        const auto url = c.feed ? std::optional(testURL(*c.feed)) : std::nullopt;
        EXPECT_EQ(matchesConsulUpdateFeed(c.bundleIdentifier, url), c.expected)
            << "'" << c.bundleIdentifier << "' " << c.feed.value_or("-");
    }
    EXPECT_TRUE(matchesCleanShotUpdateFeed(cleanShot, testURL(cleanShotFeed)));
    EXPECT_FALSE(matchesCleanShotUpdateFeed(consul, testURL(cleanShotFeed)));
    EXPECT_FALSE(matchesConsulUpdateFeed(cleanShot, testURL(cleanShotFeed)));
}

TEST(InstalledApplicationIdentityRules, SkipsAppcastChecks) {
    EXPECT_FALSE(makeTestItem().skipsAppcastChecks());
    EXPECT_TRUE(
        makeTestItem([](Item& item) { item.suppressesAppcastChecks = true; }).skipsAppcastChecks());
    EXPECT_TRUE(makeTestItem([](Item& item) {
                    item.bundleIdentifier = "com.zantiva-technologies.Veltrane.Staging.UI";
                }).skipsAppcastChecks());
    EXPECT_TRUE(makeTestItem([](Item& item) {
                    item.bundleIdentifier = std::string(cleanShot);
                    item.appcastURL = testURL(cleanShotFeed);
                }).skipsAppcastChecks());
    EXPECT_FALSE(makeTestItem([](Item& item) {
                     item.bundleIdentifier = std::string(cleanShot);
                     item.appcastURL = testURL("https://example.com/appcast.xml");
                 }).skipsAppcastChecks());
}

TEST(InstalledApplicationIdentityRules, UpdateCheckErrorText) {
    const std::string authentication =
        "The publisher's update service requires authentication (HTTP 401). Sign in again.";
    const auto cleanShotItem = [&](std::string_view feed, std::string error) {
        return makeTestItem([&](Item& item) {
            item.bundleIdentifier = std::string(cleanShot);
            item.appcastURL = testURL(feed);
            item.updateCheckError = std::move(error);
        });
    };
    EXPECT_EQ(cleanShotItem(cleanShotFeed, authentication).updateCheckErrorText(), std::nullopt);
    EXPECT_EQ(
        cleanShotItem("https://example.com/appcast.xml", authentication).updateCheckErrorText(),
        authentication);
    // Only the stale appcast errors go; others of an unchecked feed are still shown.
    EXPECT_EQ(
        cleanShotItem(cleanShotFeed, "Sparkle appcast metadata is missing.").updateCheckErrorText(),
        std::nullopt);
    EXPECT_EQ(cleanShotItem(cleanShotFeed, "The download failed.").updateCheckErrorText(),
              "The download failed.");
    EXPECT_EQ(makeTestItem().updateCheckErrorText(), std::nullopt);
    EXPECT_EQ(makeTestItem([](Item& item) {
                  item.suppressesAppcastChecks = true;
                  item.updateCheckError = "Sparkle appcast metadata is missing.";
              }).updateCheckErrorText(),
              std::nullopt);
}

TEST(InstalledApplicationIdentityRules, NormalizedURLString) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"  HTTPS://Example.COM/Feed/AppCast.XML?Q=A#F  ",
         "https://example.com/Feed/AppCast.XML?Q=A#F"},
        {"HTTPS://User:PW@Example.COM:8443/A", "https://User:PW@example.com:8443/A"},
        {"https://[FE80::1]/A", "https://[fe80::1]/A"},
        {"HTTPS://ex%41mple.com/A", "https://ex%41mple.com/A"},
        {"/Relative/Path", "/Relative/Path"},
        {"not a url", "not a url"},
        {" \n", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalizedURLString(input), expected) << input.value_or("(none)");
    }
}

TEST(InstalledApplicationIdentityRules, InstalledIdentityOfAnItem) {
    const auto appStore = makeTestItem([](Item& item) {
        item.bundleIdentifier = "  Com.Example.App ";
        item.source = Item::Source::appStore;
        item.teamIdentifier = " ABCDE12345 ";
        item.appcastURL = testURL("HTTPS://Example.com/Appcast.xml");
    });
    EXPECT_EQ(makeInstalledApplicationIdentity(appStore),
              (InstalledApplicationIdentity{.bundleIdentifier = "com.example.app",
                                            .source = "app store",
                                            .teamIdentifier = "abcde12345",
                                            .appcastURL = "https://example.com/Appcast.xml"}));

    const auto bare = makeTestItem([](Item& item) {
        item.bundleIdentifier = " ";
        item.source = Item::Source::system;
        item.teamIdentifier = " ";
    });
    EXPECT_EQ(makeInstalledApplicationIdentity(bare),
              (InstalledApplicationIdentity{.bundleIdentifier = "", .source = "macos"}));

    // The one-argument forms carry the identity built from the item.
    EXPECT_EQ(InstalledArtifact::fromItem(appStore),
              InstalledArtifact::fromItem(appStore, makeInstalledApplicationIdentity(appStore)));
    EXPECT_EQ(UpdateEvidence::fromExistingItem(appStore).installedArtifact->applicationIdentity,
              makeInstalledApplicationIdentity(appStore));
}

TEST(InstalledApplicationIdentityRules, VSCodeFamilyDisplayName) {
    EXPECT_EQ(vsCodeFamilyDisplayName("Code", "com.microsoft.VSCode"), "Visual Studio Code");
    EXPECT_EQ(vsCodeFamilyDisplayName("Code - Insiders", "com.microsoft.VSCodeInsiders"),
              "Visual Studio Code - Insiders");
    EXPECT_EQ(vsCodeFamilyDisplayName("Code - Insiders", "com.microsoft.VSCode"),
              "Code - Insiders");
    EXPECT_EQ(vsCodeFamilyDisplayName("Visual Studio Code", "com.microsoft.VSCode"),
              "Visual Studio Code");
    EXPECT_EQ(vsCodeFamilyDisplayName("Code", "com.example.code"), "Code");
}

} // namespace
} // namespace veltrane
