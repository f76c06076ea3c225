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

// The publisher's own copy on the versioned feed, in a bundle folder of the sandbox.
AppInventoryItem acornItem(const Sandbox& sandbox) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.path = sandbox.makeDirectory("Acorn.app").string();
        item.id = item.path;
        item.bundleIdentifier = "com.flyingmeat.Acorn8";
        item.updateChannel = AppInventoryItem::UpdateChannel::sparkle;
        item.teamIdentifier = std::string(acornTeamIdentifier);
        item.appcastURL = acornVersionedFeedURL();
        item.sparklePublicEDKey = std::string(pinnedKey);
    });
}

TEST(AcornFeedQualification, FeedURLsAreTheVersionedAndLatestFeedsOfOneHttpsHost) {
    const URL& versioned = acornVersionedFeedURL();
    const URL& latest = acornLatestFeedURL();
    EXPECT_EQ(versioned.scheme(), "https");
    EXPECT_EQ(latest.scheme(), "https");
    EXPECT_EQ(versioned.host(), latest.host());
    EXPECT_EQ(versioned.path(), "/download/acorn8update.xml");
    EXPECT_EQ(latest.path(), "/download/latest/acorn8update.xml");
    EXPECT_EQ(&versioned, &acornVersionedFeedURL()); // built once and shared
}

TEST(AcornFeedQualification, PinnedKeyIgnoresWhiteSpaceAnywhere) {
    EXPECT_TRUE(isPinnedAcornSparkleKey(std::string(pinnedKey)));
    EXPECT_TRUE(isPinnedAcornSparkleKey("  AWK71IFUIeqG/JOHrbHx32Hp4\n zZYL2niKlMJx\tki2YnE=\r\n"));
    EXPECT_TRUE(isPinnedAcornSparkleKey("AWK71IFUIeqG/JOHrbHx32Hp4\u00A0zZYL2niKlMJxki2YnE="));
    EXPECT_FALSE(isPinnedAcornSparkleKey(std::nullopt));
    EXPECT_FALSE(isPinnedAcornSparkleKey(""));
    EXPECT_FALSE(isPinnedAcornSparkleKey("BWK71IFUIeqG/JOHrbHx32Hp4zZYL2niKlMJxki2YnE="));
    // The digest is compared exactly: the key text itself is case-sensitive.
    EXPECT_FALSE(isPinnedAcornSparkleKey("awk71ifuieqg/johrbhx32hp4zzyl2niklmjxki2yne="));
}

TEST(AcornFeedQualification, OnlyThePublishersOwnDirectCopyOnTheVersionedFeedQualifies) {
    Sandbox sandbox;
    ASSERT_TRUE(acornItem(sandbox).qualifiesForAcornLatestFeed());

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
        {"latest feed as appcast", [](Item& i) { i.appcastURL = acornLatestFeedURL(); }, false},
        {"other feed",
         [](Item& i) { i.appcastURL = testURL("https://example.com/acorn8update.xml"); }, false},
        {"no appcast", [](Item& i) { i.appcastURL.reset(); }, false},
        {"other application", [](Item& i) { i.bundleIdentifier = "com.flyingmeat.Acorn7"; }, false},
        {"team in other letter case",
         [](Item& i) { i.teamIdentifier = text::lowercased(acornTeamIdentifier); }, false},
        {"no team", [](Item& i) { i.teamIdentifier.reset(); }, false},
        {"no Sparkle key", [](Item& i) { i.sparklePublicEDKey.reset(); }, false},
        {"other Sparkle key",
         [](Item& i) { i.sparklePublicEDKey = "BWK71IFUIeqG/JOHrbHx32Hp4zZYL2niKlMJxki2YnE="; },
         false},
    };
    for (const auto& testCase : cases) {
        auto item = acornItem(sandbox);
        testCase.adjust(item);
        EXPECT_EQ(item.qualifiesForAcornLatestFeed(), testCase.qualifies) << testCase.name;
    }
}

TEST(AcornFeedQualification, AnAppStoreReceiptInTheBundleDisqualifies) {
    Sandbox sandbox;
    const auto item = acornItem(sandbox);
    sandbox.writeFile("Acorn.app/Contents/_MASReceipt/receipt", "receipt");
    EXPECT_FALSE(item.qualifiesForAcornLatestFeed());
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
