#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Services/HTTPTypes.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"

namespace veltrane {
namespace {

using testing::lookupResponse;
using testing::plainBatch;
using testing::ProviderFixture;
using testing::releaseRecord;
using testing::thrownMessage;
using Policy = CatalogMetadataRefreshPolicy;

constexpr std::string_view notFreshNotice =
    "The publisher could not be verified recently. Please check again.";
constexpr std::string_view uuidA = "11111111-1111-4111-8111-111111111111";
constexpr std::string_view uuidB = "22222222-2222-4222-8222-222222222222";
constexpr std::string_view uuidC = "33333333-3333-4333-8333-333333333333";

JSON freshness(std::string_view identifier, std::string_view status,
               std::optional<std::string> checkedAt, double maxAge = 300) {
    JSON element = {
        {"bundleIdentifier", identifier}, {"status", status}, {"maxAgeSeconds", maxAge}};
    if (checkedAt) {
        element["lastSuccessfulCheckAt"] = *checkedAt;
    }
    return element;
}

JSON versionOne(std::vector<JSON> elements) {
    return JSON{{"sourceFreshnessVersion", 1}, {"sourceFreshness", JSON(std::move(elements))}};
}

HostedCatalogApplicationIdentity identity(std::string bundle, std::string team = "ABCDE12345",
                                          std::optional<std::vector<std::string>> archs = {},
                                          std::optional<std::string> variant = {}) {
    return {std::move(bundle), std::move(team), std::move(variant), std::move(archs)};
}

HostedCatalogLookupBatch batchWith(std::vector<std::string> ids,
                                   std::vector<HostedCatalogApplicationIdentity> identities) {
    auto batch = plainBatch(std::move(ids));
    batch.applicationIdentities = std::move(identities);
    return batch;
}

std::string errorMessage(const std::exception_ptr& error) {
    return error ? localizedErrorDescription(error) : std::string();
}

TEST(HostedCatalogResponseTest, OneTemporaryFailureIsRetriedOnceAfterThePause) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    int calls = 0;
    fixture.service.setRespond([&](const auto&) {
        if (++calls == 1) {
            throw HostedCatalogHTTPError(503, std::nullopt);
        }
        return lookupResponse({releaseRecord("com.example.app")});
    });
    const auto result =
        provider->lookUpBatch(plainBatch({"com.example.app", "b"}), false, 8, true, {});
    EXPECT_EQ(result.entries.at("com.example.app").latestVersion, "2.0");
    EXPECT_EQ(*fixture.retryPauses, 1);
    EXPECT_EQ(
        fixture.log.messages("catalog-retry"),
        std::vector<std::string>{"Retrying one temporary hosted catalog failure; applications=2."});
    const auto requests = fixture.service.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST(HostedCatalogResponseTest, OnlyTemporaryFailuresAreRetriedAndOnlyOnce) {
    struct Case {
        int status;
        bool retries;
        std::size_t expectedRequests;
    };
    for (const Case& c :
         {Case{503, true, 2}, Case{501, true, 1}, Case{404, true, 1}, Case{503, false, 1}}) {
        ProviderFixture fixture;
        fixture.service.setRespond(
            [&](const auto&) -> Data { throw HostedCatalogHTTPError(c.status, "x"); });
        try {
            (void)fixture.provider()->lookUpBatch(plainBatch({"a"}), false, 8, c.retries, {});
            ADD_FAILURE() << c.status;
        } catch (const HostedCatalogHTTPError& error) {
            EXPECT_EQ(error.statusCode(), c.status);
            EXPECT_EQ(error.code(), "x");
        }
        EXPECT_EQ(fixture.service.requests().size(), c.expectedRequests) << c.status;
    }
}

TEST(HostedCatalogResponseTest, CancellationAfterAFailedSendWinsOverTheRetry) {
    ProviderFixture fixture;
    std::stop_source stop;
    fixture.service.setRespond([&](const auto&) -> Data {
        stop.request_stop();
        throw HostedCatalogHTTPError(503, std::nullopt);
    });
    EXPECT_THROW(
        (void)fixture.provider()->lookUpBatch(plainBatch({"a"}), false, 8, true, stop.get_token()),
        CancellationError);
    EXPECT_EQ(fixture.service.requests().size(), 1U);
}

TEST(HostedCatalogResponseTest, FreshnessGateDependsOnTheRefreshPolicy) {
    struct Case {
        Policy policy;
        JSON extras;
        bool passes;
    };
    const std::vector<Case> cases = {
        {Policy::useCache, JSON::object(), true},
        {Policy::reloadIgnoringCache, JSON::object(), false},
        {Policy::useCache, versionOne({}), true},
        {Policy::reloadIgnoringCache, versionOne({}), true},
        {Policy::useCache, JSON{{"sourceFreshnessVersion", 1}}, false},
        {Policy::useCache, JSON{{"sourceFreshnessVersion", 2}, {"sourceFreshness", JSON::array()}},
         false},
        {Policy::reloadIgnoringCache,
         JSON{{"sourceFreshnessVersion", 2}, {"sourceFreshness", JSON::array()}}, false},
    };
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        const std::string message = thrownMessage([&] {
            (void)provider->interpretLookupResponse(lookupResponse({}, c.extras), plainBatch({"a"}),
                                                    c.policy);
        });
        EXPECT_EQ(message,
                  c.passes ? "" : "Source freshness could not be verified. Please check again.")
            << index;
    }
}

TEST(HostedCatalogResponseTest, OnlyARecentCheckUnderTheFixedAgeLimitIsFresh) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    struct Case {
        std::string name;
        JSON element;
        bool fresh;
    };
    const auto secondsBefore = [&](int seconds) {
        return formatISO8601(fixture.now - std::chrono::seconds(seconds), false);
    };
    const std::vector<Case> cases = {
        {"299 s", freshness("a", "fresh", secondsBefore(299)), true},
        {"fractional",
         freshness("a", "fresh", formatISO8601(fixture.now - std::chrono::seconds(5), true)), true},
        {"300 s", freshness("a", "fresh", secondsBefore(300)), false},
        {"future", freshness("a", "fresh", secondsBefore(-5)), false},
        {"600 limit", freshness("a", "fresh", secondsBefore(10), 600), false},
        {"no date", freshness("a", "fresh", std::nullopt), false},
        {"other date form", freshness("a", "fresh", "2024-01-01"), false},
        {"other status", freshness("a", "stale", secondsBefore(10)), false},
    };
    for (const auto& c : cases) {
        const auto result = provider->interpretLookupResponse(
            lookupResponse({releaseRecord("a")}, versionOne({c.element})), plainBatch({"a"}),
            Policy::reloadIgnoringCache);
        ASSERT_TRUE(result.entries.contains("a")) << c.name;
        // A record that is not fresh keeps its entry but loses its offer and is failed.
        EXPECT_EQ(result.entries.at("a").latestVersion.has_value(), c.fresh) << c.name;
        EXPECT_EQ(result.failedIDs.contains("a"), !c.fresh) << c.name;
        EXPECT_EQ(errorMessage(result.error),
                  c.fresh ? "" : "Some catalog source checks could not be completed.")
            << c.name;
        if (!c.fresh) {
            EXPECT_EQ(result.failureMessages.at("a"), notFreshNotice) << c.name;
        } else if (c.element.contains("lastSuccessfulCheckAt")) {
            EXPECT_EQ(result.entries.at("a").sourceCheckedAt,
                      parseHostedCatalogCheckDate(
                          c.element.at("lastSuccessfulCheckAt").get<std::string>()));
        }
    }
}

