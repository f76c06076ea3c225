#include "Veltrane/Model/AcornFeedQualification.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppcastRepair.h"
#include "Veltrane/Support/Text.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::Sandbox;
using testing::testURL;

// A key whose digest is the configured pin.
constexpr std::string_view pinnedKey = "AWK71IFUIeqG/JOHrbHx32Hp4zZYL2niKlMJxki2YnE=";

// The configuration as a build supplies it (test values: the digest is of `pinnedKey`).
const AcornFeedConfiguration configuration{
    .host = "feeds.example.com",
    .teamIdentifier = "ABCDE12345",
    .pinnedSparkleKeyDigest = "a6ef191217bdaf5ac6239e543a1f79034c43f7c776ab54aed20815eec874c7ce",
};

// The publisher's own copy on the versioned feed, in a bundle folder of the sandbox.
AppInventoryItem acornItem(const Sandbox& sandbox) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.path = sandbox.makeDirectory("Acorn.app").string();
        item.id = item.path;
        item.bundleIdentifier = "com.flyingmeat.Acorn8";
        item.updateChannel = AppInventoryItem::UpdateChannel::sparkle;
        item.teamIdentifier = configuration.teamIdentifier;
        item.appcastURL = acornVersionedFeedURL(configuration);
        item.sparklePublicEDKey = std::string(pinnedKey);
    });
}

TEST(AcornFeedQualification, FeedURLsAreTheVersionedAndLatestFeedsOfOneHttpsHost) {
    const auto versioned = acornVersionedFeedURL(configuration);
    const auto latest = acornLatestFeedURL(configuration);
    ASSERT_TRUE(versioned && latest);
    EXPECT_EQ(versioned->absoluteString(), "https://feeds.example.com/download/acorn8update.xml");
    EXPECT_EQ(latest->absoluteString(),
              "https://feeds.example.com/download/latest/acorn8update.xml");
    EXPECT_FALSE(acornVersionedFeedURL(AcornFeedConfiguration{}));
}

TEST(AcornFeedQualification, WithoutTheBuildsConfigurationNoCopyQualifies) {
    Sandbox sandbox;
    EXPECT_FALSE(configuredAcornFeed());
    EXPECT_FALSE(acornItem(sandbox).qualifiesForAcornLatestFeed());
    EXPECT_FALSE(qualifiesForAcornLatestFeed(acornItem(sandbox), AcornFeedConfiguration{}));
}

TEST(AcornFeedQualification, PinnedKeyIgnoresWhiteSpaceAnywhere) {
    const std::string_view digest = configuration.pinnedSparkleKeyDigest;
    EXPECT_TRUE(isPinnedAcornSparkleKey(std::string(pinnedKey), digest));
    EXPECT_TRUE(
        isPinnedAcornSparkleKey("  AWK71IFUIeqG/JOHrbHx32Hp4\n zZYL2niKlMJx\tki2YnE=\r\n", digest));
    EXPECT_TRUE(
        isPinnedAcornSparkleKey("AWK71IFUIeqG/JOHrbHx32Hp4\u00A0zZYL2niKlMJxki2YnE=", digest));
    EXPECT_FALSE(isPinnedAcornSparkleKey(std::nullopt, digest));
    EXPECT_FALSE(isPinnedAcornSparkleKey("", digest));
    EXPECT_FALSE(isPinnedAcornSparkleKey("BWK71IFUIeqG/JOHrbHx32Hp4zZYL2niKlMJxki2YnE=", digest));
    // The digest is compared exactly: the key text itself is case-sensitive.
    EXPECT_FALSE(isPinnedAcornSparkleKey("awk71ifuieqg/johrbhx32hp4zzyl2niklmjxki2yne=", digest));
    EXPECT_FALSE(isPinnedAcornSparkleKey(std::string(pinnedKey), ""));
}

