#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/HomebrewNativeDiscoveryPolicy.h"
#include "Veltrane/Scanning/ProviderResultMerge.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::ScriptedCatalogProvider;

// What the real Electron and Tauri providers answer, by the default identifier rule.
const std::string electronIdentifier =
    defaultCatalogProviderIdentifier("ElectronUpdateProvider", "Electron Updater");
const std::string tauriIdentifier =
    defaultCatalogProviderIdentifier("TauriUpdateProvider", "Tauri Updater");

std::shared_ptr<const CatalogProvider> provider(std::string typeName, std::string displayName) {
    return std::make_shared<ScriptedCatalogProvider>(std::move(displayName), testing::answering({}),
                                                     std::move(typeName));
}

// A Homebrew-installed application whose reviewed native-discovery policy accepts it.
AppInventoryItem homebrewFeedApplication(HomebrewNativeDiscoveryPolicy::Kind kind, bool offers) {
    AppInventoryItem item = offers ? makeTestItemOfferingUpdate("2.0") : makeTestItem();
    item.source = AppInventoryItem::Source::homebrew;
    item.homebrewCaskToken = "example";
    HomebrewNativeDiscoveryPolicy policy;
    policy.version = 1;
    policy.kind = kind;
    policy.bundleIdentifier = item.bundleIdentifier;
    policy.teamIdentifier = *item.teamIdentifier;
    policy.caskToken = "example";
    policy.feedURLs = {"https://updates.example.com/{{target}}/{{arch}}/{{current_version}}"};
    policy.reviewedAt = "2025-01-01T00:00:00Z";
    CatalogUpdatePolicy catalogPolicy;
    catalogPolicy.homebrewNativeDiscovery = policy;
    item.catalogUpdatePolicy = catalogPolicy;
    return item;
}

ProviderResultMergeContext
routingContext(std::vector<std::shared_ptr<const CatalogProvider>> sourceDiscovery) {
    ProviderResultMergeContext context;
    context.routesAutomaticMetadataThroughHostedCatalog = true;
    context.sourceDiscoveryCatalogProviders = std::move(sourceDiscovery);
    return context;
}