JSON policyOnlyRecordJSON(std::string_view bundle) {
    return JSON{{"bundleIdentifier", bundle},
                {"teamIdentifier", "ABCDE12345"},
                {"updateChannel", "Sparkle"},
                {"updateSource",
                 {{"type", "sparkle"},
                  {"url", "https://example.com/appcast.xml"},
                  {"expectedBundleIdentifier", bundle},
                  {"expectedTeamIdentifier", "ABCDE12345"}}},
                {"updatePolicy",
                 {{"management", "standard"},
                  {"sparkleStableChannelPolicy",
                   {{"bundleIdentifier", bundle},
                    {"teamIdentifier", "ABCDE12345"},
                    {"publicEDKey", "key"},
                    {"feedURL", "https://example.com/appcast.xml"},
                    {"minimumInstalledVersion", "1.0"},
                    {"preferenceKey", "SUChannel"},
                    {"minimumPreferenceValue", 1},
                    {"channels", {"beta"}}}}}}};
}

TEST(HostedCatalogResponseTest, PolicyFreshnessVouchesOnlyForAPolicyRecordOfAMatchingIdentity) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    const auto failedFor = [&](JSON record, JSON element,
                               std::vector<HostedCatalogApplicationIdentity> identities) {
        const auto result = provider->interpretLookupResponse(
            lookupResponse({std::move(record)}, versionOne({std::move(element)})),
            batchWith({"com.example.app"}, std::move(identities)), Policy::useCache);
        return result.failedIDs.contains("com.example.app");
    };
    const auto policy = freshness("com.example.app", "policy", std::nullopt);
    EXPECT_FALSE(
        failedFor(policyOnlyRecordJSON("com.example.app"), policy, {identity("COM.example.app")}));
    EXPECT_TRUE(failedFor(policyOnlyRecordJSON("com.example.app"), policy,
                          {identity("com.example.app", "ZZZZZ99999")}));
    EXPECT_TRUE(failedFor(policyOnlyRecordJSON("com.example.app"), policy, {}));
    EXPECT_TRUE(failedFor(policyOnlyRecordJSON("com.example.app"),
                          freshness("com.example.app", "policy", std::nullopt, 600),
                          {identity("com.example.app")}));
    EXPECT_TRUE(failedFor(policyOnlyRecordJSON("com.example.app"),
                          freshness("com.example.app", "policy", "2024-01-01T00:00:00Z"),
                          {identity("com.example.app")}));
    EXPECT_TRUE(failedFor(releaseRecord("com.example.app"), policy, {identity("com.example.app")}));
}

