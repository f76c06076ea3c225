#include <map>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/CatalogUpdatePolicyRules.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using testing::makeTestItem;
using testing::testURL;

constexpr std::string_view feed = "https://updates.example.com/appcast.xml";

CatalogSparkleStableChannelPolicy makePolicy() {
    return CatalogSparkleStableChannelPolicy{
        .bundleIdentifier = "com.example.app",
        .teamIdentifier = "ABCDE12345",
        .publicEDKey = "edkey==",
        .feedURL = testURL(feed),
        .minimumInstalledVersion = "1.0",
        .preferenceKey = "ReleaseTrack",
        .minimumPreferenceValue = 2,
        .channels = {"insider"},
    };
}

// The policy's application, installed from the publisher, at version 1.2.
Item matchingItem() {
    return makeTestItem([](Item& item) {
        item.version = "1.2";
        item.sparklePublicEDKey = "edkey==";
        item.appcastURL = testURL(feed);
        item.updateChannel = Item::UpdateChannel::sparkle;
    });
}

// Reads from a fixed table and records whom it was asked about.
struct FakeReader {
    explicit FakeReader(std::map<std::pair<std::string, std::string>, std::int64_t> stored = {})
        : values(std::move(stored)) {}

    std::map<std::pair<std::string, std::string>, std::int64_t> values;
    std::vector<std::pair<std::string, std::string>> asked;