TEST(ProviderResultMergeTest, PublisherFeedMessageFollowsPolicyKindProviderAndOffer) {
    using Kind = HomebrewNativeDiscoveryPolicy::Kind;
    const auto electron = provider("ElectronUpdateProvider", "Electron Updater");
    const auto tauri = provider("TauriUpdateProvider", "Tauri Updater");
    const auto other = provider("OtherProvider", "Other");

    struct Case {
        const char* name;
        Kind kind;
        bool offers;
        bool routes;
        std::vector<std::shared_ptr<const CatalogProvider>> providers;
        std::optional<std::string> expectedProvider;
    };
    const std::vector<Case> cases = {
        {"electron offering", Kind::electron, true, true, {other, electron}, electronIdentifier},
        {"tauri offering", Kind::tauri, true, true, {tauri, electron}, tauriIdentifier},
        {"no update to offer", Kind::electron, false, true, {electron}, std::nullopt},
        {"provider missing", Kind::electron, true, true, {other, tauri}, std::nullopt},
        {"tauri policy, only electron", Kind::tauri, true, true, {electron}, std::nullopt},
        {"not routed through catalog", Kind::electron, true, false, {electron}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto context = routingContext(test.providers);
        context.routesAutomaticMetadataThroughHostedCatalog = test.routes;
        const auto item = homebrewFeedApplication(test.kind, test.offers);
        CatalogProviderLookupSummary summary;
        summary.lookupFailuresByBundleAndProvider["com.example.app"] = {
            {electronIdentifier, "Older failure."}, {"OtherProvider:Other", "Other failure."}};

        const auto messages = providerMessagesForItem(context, item, summary, true);

        CatalogProviderFailureMessages expected =
            summary.lookupFailuresByBundleAndProvider.at("com.example.app");
        if (test.expectedProvider) {
            expected[*test.expectedProvider] = std::string(publisherFeedAwaitingCheckMessage);
        }
        EXPECT_EQ(messages, expected);
        // The single-application check never adds the feed message.
        EXPECT_EQ(providerMessagesForItem(context, item, summary, false),
                  summary.lookupFailuresByBundleAndProvider.at("com.example.app"));
    }
}

TEST(ProviderResultMergeTest, PolicyThatDoesNotAcceptTheItemAddsNoFeedMessage) {
    auto item = homebrewFeedApplication(HomebrewNativeDiscoveryPolicy::Kind::electron, true);
    item.source = AppInventoryItem::Source::direct; // the policy covers Homebrew copies only
    const auto context = routingContext({provider("ElectronUpdateProvider", "Electron Updater")});
    EXPECT_TRUE(providerMessagesForItem(context, item, {}, true).empty());
    EXPECT_FALSE(pendingPublisherFeedProviderIdentifier(context, item));
}

TEST(ProviderResultMergeTest, LookupFailuresAreFoundUnderTheLowerCasedBundleIdentifier) {
    const auto item =
        makeTestItem([](AppInventoryItem& row) { row.bundleIdentifier = "Com.Example.MixedCase"; });
    CatalogProviderLookupSummary summary;
    summary.lookupFailuresByBundleAndProvider["com.example.mixedcase"] = {{"P:One", "Failed."}};
    EXPECT_EQ(providerMessagesForItem({}, item, summary, true),
              (CatalogProviderFailureMessages{{"P:One", "Failed."}}));
}

TEST(ProviderResultMergeTest, SteamClientIsSelfManagedWhateverTheCatalogsSaid) {
    ProviderResultMergeContext context;
    context.isSteamClientItem = [](const AppInventoryItem& item) {
        return item.bundleIdentifier == "com.example.steam";
    };
    const auto steam = makeTestItem([](AppInventoryItem& item) {
        item.id = item.path = "/Applications/Steam.app";
        item.bundleIdentifier = "com.example.steam";
    });
    const auto other = makeTestItemOfferingUpdate("3.0");
    CatalogProviderLookupSummary summary;
    summary.catalogEntriesByBundleIdentifier["com.example.steam"] = {
        testing::catalogEntryFor("com.example.steam", "9.0")};

    const auto result = mergeProviderResults(context, {steam, other}, summary, {});

    ASSERT_EQ(result.applications.size(), 2U);
    EXPECT_EQ(result.applications[0].updateStatus, AppInventoryItem::UpdateStatus::selfManaged);
    EXPECT_FALSE(result.applications[0].updateCheckedAt);
    EXPECT_NE(result.applications[1].updateStatus, AppInventoryItem::UpdateStatus::selfManaged);
}

TEST(ProviderResultMergeTest, PublisherServicesApplyInOrderOnlyToTheirOwnItems) {
    std::vector<std::string> calls;
    auto recording = [&calls](std::string label) {
        return [&calls, label](const AppInventoryItem& item) {
            calls.push_back(label + ":" + item.id);
            return item;
        };
    };
    PublisherServiceResults services;
    services.everyRow = {recording("adobe")};
    services.byItemID = {{{"/Applications/B.app", recording("logitech")}},
                         {{"/Applications/B.app", recording("hermes")}},
                         {{"/Applications/A.app", recording("desktop")}}};
    const auto a = makeTestItem([](AppInventoryItem& item) { item.id = "/Applications/A.app"; });
    const auto b = makeTestItem([](AppInventoryItem& item) { item.id = "/Applications/B.app"; });

    const auto result = mergeProviderResults({}, {a, b}, {}, services);

    ASSERT_EQ(result.applications.size(), 2U);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"adobe:/Applications/A.app", "desktop:/Applications/A.app",
                                        "adobe:/Applications/B.app", "logitech:/Applications/B.app",
                                        "hermes:/Applications/B.app"}));
}

TEST(ProviderResultMergeTest, UnresolvedApplicationsAreTakenAfterEveryService) {
    // Without catalog evidence both rows stay unresolved; a publisher service that reports a
    // latest version for one of them resolves that one.
    PublisherServiceResults services;
    services.byItemID.push_back({{"/Applications/B.app", [](const AppInventoryItem& item) {
                                      auto resolved = item;
                                      resolved.latestVersion = "5.0";
                                      resolved.updateStatus =
                                          AppInventoryItem::UpdateStatus::updateAvailable;
                                      return resolved;
                                  }}});
    const auto a = makeTestItem([](AppInventoryItem& item) {
        item.id = item.path = "/Applications/A.app";
        item.name = "A";
        item.bundleIdentifier = "com.example.a";
    });
    const auto b = makeTestItem([](AppInventoryItem& item) {
        item.id = item.path = "/Applications/B.app";
        item.name = "B";
        item.bundleIdentifier = "com.example.b";
    });

    const auto result = mergeProviderResults({}, {a, b}, {}, services);

    ASSERT_EQ(result.applications.size(), 2U);
    EXPECT_EQ(result.applications[1].latestVersion, "5.0");
    ASSERT_EQ(result.unresolvedApplications.size(), 1U);
    EXPECT_EQ(result.unresolvedApplications[0].id, "/Applications/A.app");
}

} // namespace
} // namespace veltrane