JSON decision(std::string_view bundle, std::string_view team, std::string_view status,
              std::optional<std::string> variant = {}, std::string_view appID = uuidA) {
    JSON source = {{"appID", appID}, {"sourceID", uuidB}, {"catalogRevision", uuidC}};
    if (variant) {
        source["sourceVariant"] = *variant;
    }
    return JSON{{"bundleIdentifier", bundle},
                {"teamIdentifier", team},
                {"status", status},
                {"source", source}};
}

TEST(HostedCatalogResponseTest, WithdrawnSourcesRemoveTheRecordUnlessAnActiveDecisionOverrides) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    struct Case {
        std::string name;
        std::vector<JSON> decisions;
        bool withdrawn;
    };
    const std::vector<Case> cases = {
        {"withdrawn", {decision("com.example.app", "ABCDE12345", "withdrawn")}, true},
        {"active in other case",
         {decision("com.example.app", "ABCDE12345", "withdrawn"),
          decision("COM.EXAMPLE.APP", "abcde12345", "active")},
         false},
        {"active for another variant",
         {decision("com.example.app", "ABCDE12345", "withdrawn"),
          decision("com.example.app", "ABCDE12345", "active", "beta")},
         true},
        {"source id not a UUID",
         {decision("com.example.app", "ABCDE12345", "withdrawn", std::nullopt, "app-1")},
         false},
        {"other team", {decision("com.example.app", "ZZZZZ99999", "withdrawn")}, false},
        {"variant the copy lacks",
         {decision("com.example.app", "ABCDE12345", "withdrawn", "beta")},
         false},
    };
    for (const auto& c : cases) {
        const auto result = provider->interpretLookupResponse(
            lookupResponse({releaseRecord("com.example.app")},
                           JSON{{"supportDecisions", c.decisions}}),
            batchWith({"com.example.app"}, {identity("Com.Example.App")}), Policy::useCache);
        EXPECT_EQ(result.entries.contains("com.example.app"), !c.withdrawn) << c.name;
        EXPECT_EQ(result.failedIDs.contains("com.example.app"), c.withdrawn) << c.name;
        // A withdrawn source alone is no error of the batch.
        EXPECT_FALSE(result.error) << c.name;
        if (c.withdrawn) {
            EXPECT_EQ(result.failureMessages.at("com.example.app"), updateSourceUnavailableMessage);
        }
    }
}