    IntegerApplicationPreferenceReader reader() {
        return [this](std::string_view app, std::string_view key) -> std::optional<std::int64_t> {
            asked.emplace_back(app, key);
            const auto found = values.find({std::string(app), std::string(key)});
            if (found == values.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
};

TEST(SparkleStableChannelPolicyTest, ProvenApplicationWithTheSettingReachedGetsTheChannels) {
    FakeReader preferences{{{{"com.example.app", "ReleaseTrack"}, 2}}};
    EXPECT_EQ(stableChannels(makePolicy(), matchingItem(), preferences.reader()),
              std::set<std::string>{"insider"});
    ASSERT_EQ(preferences.asked.size(), 1U);
    EXPECT_EQ(preferences.asked.front(),
              std::make_pair(std::string("com.example.app"), std::string("ReleaseTrack")));

    // Through the environment, and a Homebrew-installed copy qualifies as well.
    InventoryRuleEnvironment environment;
    environment.otherApplicationIntegerPreference = preferences.reader();
    auto homebrew = matchingItem();
    homebrew.source = Item::Source::homebrew;
    EXPECT_EQ(stableChannels(makePolicy(), homebrew, environment).size(), 1U);
}

TEST(SparkleStableChannelPolicyTest, EveryFailedConditionGivesTheEmptySet) {
    struct Case {
        const char* what;
        std::function<void(Item&, CatalogSparkleStableChannelPolicy&)> adjust;
    };
    using Policy = CatalogSparkleStableChannelPolicy;
    const Case cases[] = {
        {"bundle identifier differs in case",
         [](Item& i, Policy&) { i.bundleIdentifier = "com.Example.app"; }},
        {"no team", [](Item& i, Policy&) { i.teamIdentifier.reset(); }},
        {"other team", [](Item& i, Policy&) { i.teamIdentifier = "ZZZZZ99999"; }},
        {"managed signature",
         [](Item& i, Policy&) { i.signingStatus = Item::SigningStatus::managed; }},
        {"App Store copy", [](Item& i, Policy&) { i.source = Item::Source::appStore; }},
        {"no EdDSA key", [](Item& i, Policy&) { i.sparklePublicEDKey.reset(); }},
        {"other EdDSA key", [](Item& i, Policy&) { i.sparklePublicEDKey = "other=="; }},
        {"empty keys on both sides",
         [](Item& i, Policy& p) {
             i.sparklePublicEDKey = "";
             p.publicEDKey = "";
         }},
        {"insecure feed",
         [](Item& i, Policy& p) {
             p.feedURL = testURL("http://updates.example.com/appcast.xml");
             i.appcastURL = p.feedURL;
         }},
        {"feed with a query",
         [](Item& i, Policy& p) {
             p.feedURL = testURL("https://updates.example.com/appcast.xml?beta=1");
             i.appcastURL = p.feedURL;
         }},
        {"feed with user information",
         [](Item& i, Policy& p) {
             p.feedURL = testURL("https://me@updates.example.com/appcast.xml");
             i.appcastURL = p.feedURL;
         }},
        {"feed with a fragment",
         [](Item& i, Policy& p) {
             p.feedURL = testURL("https://updates.example.com/appcast.xml#x");
             i.appcastURL = p.feedURL;
         }},
        {"no appcast", [](Item& i, Policy&) { i.appcastURL.reset(); }},
        {"other appcast",
         [](Item& i, Policy&) { i.appcastURL = testURL("https://updates.example.com/beta.xml"); }},
        {"empty minimum version", [](Item&, Policy& p) { p.minimumInstalledVersion = ""; }},
        {"version begins with a letter", [](Item& i, Policy&) { i.version = "v1.2"; }},
        {"empty version", [](Item& i, Policy&) { i.version = ""; }},
        {"installed older than the minimum", [](Item& i, Policy&) { i.version = "0.9"; }},
        {"empty preference key", [](Item&, Policy& p) { p.preferenceKey = ""; }},
        {"minimum preference value 0", [](Item&, Policy& p) { p.minimumPreferenceValue = 0; }},
        {"setting below the minimum", [](Item&, Policy& p) { p.minimumPreferenceValue = 3; }},
        {"setting under another key", [](Item&, Policy& p) { p.preferenceKey = "Other"; }},
    };
    for (const auto& c : cases) {
        auto item = matchingItem();
        auto policy = makePolicy();
        c.adjust(item, policy);
        FakeReader preferences{{{{"com.example.app", "ReleaseTrack"}, 2}}};
        EXPECT_TRUE(stableChannels(policy, item, preferences.reader()).empty()) << c.what;
    }
}

TEST(SparkleStableChannelPolicyTest, VersionEqualToTheMinimumAndNonLatinDigitsPass) {
    FakeReader preferences{{{{"com.example.app", "ReleaseTrack"}, 5}}};
    auto item = matchingItem();
    item.version = "1.0";
    EXPECT_FALSE(stableChannels(makePolicy(), item, preferences.reader()).empty());
    // A first character that is a number in another script still counts as numeric.
    item.version = "\u0661";
    auto policy = makePolicy();
    policy.minimumInstalledVersion = "\u0661";
    EXPECT_FALSE(stableChannels(policy, item, preferences.reader()).empty());
}

TEST(SparkleStableChannelPolicyTest, MissingReaderOrSettingGivesTheEmptySet) {
    EXPECT_TRUE(
        stableChannels(makePolicy(), matchingItem(), IntegerApplicationPreferenceReader{}).empty());
    FakeReader nothingStored;
    EXPECT_TRUE(stableChannels(makePolicy(), matchingItem(), nothingStored.reader()).empty());
    EXPECT_TRUE(stableChannels(makePolicy(), matchingItem(), InventoryRuleEnvironment{}).empty());
}

TEST(SparkleStableChannelPolicyTest, OnlyPlainLowerCaseNonPrereleaseNamesAreAcceptable) {
    auto policy = makePolicy();
    policy.channels = {"Insider", "insider ", " insider", "beta", "rc",
                       "",        "x64_pre",  "insider",  "früh", "Früh"};
    EXPECT_EQ(acceptableChannelNames(policy), (std::set<std::string>{"früh", "insider"}));
    policy.channels = {"beta", "nightly"};
    FakeReader preferences{{{{"com.example.app", "ReleaseTrack"}, 9}}};
    EXPECT_TRUE(stableChannels(policy, matchingItem(), preferences.reader()).empty());
}

TEST(ReadIntegerApplicationPreferenceTest, OnlyWholeNumbersReadAndBooleansAreRefused) {
    auto preferences = std::make_shared<InMemoryPreferences>();
    preferences->setDomain("com.other.app", PropertyListValue::Dictionary{
                                                {"integer", 2},
                                                {"whole", 2.0},
                                                {"fraction", 2.5},
                                                {"negative", -3.0},
                                                {"boolean", true},
                                                {"text", "2"},
                                                {"huge", 1e300},
                                                {"limit", 9223372036854775808.0},
                                                {"array", PropertyListValue::Array{1}},
                                            });
    auto defaults = UserDefaults::inMemory("com.veltrane.test", preferences);
    const auto read = [&](std::string_view app, std::string_view key) {
        return readIntegerApplicationPreference(*defaults, app, key);
    };
    EXPECT_EQ(read("com.other.app", "integer"), 2);
    EXPECT_EQ(read("com.other.app", "whole"), 2);
    EXPECT_EQ(read("com.other.app", "negative"), -3);
    EXPECT_EQ(read("com.other.app", "fraction"), std::nullopt);
    EXPECT_EQ(read("com.other.app", "boolean"), std::nullopt);
    EXPECT_EQ(read("com.other.app", "text"), std::nullopt);
    EXPECT_EQ(read("com.other.app", "huge"), std::nullopt);
    EXPECT_EQ(read("com.other.app", "limit"), std::nullopt);
    EXPECT_EQ(read("com.other.app", "array"), std::nullopt);
    EXPECT_EQ(read("com.other.app", "missing"), std::nullopt);
    EXPECT_EQ(read("com.missing.app", "integer"), std::nullopt);
    // Identifiers that cannot name a domain have no settings rather than failing.
    EXPECT_EQ(read("../com.other.app", "integer"), std::nullopt);
    EXPECT_EQ(read("", "integer"), std::nullopt);
}

} // namespace
} // namespace veltrane
