#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/HostedCatalogProvider.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::lookupResponse;
using testing::makeTestItem;
using testing::ProviderFixture;
using testing::releaseRecord;
using testing::ScriptedRequest;
using Policy = CatalogMetadataRefreshPolicy;

AppInventoryItem item(std::string bundleIdentifier,
                      const std::function<void(AppInventoryItem&)>& adjust = {}) {
    return makeTestItem([&](AppInventoryItem& made) {
        made.bundleIdentifier = bundleIdentifier;
        if (adjust) {
            adjust(made);
        }
    });
}

// The one request a lookup of these items sends (the service answers with no records).
JSON sentBody(ProviderFixture& fixture, const std::vector<AppInventoryItem>& items,
              const std::function<void(HostedCatalogProvider::Configuration&)>& adjust = {}) {
    fixture.service.setRespond([](const ScriptedRequest&) { return lookupResponse({}); });
    (void)fixture.provider(adjust)->lookUpOutcome(items, Policy::useCache, {});
    const auto requests = fixture.service.requests();
    EXPECT_EQ(requests.size(), 1U);
    return requests.empty() ? JSON() : requests.back().body;
}

TEST(HostedCatalogOutcomeTest, NothingIsSentWithoutAUsableBundleIdentifier) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    EXPECT_EQ(provider->lookUpOutcome({}, Policy::useCache, {}), CatalogLookupOutcome{});
    EXPECT_EQ(provider->lookUpOutcome(
                  {item(""), item("Unknown"),
                   item("Unknown", [](auto& i) { i.source = AppInventoryItem::Source::appStore; })},
                  Policy::reloadIgnoringCache, {}),
              CatalogLookupOutcome{});
    EXPECT_TRUE(fixture.service.requests().empty());
}

TEST(HostedCatalogOutcomeTest, IdentifiersAreDistinctExactlySortedAndBothSpellingsGetTheEntry) {
    ProviderFixture fixture;
    fixture.service.setRespond(
        [](const ScriptedRequest&) { return lookupResponse({releaseRecord("com.example.app")}); });
    const auto outcome =
        fixture.provider()->lookupEntries({item("com.example.app"), item("org.zed"),
                                           item("Com.Example.App"), item("com.example.app")},
                                          Policy::useCache, {});
    const auto requests = fixture.service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].bundleIdentifiers(),
              (std::vector<std::string>{"Com.Example.App", "com.example.app", "org.zed"}));
    EXPECT_EQ(outcome.entries.size(), 2U);
    EXPECT_TRUE(outcome.entries.contains("Com.Example.App"));
    EXPECT_FALSE(outcome.failure);
}

TEST(HostedCatalogOutcomeTest, OnlyValidlySignedCopiesWithAWellFormedTeamSendAnIdentity) {
    struct Case {
        std::string name;
        AppInventoryItem::SigningStatus signing;
        std::optional<std::string> team;
        std::optional<std::string> sent;
    };
    using Signing = AppInventoryItem::SigningStatus;
    const std::vector<Case> cases = {
        {"trimmed and upper-cased", Signing::valid, " abcde12345\n", "ABCDE12345"},
        {"managed", Signing::managed, "ABCDE12345", "ABCDE12345"},
        {"nine characters", Signing::valid, "ABCDE1234", std::nullopt},
        {"hyphen", Signing::valid, "ABCD-12345", std::nullopt},
        {"no team", Signing::valid, std::nullopt, std::nullopt},
        {"invalid", Signing::invalid, "ABCDE12345", std::nullopt},
        {"unsigned", Signing::unsigned_, "ABCDE12345", std::nullopt},
        {"unknown", Signing::unknown, "ABCDE12345", std::nullopt},
    };
    for (const auto& c : cases) {
        ProviderFixture fixture;
        const JSON body = sentBody(fixture, {item("com.example.app", [&](auto& i) {
                                       i.signingStatus = c.signing;
                                       i.teamIdentifier = c.team;
                                   })});
        const JSON& identities = body.at("applicationIdentities");
        if (c.sent) {
            ASSERT_EQ(identities.size(), 1U) << c.name;
            EXPECT_EQ(identities[0].at("teamIdentifier"), *c.sent) << c.name;
        } else {
            EXPECT_TRUE(identities.empty()) << c.name;
        }
    }
}