TEST(AcornFeedQualification, OnlyThePublishersOwnDirectCopyOnTheVersionedFeedQualifies) {
    Sandbox sandbox;
    ASSERT_TRUE(qualifiesForAcornLatestFeed(acornItem(sandbox), configuration));

    using Item = AppInventoryItem;
    const struct {
        const char* name;
        std::function<void(Item&)> adjust;
        bool qualifies;
    } cases[] = {
        {"identifier in capitals", [](Item& i) { i.bundleIdentifier = "COM.FLYINGMEAT.ACORN8"; },
         true},
        {"key wrapped over lines",
         [](Item& i) { i.sparklePublicEDKey = "AWK71IFUIeqG/JOHrbHx\n32Hp4zZYL2niKlMJxki2YnE=\n"; },
         true},
        {"signature managed", [](Item& i) { i.signingStatus = Item::SigningStatus::managed; },
         false},
        {"signature unknown", [](Item& i) { i.signingStatus = Item::SigningStatus::unknown; },
         false},
        {"from the App Store", [](Item& i) { i.source = Item::Source::appStore; }, false},
        {"updated through the App Store",
         [](Item& i) { i.updateChannel = Item::UpdateChannel::appStore; }, false},
        {"system source", [](Item& i) { i.source = Item::Source::system; }, false},
        {"latest feed as appcast",
         [](Item& i) { i.appcastURL = acornLatestFeedURL(configuration); }, false},
        {"other feed",
         [](Item& i) { i.appcastURL = testURL("https://example.com/acorn8update.xml"); }, false},
        {"no appcast", [](Item& i) { i.appcastURL.reset(); }, false},
        {"other application", [](Item& i) { i.bundleIdentifier = "com.flyingmeat.Acorn7"; }, false},
        {"team in other letter case",
         [](Item& i) { i.teamIdentifier = text::lowercased(configuration.teamIdentifier); }, false},
        {"no team", [](Item& i) { i.teamIdentifier.reset(); }, false},
        {"no Sparkle key", [](Item& i) { i.sparklePublicEDKey.reset(); }, false},
        {"other Sparkle key",
         [](Item& i) { i.sparklePublicEDKey = "BWK71IFUIeqG/JOHrbHx32Hp4zZYL2niKlMJxki2YnE="; },
         false},
    };
    for (const auto& testCase : cases) {
        auto item = acornItem(sandbox);
        testCase.adjust(item);
        EXPECT_EQ(qualifiesForAcornLatestFeed(item, configuration), testCase.qualifies)
            << testCase.name;
    }
}

TEST(AcornFeedQualification, AnAppStoreReceiptInTheBundleDisqualifies) {
    Sandbox sandbox;
    const auto item = acornItem(sandbox);
    ASSERT_TRUE(qualifiesForAcornLatestFeed(item, configuration));
    sandbox.writeFile("Acorn.app/Contents/_MASReceipt/receipt", "receipt");
    EXPECT_FALSE(qualifiesForAcornLatestFeed(item, configuration));
}

std::string repaired(std::string_view feed) {
    return stringFromData(repairAppcastData(dataFromString(feed)));
}

TEST(AppcastRepair, RemovesTheUnexpandedMinimumSystemElementAndZeroLengths) {
    const struct {
        std::string_view feed;
        std::string_view expected;
    } cases[] = {
        {R"(<enclosure url="https://x/a.zip" length="0" type="application/zip"/>)",
         R"(<enclosure url="https://x/a.zip"  type="application/zip"/>)"},
        {R"(<enclosure length="0123" url="https://x/a.zip"/>)",
         R"(<enclosure length="0123" url="https://x/a.zip"/>)"},
        {"<item><sparkle:minimumSystemVersion>$(MACOSX_DEPLOYMENT_TARGET)"
         "</sparkle:minimumSystemVersion><title>1</title></item>",
         "<item><title>1</title></item>"},
        {"<sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>",
         "<sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>"},
        {"<a length=\"0\"/><sparkle:minimumSystemVersion>$(MACOSX_DEPLOYMENT_TARGET)"
         "</sparkle:minimumSystemVersion><b length=\"0\"/>",
         "<a /><b />"},
        {"", ""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(repaired(testCase.feed), testCase.expected) << testCase.feed;
    }
}

TEST(AppcastRepair, BytesThatAreNotUTF8ComeBackUnchanged) {
    Data bytes = dataFromString(R"(<enclosure length="0"/>)");
    bytes.push_back(0xFF);
    EXPECT_EQ(repairAppcastData(bytes), bytes);
}

} // namespace
} // namespace veltrane
