// The hosted catalog client against a loopback HTTPS server that answers like the service.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Services/VeltraneHTTPClient.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

namespace veltrane {
namespace {

using testing::LogCapture;
using testing::LoopbackServer;
using testing::TestCertificate;

constexpr std::string_view requestID = "6F9619FF-8B86-4011-B42D-00CF4FC964FF";

class HostedCatalogTransportTest : public ::testing::Test {
protected:
    HostedCatalogTransportTest()
        : server_(LoopbackServer::Scheme::https, TestCertificate::shared()) {}

    VeltraneHTTPClient client() {
        auto configuration = testing::loopbackClientConfiguration();
        return VeltraneHTTPClient(std::move(configuration), networkLog_);
    }

    std::shared_ptr<const HostedCatalogProvider> provider() {
        HostedCatalogProvider::Configuration configuration(
            *URL::fromString(server_.url("/v1/catalog/lookup")));
        configuration.freshnessNow = [] { return systemClock().now(); };
        configuration.retrySleep = [](std::stop_token) {};
        configuration.dataLoader =
            HostedCatalogProvider::defaultDataLoader(client(), &log_, systemClock());
        configuration.metadataDataLoader =
            HostedCatalogProvider::defaultMetadataDataLoader(client());
        configuration.architecture = VeltraneArchitecture::arm64;
        configuration.systemVersion = "15.0.0";
        configuration.recordReader = testing::testRecordReader();
        configuration.inventoryConfigurationCheck = [](const JSON&) { return true; };
        configuration.clientIdentifier = "com.example.veltrane";
        configuration.log = &log_;
        return std::make_shared<const HostedCatalogProvider>(std::move(configuration));
    }

    // Answers lookups like the service: a fresh record for every requested identifier; refuses
    // requests a real service would refuse.
    void serveLookups() {
        server_.on("POST", "/v1/catalog/lookup", [](const auto& request, auto& response) {
            const JSON body = parseJSON(request.body);
            const bool wellFormed =
                request.header("Content-Type") == "application/json" &&
                request.header("Accept") == "application/json" &&
                request.header("X-Veltrane-Client") == "com.example.veltrane" &&
                request.body.size() <= hostedCatalogMaximumRequestBytes &&
                std::all_of(
                    hostedCatalogCapabilityFlags.begin(), hostedCatalogCapabilityFlags.end(),
                    [&](std::string_view flag) { return body.value(std::string(flag), false); });
            if (!wellFormed) {
                response.status = 400;
                response.body = R"({"code":"invalid_request"})";
                return;
            }
            std::vector<JSON> records;
            JSON freshness = JSON::array();
            for (const auto& identifier : body.at("bundleIdentifiers")) {
                records.push_back(testing::releaseRecord(identifier.get<std::string>()));
                freshness.push_back(
                    {{"bundleIdentifier", identifier},
                     {"status", "fresh"},
                     {"lastSuccessfulCheckAt", formatISO8601(systemClock().now(), true)},
                     {"maxAgeSeconds", 300}});
            }
            response.setHeader("Content-Type", "application/json");
            response.setHeader("X-Veltrane-Request-ID", std::string(requestID));
            response.body = testing::text(
                testing::lookupResponse(std::move(records), JSON{{"sourceFreshnessVersion", 1},
                                                                 {"sourceFreshness", freshness}}));
        });
    }

    void serveError(int status, std::string body) {
        server_.on("POST", "/v1/catalog/lookup", [status, body](const auto&, auto& response) {
            response.status = status;
            response.body = body;
        });
    }

    LoopbackServer server_;
    LogCapture networkLog_;
    LogCapture log_;
};

TEST_F(HostedCatalogTransportTest, LookupPostsTheRequestAndTrustsAFreshAnswer) {
    serveLookups();
    const auto outcome = provider()->lookupEntries(
        {testing::makeTestItem(),
         testing::makeTestItem([](auto& item) { item.bundleIdentifier = "org.other"; })},
        CatalogMetadataRefreshPolicy::reloadIgnoringCache, {});
    EXPECT_EQ(outcome.entries.size(), 2U);
    EXPECT_EQ(outcome.entries.at("com.example.app").latestVersion, "2.0");
    EXPECT_TRUE(outcome.entries.at("com.example.app").sourceCheckedAt.has_value());
    EXPECT_FALSE(outcome.failure);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    const JSON body = parseJSON(requests[0].body);
    EXPECT_EQ(body.at("applicationIdentities").size(), 2U); // both copies are signed
    const auto lines = log_.messages("catalog-request");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with(
        "Hosted catalog response; requestID=" + UUID::fromString(requestID)->lowercaseString() +
        "; status=200; duration="))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" seconds.")) << lines[0];
}