TEST(HostedCatalogResponseTest, ServiceFailuresBlockTheirRecordAndSetTheBatchError) {
    ProviderFixture fixture;
    const auto result = fixture.provider()->interpretLookupResponse(
        lookupResponse(
            {releaseRecord("a"), releaseRecord("b")},
            JSON{{"lookupFailures",
                  {{{"bundleIdentifier", "A"}, {"reason", "native_inspection_pending"}}}}}),
        plainBatch({"a", "b"}), Policy::useCache);
    EXPECT_FALSE(result.entries.contains("a"));
    EXPECT_TRUE(result.entries.contains("b"));
    EXPECT_EQ(result.failedIDs, std::set<std::string>{"a"});
    EXPECT_EQ(errorMessage(result.error), "Some catalog source checks could not be completed.");
    EXPECT_TRUE(result.failureMessages.at("a").starts_with("Verifying installer."));
}

TEST(HostedCatalogResponseTest, AnswersAboutApplicationsNotAskedForAreRefusedOrDropped) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    const auto messageFor = [&](const Data& response) {
        return thrownMessage([&] {
            (void)provider->interpretLookupResponse(response, plainBatch({"a", "B"}),
                                                    Policy::useCache);
        });
    };
    EXPECT_EQ(messageFor(lookupResponse(
                  {}, JSON{{"lookupFailures", {{{"bundleIdentifier", "c"}, {"reason", "x"}}}}})),
              "The update catalog returned failures for unrequested applications.");
    EXPECT_EQ(messageFor(lookupResponse({}, versionOne({freshness("c", "fresh", std::nullopt)}))),
              "The update catalog returned conflicting source freshness.");
    EXPECT_EQ(messageFor(lookupResponse({}, versionOne({freshness("b", "fresh", std::nullopt),
                                                        freshness("B", "fresh", std::nullopt)}))),
              "The update catalog returned conflicting source freshness.");
    // With version 1 a record without freshness is not fresh; for an unrequested one that is a
    // failure nobody asked about.
    EXPECT_EQ(messageFor(lookupResponse({releaseRecord("c")}, versionOne({}))),
              "The update catalog returned failures for unrequested applications.");
    EXPECT_EQ(messageFor(lookupResponse({releaseRecord("a"), releaseRecord("A")})),
              "The update catalog returned conflicting application identities.");

    const auto dropped = provider->interpretLookupResponse(lookupResponse({releaseRecord("c")}),
                                                           plainBatch({"a"}), Policy::useCache);
    EXPECT_TRUE(dropped.entries.empty());
    EXPECT_TRUE(dropped.failedIDs.empty());
    EXPECT_FALSE(dropped.error);
}

TEST(HostedCatalogResponseTest, OneRecordAnswersEveryRequestedSpellingOfItsIdentifier) {
    ProviderFixture fixture;
    const auto result = fixture.provider()->interpretLookupResponse(
        lookupResponse({releaseRecord("com.example.app")}),
        plainBatch({"Com.Example.App", "com.example.app"}), Policy::useCache);
    EXPECT_EQ(result.entries.size(), 2U);
    EXPECT_TRUE(result.entries.contains("Com.Example.App"));
}

TEST(HostedCatalogResponseTest, LatestBuildIsChosenForTheInstalledArchitectures) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    JSON record = releaseRecord("a");
    record["latestBuild"] = "plain";
    record["latestBuildByArchitecture"] = {{"arm64", "1"}, {"x86_64", "2"}, {"universal", "3"}};
    const auto buildFor = [&](std::vector<HostedCatalogApplicationIdentity> identities) {
        return provider
            ->interpretLookupResponse(lookupResponse({record}),
                                      batchWith({"a"}, std::move(identities)), Policy::useCache)
            .entries.at("a")
            .latestBuild;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(buildFor({identity("a", "ABCDE12345", Names{"arm64"})}), "1");
    EXPECT_EQ(buildFor({identity("A", "ABCDE12345", Names{"arm64", "x86_64"})}), "3");
    EXPECT_EQ(buildFor({identity("a", "ABCDE12345")}), std::nullopt);
    EXPECT_EQ(buildFor({identity("a", "ZZZZZ99999", Names{"arm64"})}), std::nullopt);
    EXPECT_EQ(buildFor({}), std::nullopt);
}

