#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEvidenceIdentifier.h"
#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserDefaults.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"

namespace veltrane {
namespace {

using testing::ProviderFixture;
using testing::text;

std::vector<std::string> identifiers(std::size_t count, std::string_view prefix = "i") {
    std::vector<std::string> result;
    for (std::size_t index = 0; index < count; ++index) {
        result.push_back(std::string(prefix) + std::to_string(index));
    }
    return result;
}

std::vector<HostedCatalogApplicationIdentity> identitiesFor(const std::vector<std::string>& ids,
                                                            std::size_t perIdentifier) {
    std::vector<HostedCatalogApplicationIdentity> identities;
    for (const auto& id : ids) {
        for (std::size_t index = 0; index < perIdentifier; ++index) {
            identities.push_back(
                {id, "TEAM" + std::to_string(100000 + index), std::nullopt, std::nullopt});
        }
    }
    return identities;
}

std::vector<std::size_t> sizes(const HostedCatalogLookupBatches& batches) {
    std::vector<std::size_t> result;
    for (const auto& batch : batches.batches) {
        result.push_back(batch.bundleIdentifiers.size());
    }
    return result;
}

TEST(HostedCatalogRequestTest, BatchesRespectEveryCountLimitAndNeverDropTheClosingIdentifier) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();

    const auto plain = provider->makeLookupBatches(identifiers(101), std::nullopt, std::nullopt);
    EXPECT_EQ(sizes(plain), (std::vector<std::size_t>{100, 1}));
    EXPECT_EQ(plain.batches[1].bundleIdentifiers, std::vector<std::string>{"i100"});
    EXPECT_FALSE(plain.batches[0].applicationIdentities); // none supplied: absent

    const auto ids = identifiers(60);
    const auto byIdentities = provider->makeLookupBatches(ids, identitiesFor(ids, 4), std::nullopt);
    EXPECT_EQ(sizes(byIdentities), (std::vector<std::size_t>{50, 10}));
    EXPECT_EQ(byIdentities.batches[0].applicationIdentities->size(), 200U);
    EXPECT_TRUE(byIdentities.oversizedIdentifiers.empty());

    // An identifier too large on its own closes the open batch and is never sent.
    auto identities = identitiesFor({"a", "c"}, 1);
    const auto big = identitiesFor({"b"}, 201);
    identities.insert(identities.end(), big.begin(), big.end());
    const auto oversized = provider->makeLookupBatches({"a", "b", "c"}, identities, std::nullopt);
    ASSERT_EQ(oversized.batches.size(), 2U);
    EXPECT_EQ(oversized.batches[0].bundleIdentifiers, std::vector<std::string>{"a"});
    EXPECT_EQ(oversized.batches[1].bundleIdentifiers, std::vector<std::string>{"c"});
    EXPECT_EQ(oversized.oversizedIdentifiers, std::vector<std::string>{"b"});

    EXPECT_EQ(provider->makeLookupBatches({}, std::nullopt, std::nullopt),
              HostedCatalogLookupBatches{});
}

TEST(HostedCatalogRequestTest, BatchesStayUnderTheBodyLimitAndAnIdentifierOverItIsOversized) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    std::vector<std::string> ids = identifiers(100, std::string(400, 'x'));
    ids.push_back(std::string(40000, 'y'));
    const auto batches = provider->makeLookupBatches(ids, std::nullopt, std::nullopt);
    std::size_t sent = 0;
    for (const auto& batch : batches.batches) {
        EXPECT_LE(
            provider->encodeLookupRequest(batch.bundleIdentifiers, std::nullopt, std::nullopt, true)
                .size(),
            hostedCatalogMaximumRequestBytes);
        sent += batch.bundleIdentifiers.size();
    }
    EXPECT_GT(batches.batches.size(), 1U);
    EXPECT_EQ(sent, 100U);
    EXPECT_EQ(batches.oversizedIdentifiers, std::vector<std::string>{std::string(40000, 'y')});
}

