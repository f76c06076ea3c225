#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/HomebrewNativeDiscoveryPolicy.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Kind = HomebrewNativeDiscoveryPolicy::Kind;

HomebrewNativeDiscoveryPolicy reviewedPolicy() {
    return {
        .version = 1,
        .kind = Kind::electron,
        .bundleIdentifier = "com.example.app",
        .teamIdentifier = "ABCDE12345",
        .caskToken = "example",
        .feedURLs = {"https://updates.example.com/{{target}}/{{arch}}/{{current_version}}"},
        .reviewedAt = "2025-03-01T12:00:00Z",
    };
}

AppInventoryItem homebrewItem() {
    return testing::makeTestItem([](AppInventoryItem& item) {
        item.source = AppInventoryItem::Source::homebrew;
        item.homebrewCaskToken = "example";
    });
}

TEST(HomebrewNativeDiscoveryPolicy, AcceptsAMatchingHomebrewCopyForEitherOrItsOwnKind) {
    const auto policy = reviewedPolicy();
    EXPECT_TRUE(policy.evaluate(homebrewItem()));
    EXPECT_TRUE(policy.evaluate(homebrewItem(), Kind::electron));
    EXPECT_FALSE(policy.evaluate(homebrewItem(), Kind::tauri));
}

TEST(HomebrewNativeDiscoveryPolicy, RefusesMalformedPoliciesAndOtherCopies) {
    using PolicyChange = std::function<void(HomebrewNativeDiscoveryPolicy&)>;
    using ItemChange = std::function<void(AppInventoryItem&)>;
    struct Case {
        const char* label;
        PolicyChange policy;
        ItemChange item;
    };
    const auto noPolicyChange = [](HomebrewNativeDiscoveryPolicy&) {};
    const auto noItemChange = [](AppInventoryItem&) {};
    const Case cases[] = {
        {"version 2", [](auto& p) { p.version = 2; }, noItemChange},
        {"lower-case team", [](auto& p) { p.teamIdentifier = "abcde12345"; },
         [](auto& i) { i.teamIdentifier = "abcde12345"; }},
        {"nine-character team", [](auto& p) { p.teamIdentifier = "ABCDE1234"; },
         [](auto& i) { i.teamIdentifier = "ABCDE1234"; }},
        {"empty cask token", [](auto& p) { p.caskToken.clear(); },
         [](auto& i) { i.homebrewCaskToken = ""; }},
        {"no feeds", [](auto& p) { p.feedURLs.clear(); }, noItemChange},
        {"nine feeds", [](auto& p) { p.feedURLs.assign(9, "https://updates.example.com/x"); },
         noItemChange},
        {"date only", [](auto& p) { p.reviewedAt = "2025-03-01"; }, noItemChange},
        {"fractional seconds", [](auto& p) { p.reviewedAt = "2025-03-01T12:00:00.5Z"; },
         noItemChange},
        {"unknown placeholder",
         [](auto& p) { p.feedURLs = {"https://updates.example.com/{{channel}}"}; }, noItemChange},
        {"http feed", [](auto& p) { p.feedURLs = {"http://updates.example.com/x"}; }, noItemChange},
        {"user in feed", [](auto& p) { p.feedURLs = {"https://me@updates.example.com/x"}; },
         noItemChange},
        {"password in feed", [](auto& p) { p.feedURLs = {"https://me:pw@updates.example.com/x"}; },
         noItemChange},
        {"fragment in feed", [](auto& p) { p.feedURLs = {"https://updates.example.com/x#a"}; },
         noItemChange},
        {"other port", [](auto& p) { p.feedURLs = {"https://updates.example.com:8443/x"}; },
         noItemChange},
        {"one bad feed among good",
         [](auto& p) { p.feedURLs.push_back("https://updates.example.com/{{bad}}"); },
         noItemChange},
        {"direct install", noPolicyChange,
         [](auto& i) { i.source = AppInventoryItem::Source::direct; }},
        {"app store channel", noPolicyChange,
         [](auto& i) { i.updateChannel = AppInventoryItem::UpdateChannel::appStore; }},
        {"source conflict", noPolicyChange,
         [](auto& i) { i.updateStatus = AppInventoryItem::UpdateStatus::sourceConflict; }},
        {"invalid signature", noPolicyChange,
         [](auto& i) { i.signingStatus = AppInventoryItem::SigningStatus::invalid; }},
        {"no team", noPolicyChange, [](auto& i) { i.teamIdentifier.reset(); }},
        {"other bundle (case)", noPolicyChange,
         [](auto& i) { i.bundleIdentifier = "com.example.App"; }},
        {"no cask token", noPolicyChange, [](auto& i) { i.homebrewCaskToken.reset(); }},
        {"other cask token", noPolicyChange, [](auto& i) { i.homebrewCaskToken = "other"; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        auto policy = reviewedPolicy();
        auto item = homebrewItem();
        test.policy(policy);
        test.item(item);
        EXPECT_FALSE(policy.evaluate(item));
    }
}

TEST(HomebrewNativeDiscoveryPolicy, AcceptsEightFeedsAndAnExplicitStandardPort) {
    auto policy = reviewedPolicy();
    policy.feedURLs.assign(7, "https://updates.example.com/latest");
    policy.feedURLs.push_back("https://updates.example.com:443/{{arch}}");
    policy.reviewedAt = "2025-03-01T12:00:00+02:00";
    EXPECT_TRUE(policy.evaluate(homebrewItem()));
}

} // namespace
} // namespace veltrane