TEST(HostedCatalogResponseTest, TrustedInvalidSignatureSourceIsNotOfferedToAVerifiableCopy) {
    ProviderFixture fixture;
    JSON record = releaseRecord("a");
    record.erase("teamIdentifier");
    record["updateSource"] = {{"type", "vendorDownloadArtifact"}};
    record["updatePolicy"] = {{"userTrustedInvalidSignatureSourceHost", "downloads.example.com"}};
    const auto offeredTo = [&](std::vector<HostedCatalogApplicationIdentity> identities) {
        return fixture.provider()
            ->interpretLookupResponse(lookupResponse({record}),
                                      batchWith({"a"}, std::move(identities)), Policy::useCache)
            .entries.contains("a");
    };
    EXPECT_FALSE(offeredTo({identity("a")}));
    EXPECT_TRUE(offeredTo({identity("a", "not-a-team")}));
    EXPECT_TRUE(offeredTo({}));
}

TEST(HostedCatalogResponseTest, MalformedAnswersFailTheBatch) {
    ProviderFixture fixture;
    const auto provider = fixture.provider();
    for (const std::string body :
         {"not json", R"({"applications":[1]})",
          R"({"applications":[],"sourceFreshnessVersion":"1"})",
          R"({"applications":[{"bundleIdentifier":"a","malformed":true}]})"}) {
        EXPECT_THROW((void)provider->interpretLookupResponse(testing::bytes(body),
                                                             plainBatch({"a"}), Policy::useCache),
                     JSONDecodingError)
            << body;
    }
}

TEST(HostedCatalogResponseTest, WithoutARecordReaderNothingIsOfferedAndTheBatchSaysSo) {
    ProviderFixture fixture;
    const auto provider =
        fixture.provider([](auto& configuration) { configuration.recordReader = {}; });
    const auto result = provider->interpretLookupResponse(lookupResponse({releaseRecord("a")}),
                                                          plainBatch({"a", "b"}), Policy::useCache);
    EXPECT_TRUE(result.entries.empty());
    EXPECT_EQ(result.failedIDs, std::set<std::string>{"a"});
    EXPECT_EQ(errorMessage(result.error), "Veltrane catalog records cannot be read by this build.");
}

TEST(HostedCatalogResponseTest, MigrationSuggestionsAreCountedForEveryAnswer) {
    ProviderFixture fixture;
    JSON candidate = releaseRecord("b");
    candidate["homebrewAdoptionCandidate"] = {{"token", "b"}};
    (void)fixture.provider()->interpretLookupResponse(
        lookupResponse({releaseRecord("a"), candidate}), plainBatch({"a"}), Policy::useCache);
    (void)fixture.provider()->interpretLookupResponse(lookupResponse({}), plainBatch({"a"}),
                                                      Policy::useCache);
    EXPECT_EQ(fixture.log.messages("homebrew-migration"),
              (std::vector<std::string>{
                  "Hosted migration suggestions received; applications=2; candidates=1.",
                  "Hosted migration suggestions received; applications=0; candidates=0."}));
}

TEST(HostedCatalogResponseTest, MetadataSourcesMustBePublicHTTPS) {
    ProviderFixture fixture;
    std::vector<std::string> fetched;
    const auto provider = fixture.provider([&](auto& configuration) {
        configuration.metadataRequestBuilder = [](const URL& url) { return HTTPRequest(url); };
        configuration.metadataDataLoader = [&](const HTTPRequest& request, std::stop_token) {
            fetched.push_back(request.url->absoluteString());
            return testing::bytes("feed");
        };
    });
    for (const char* refused : {"http://example.com/feed.xml", "https://192.168.1.2/feed.xml",
                                "https://printer.local/feed.xml"}) {
        EXPECT_EQ(thrownMessage(
                      [&] { (void)provider->fetchMetadataSource(*URL::fromString(refused), {}); }),
                  "Hosted catalog metadata sources must use public HTTPS.");
    }
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(
        testing::text(provider->fetchMetadataSource(*URL::fromString("https://example.com/f"), {})),
        "feed");
    EXPECT_EQ(fetched, std::vector<std::string>{"https://example.com/f"});
}

} // namespace
} // namespace veltrane