TEST(HostedCatalogRequestTest, BodyLimitIsInclusiveToTheByte) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    const std::size_t limit = hostedCatalogMaximumRequestBytes;
    const auto bodySize = [&](const HostedCatalogLookupBatch& batch) {
        return provider
            ->encodeLookupRequest(batch.bundleIdentifiers, batch.applicationIdentities,
                                  batch.appStoreIdentities, false)
            .size();
    };
    const std::size_t empty = bodySize(testing::plainBatch({}));

    // Two identifiers that fill the body exactly share a batch; a third starts the next one.
    const std::size_t room = limit - empty - 1; // one comma between the two
    const std::string first(room / 2 - 2, 'a');
    const std::string second(room - room / 2 - 2, 'b');
    const auto pair = provider->makeLookupBatches({first, second, "c"}, std::nullopt, std::nullopt);
    ASSERT_EQ(sizes(pair), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(bodySize(pair.batches[0]), limit);
    const auto over =
        provider->makeLookupBatches({first, second + "b"}, std::nullopt, std::nullopt);
    EXPECT_EQ(sizes(over), (std::vector<std::size_t>{1, 1}));

    // The App Store list counts with its key once it is written.
    HostedCatalogAppStoreIdentity store{"a", std::string(), "us", std::nullopt, std::nullopt};
    auto batch = testing::plainBatch({"a"});
    batch.appStoreIdentities = std::vector{store};
    store.productID = std::string(limit - bodySize(batch), '9');
    const auto exact = provider->makeLookupBatches({"a"}, std::nullopt, std::vector{store});
    ASSERT_EQ(exact.batches.size(), 1U);
    EXPECT_EQ(bodySize(exact.batches[0]), limit);
    store.productID->push_back('9');
    EXPECT_EQ(
        provider->makeLookupBatches({"a"}, std::nullopt, std::vector{store}).oversizedIdentifiers,
        std::vector<std::string>{"a"});
}

TEST(HostedCatalogRequestTest, IdentitiesBelongToTheirIdentifierIgnoringCaseButKeepItsSpelling) {
    ProviderFixture fixture;
    const auto batches = fixture.provider()->makeLookupBatches(
        {"com.example.app", "org.Other"},
        std::vector<HostedCatalogApplicationIdentity>{
            {"COM.EXAMPLE.APP", "ABCDE12345", std::nullopt, std::nullopt},
            {"org.other", "ZZZZZ11111", std::nullopt, std::nullopt},
            {"not.requested", "QQQQQ11111", std::nullopt, std::nullopt}},
        std::vector<HostedCatalogAppStoreIdentity>{
            {"ORG.OTHER", std::nullopt, "us", std::nullopt, std::nullopt}});
    ASSERT_EQ(batches.batches.size(), 1U);
    const auto& batch = batches.batches[0];
    EXPECT_EQ(batch.bundleIdentifiers, (std::vector<std::string>{"com.example.app", "org.Other"}));
    ASSERT_EQ(batch.applicationIdentities->size(), 2U);
    EXPECT_EQ((*batch.applicationIdentities)[0].bundleIdentifier, "COM.EXAMPLE.APP");
    EXPECT_EQ(batch.appStoreIdentities->size(), 1U);

    const auto [first, second] = splitLookupBatch(batch);
    EXPECT_EQ(first.bundleIdentifiers, std::vector<std::string>{"com.example.app"});
    EXPECT_EQ(first.applicationIdentities->size(), 1U);
    EXPECT_TRUE(first.appStoreIdentities->empty());
    EXPECT_EQ(second.appStoreIdentities->size(), 1U);
    const auto [plainFirst, plainSecond] = splitLookupBatch(testing::plainBatch({"a", "b", "c"}));
    EXPECT_EQ(plainFirst.bundleIdentifiers.size(), 1U);
    EXPECT_EQ(plainSecond.bundleIdentifiers.size(), 2U);
    EXPECT_FALSE(plainSecond.applicationIdentities);
}

TEST(HostedCatalogRequestTest, BatchBuildingStopsWhenCancelled) {
    ProviderFixture fixture;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW((void)fixture.provider()->makeLookupBatches({"a"}, std::nullopt, std::nullopt,
                                                             stop.get_token()),
                 CancellationError);
}

TEST(HostedCatalogRequestTest, RequestCarriesTheHeadersAndReadsTheBetaSettingEachTime) {
    ProviderFixture fixture;
    const auto provider = fixture.provider(
        [](auto& configuration) { configuration.clientIdentifier = "com.example.client"; });
    const auto batch = testing::plainBatch({"com.example.app"});
    const auto [request, body] = provider->makeLookupRequest(batch, false, 8);
    EXPECT_EQ(request.url, provider->configuration().endpointURL);
    EXPECT_EQ(request.effectiveMethod(), "POST");
    EXPECT_EQ(request.timeoutSeconds, 8);
    EXPECT_EQ(request.value("Accept"), "application/json");
    EXPECT_EQ(request.value("Content-Type"), "application/json");
    EXPECT_EQ(request.value("X-Veltrane-Client"), "com.example.client");
    EXPECT_FALSE(request.value("Cache-Control"));
    EXPECT_EQ(parseJSON(text(body)).at("includesEdenPreviews"), false);

    fixture.includesBeta = true;
    const auto [bypassing, betaBody] = provider->makeLookupRequest(batch, true, 3);
    EXPECT_EQ(bypassing.value("Cache-Control"), "no-cache");
    EXPECT_EQ(parseJSON(text(betaBody)).at("includesEdenPreviews"), true);

    // A batch that was never cut to the limit is refused before anything is sent.
    EXPECT_EQ(testing::thrownMessage([&] {
                  (void)provider->makeLookupRequest(testing::plainBatch({std::string(40000, 'x')}),
                                                    false, 8);
              }),
              "Catalog request exceeds the request limit.");
}