TEST_F(HostedCatalogTransportTest, ServiceFailuresAndWithdrawnSourcesReachTheOutcome) {
    server_.on("POST", "/v1/catalog/lookup", [](const auto&, auto& response) {
        response.body = testing::text(testing::lookupResponse(
            {testing::releaseRecord("com.example.app"), testing::releaseRecord("org.other")},
            JSON{{"lookupFailures",
                  {{{"bundleIdentifier", "com.example.app"}, {"reason", "source_not_fresh"}}}},
                 {"supportDecisions",
                  {{{"bundleIdentifier", "org.other"},
                    {"teamIdentifier", "ABCDE12345"},
                    {"status", "withdrawn"},
                    {"source",
                     {{"appID", "11111111-1111-4111-8111-111111111111"},
                      {"sourceID", "22222222-2222-4222-8222-222222222222"},
                      {"catalogRevision", "33333333-3333-4333-8333-333333333333"}}}}}}}));
    });
    const auto outcome = provider()->lookupEntries(
        {testing::makeTestItem(),
         testing::makeTestItem([](auto& item) { item.bundleIdentifier = "org.other"; })},
        CatalogMetadataRefreshPolicy::useCache, {});
    // Not fresh: the entry stays without its offer. Withdrawn: no entry at all.
    ASSERT_TRUE(outcome.entries.contains("com.example.app"));
    EXPECT_FALSE(outcome.entries.at("com.example.app").latestVersion);
    EXPECT_FALSE(outcome.entries.contains("org.other"));
    EXPECT_EQ(outcome.failedBundleIdentifiers,
              (std::set<std::string>{"com.example.app", "org.other"}));
    EXPECT_EQ(outcome.failureMessagesByBundleIdentifier.at("org.other"),
              updateSourceUnavailableMessage);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->errorDescription,
              "Catalog lookup failed for 2 applications: Some catalog source checks could not be "
              "completed.");
}

TEST_F(HostedCatalogTransportTest, ErrorStatusesCarryTheServiceCodeWhenItIsAString) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> code;
    };
    for (const Case& c : {Case{503, R"({"code":"upstream_deadline"})", "upstream_deadline"},
                          Case{500, "Internal Server Error", std::nullopt},
                          Case{502, R"({"code":7})", std::nullopt}}) {
        serveError(c.status, c.body);
        try {
            (void)provider()->lookUpBatch(testing::plainBatch({"com.example.app"}), false, 8, false,
                                          {});
            ADD_FAILURE() << c.status;
        } catch (const HostedCatalogHTTPError& error) {
            EXPECT_EQ(error.statusCode(), c.status);
            EXPECT_EQ(error.code(), c.code) << c.body;
        }
    }
    EXPECT_TRUE(log_.messages("catalog-request").empty()); // no request ID, no line
}

TEST_F(HostedCatalogTransportTest, FailingServiceFailsTheLookupWithItsStatus) {
    serveError(503, R"({"code":"catalog_database_unavailable"})");
    try {
        (void)provider()->lookupEntries({testing::makeTestItem()},
                                        CatalogMetadataRefreshPolicy::useCache, {});
        ADD_FAILURE() << "the only batch failed";
    } catch (const HostedCatalogHTTPError& error) {
        EXPECT_EQ(error.statusCode(), 503);
    }
    EXPECT_EQ(server_.requestCount("/v1/catalog/lookup"), 2U); // one retry
}

TEST_F(HostedCatalogTransportTest, NestedPoliciesArriveOverTheSameEndpoint) {
    server_.on("POST", "/v1/catalog/lookup", [](const auto& request, auto& response) {
        if (request.body != hostedInventoryPolicyRequestBody) {
            response.status = 400;
            return;
        }
        response.body = R"({"inventoryPolicies":[{"bundleIdentifier":"com.editor","name":"Editor",)"
                        R"("catalogRevision":"11111111-1111-4111-8111-111111111111",)"
                        R"("configuration":{}}]})";
    });
    const auto policies = provider()->inventoryPolicies({});
    ASSERT_EQ(policies.size(), 1U);
    EXPECT_EQ(policies[0]->document.at("bundleIdentifier"), "com.editor");
}

TEST_F(HostedCatalogTransportTest, AnswerThatNeverEndsTimesOut) {
    testing::Gate& gate = server_.makeGate();
    server_.on("POST", "/v1/catalog/lookup", [&gate](const auto&, auto& response) {
        response.contentLength = 100;
        response.bodyWriter = [&gate](testing::BodyStream& stream) {
            stream.write(R"({"applications":[)");
            gate.wait();
            return false;
        };
    });
    try {
        (void)provider()->lookUpBatch(testing::plainBatch({"com.example.app"}), false, 1, false,
                                      {});
        ADD_FAILURE() << "a stalled answer was accepted";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
    }
    gate.open();
}

TEST_F(HostedCatalogTransportTest, MetadataLoaderReportsTheStatusOfAFailedSource) {
    server_.serveText("/feed.xml", "missing", "text/plain", 404);
    const auto loader = HostedCatalogProvider::defaultMetadataDataLoader(client());
    EXPECT_EQ(testing::thrownMessage([&] {
                  (void)loader(HTTPRequest(*URL::fromString(server_.url("/feed.xml"))), {});
              }),
              "Catalog source returned HTTP 404.");
}

} // namespace
} // namespace veltrane