TEST(HostedCatalogOutcomeTest, InstalledArchitecturesAreNamedOrLeftOut) {
    const std::vector<std::pair<std::vector<std::string>, JSON>> cases = {
        {{"Apple Silicon", "aarch64"}, JSON{"arm64"}},
        {{"x86_64", "arm64"}, JSON{"arm64", "x86_64"}},
        {{"Intel 64-bit"}, JSON{"x86_64"}},
        {{"arm64", "ppc"}, JSON()},
        {{}, JSON()},
    };
    for (const auto& [architectures, expected] : cases) {
        ProviderFixture fixture;
        const JSON identity =
            sentBody(fixture,
                     {item("com.example.app", [&](auto& i) { i.architectures = architectures; })})
                .at("applicationIdentities")
                .at(0);
        if (expected.is_null()) {
            EXPECT_FALSE(identity.contains("installedArchitectures")) << architectures.size();
        } else {
            EXPECT_EQ(identity.at("installedArchitectures"), expected);
        }
    }
}

TEST(HostedCatalogOutcomeTest, ReleaseLineAndAppStoreIdentitiesComeFromTheResolvers) {
    ProviderFixture fixture;
    std::vector<std::pair<int, bool>> releaseLineCalls;
    int platformCalls = 0;
    fixture.includesBeta = true;
    const auto adjust = [&](HostedCatalogProvider::Configuration& configuration) {
        configuration.appStoreCountryCode = "de";
        configuration.releaseLineResolver = [&](const AppInventoryItem& i, int major, bool beta) {
            releaseLineCalls.emplace_back(major, beta);
            return i.bundleIdentifier == "com.lined" ? std::optional<std::string>("lts")
                                                     : std::nullopt;
        };
        configuration.appStoreProductIDResolver = [](const AppInventoryItem& i) {
            return i.bundleIdentifier == "com.store.phone" ? std::optional<std::string>("42")
                                                           : std::nullopt;
        };
        configuration.appStoreInstalledPlatformResolver = [&](const AppInventoryItem&) {
            ++platformCalls;
            return std::optional(AppStoreInstalledPlatform::iOSOnMac);
        };
    };
    const auto appStore = [](AppInventoryItem& i) {
        i.source = AppInventoryItem::Source::appStore;
        i.teamIdentifier = "bad team";
    };
    const JSON body = sentBody(fixture,
                               {item("com.lined"), item("com.store.phone", appStore),
                                item("com.store.mac", appStore), item("", appStore)},
                               adjust);
    EXPECT_EQ(releaseLineCalls, (std::vector<std::pair<int, bool>>(1, {15, true})));
    EXPECT_EQ(body.at("applicationIdentities").at(0).at("sourceVariant"), "lts");
    EXPECT_EQ(serializeJSON(body.at("appStoreIdentities")),
              R"([{"bundleIdentifier":"com.store.mac","country":"de"},)"
              R"({"bundleIdentifier":"com.store.phone","productID":"42","country":"de",)"
              R"("platform":"ios-on-mac"}])");
    EXPECT_EQ(platformCalls, 1); // never asked without a product identifier
}

TEST(HostedCatalogOutcomeTest, EntriesOnlyLookupUsesTheCacheAndReturnsTheEntries) {
    ProviderFixture fixture;
    // A freshness block that only a forced reload would require is absent: useCache passes.
    fixture.service.setRespond(
        [](const ScriptedRequest&) { return lookupResponse({releaseRecord("com.example.app")}); });
    const auto provider = fixture.provider();
    EXPECT_EQ(provider->entries({item("com.example.app")}, {}).size(), 1U);
    EXPECT_FALSE(fixture.service.requests().back().request.value("Cache-Control"));
    EXPECT_THROW(
        (void)provider->lookupEntries({item("com.example.app")}, Policy::reloadIgnoringCache, {}),
        CatalogProviderError);
    EXPECT_EQ(fixture.service.requests().back().request.value("Cache-Control"), "no-cache");
}

} // namespace
} // namespace veltrane