TEST(HostedCatalogRequestTest, PublicHostTest) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"example.com", true},
        {"LOCALHOST.", false},
        {"printer.local", false},
        {"app.localhost", false},
        {"", false},
        {"[]", false},
        {"10.1.2.3", false},
        {"172.31.0.1", false},
        {"192.168.1.1", false},
        {"169.254.1.1", false},
        {"100.64.0.1", false},
        {"198.18.0.1", false},
        {"127.0.0.1", false},
        {"0.0.0.0", false},
        {"224.0.0.1", false},
        {"172.32.0.1", true},
        {"100.128.0.1", true},
        {"8.8.8.8", true},
        {"300.1.1.1", false},
        {"1.2.3", true},
        {"[::1]", false},
        {"[fd00::1]", false},
        {"[fe80::1]", false},
        {"[2001:db8::1]", true},
        {"::", false},
        {"FC00::1", false},
        {"1.2.3.\u0663", false},
    };
    for (const auto& [host, expected] : cases) {
        EXPECT_EQ(isPublicHost(host), expected) << host;
    }
    EXPECT_TRUE(isPublicHTTPSURL(*URL::fromString("HTTPS://Example.com/feed.xml")));
    EXPECT_FALSE(isPublicHTTPSURL(*URL::fromString("http://example.com/feed.xml")));
    EXPECT_FALSE(isPublicHTTPSURL(*URL::fromString("https://192.168.0.2/feed.xml")));
}

TEST(HostedCatalogRequestTest, EndpointAcceptsOnlyHTTPSWithAHostAndFallsBackToTheDefault) {
    const FakeMainBundle bundle(
        {{"VeltraneAPIBaseURL", PropertyListValue("https://api.example.com")},
         {"VeltraneCatalogEndpointURL", PropertyListValue("https://info.example.com/lookup")}});
    const URL fallback = HostedCatalogProvider::defaultEndpointURL(bundle);
    EXPECT_EQ(fallback.absoluteString(), "https://api.example.com/v1/catalog/lookup");

    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(HostedCatalogProvider::resolveEndpointURL(*defaults, bundle).absoluteString(),
              "https://info.example.com/lookup");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTPS://127.0.0.1:8443/v1/catalog/lookup", "HTTPS://127.0.0.1:8443/v1/catalog/lookup"},
        {"http://catalog.example.com/lookup", fallback.absoluteString()},
        {"https:///no-host", fallback.absoluteString()},
        {"not a url", fallback.absoluteString()},
    };
    for (const auto& [setting, expected] : cases) {
        defaults->set("hostedCatalogEndpointURL", PropertyListValue(setting));
        EXPECT_EQ(HostedCatalogProvider::resolveEndpointURL(*defaults, bundle).absoluteString(),
                  expected)
            << setting;
    }
}

TEST(HostedCatalogRequestTest, DefaultProviderFollowsTheSettings) {
    const FakeMainBundle bundle(
        {{"VeltraneAPIBaseURL", PropertyListValue("https://api.example.com")},
         {"CFBundleIdentifier", PropertyListValue("com.example.veltrane")}});
    auto defaults = UserDefaults::inMemory();
    HostedCatalogEnvironment environment;
    environment.defaults = defaults.get();
    environment.bundle = &bundle;
    environment.architecture = VeltraneArchitecture::x86_64;
    environment.systemVersion = "15.0.0";

    const auto provider = HostedCatalogProvider::makeDefault(environment);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->configuration().appStoreCountryCode, "us"); // no region
    EXPECT_EQ(provider->configuration().clientIdentifier, "com.example.veltrane");
    EXPECT_EQ(provider->displayName(), "Veltrane Catalog");
    EXPECT_EQ(provider->automaticNetworkScope(),
              CatalogProviderAutomaticNetworkScope::hostedBroker);
    EXPECT_EQ(
        provider->providerIdentifier(),
        catalogEvidenceIdentifier("Hosted catalog", {"https://api.example.com/v1/catalog/lookup",
                                                     "x86_64", "15.0.0", "us"}));
    EXPECT_FALSE(provider->configuration().includesBetaUpdates());
    defaults->set("includeBetaUpdates", PropertyListValue(true));
    EXPECT_TRUE(provider->configuration().includesBetaUpdates()); // read at each use

    environment.localeRegion = "DE";
    const auto german = HostedCatalogProvider::makeDefault(environment);
    EXPECT_EQ(german->configuration().appStoreCountryCode, "de");
    EXPECT_NE(german->providerIdentifier(), provider->providerIdentifier());

    defaults->set("useHostedCatalog", PropertyListValue(true));
    EXPECT_TRUE(HostedCatalogProvider::makeDefault(environment));
    defaults->set("useHostedCatalog", PropertyListValue(false));
    EXPECT_FALSE(HostedCatalogProvider::makeDefault(environment));
}

} // namespace
} // namespace veltrane
