#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Services/HTTPTypes.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"

namespace veltrane {
namespace {

using testing::bytes;
using testing::ProviderFixture;
using testing::ScriptedRequest;

JSON policy(std::string bundle, std::optional<std::string> team = "ABCDE12345",
            std::string revision = "11111111-1111-4111-8111-111111111111") {
    JSON value = {{"bundleIdentifier", bundle},
                  {"name", "Editor"},
                  {"catalogRevision", revision},
                  {"configuration", {{"kind", "extensions"}}}};
    if (team) {
        value["teamIdentifier"] = *team;
    }
    return value;
}

Data answer(std::vector<JSON> policies) {
    return bytes(serializeJSON(JSON{{"inventoryPolicies", JSON(std::move(policies))}}));
}

// A provider whose nested inventory accepts configurations of kind "extensions".
std::shared_ptr<const HostedCatalogProvider> policyProvider(ProviderFixture& fixture) {
    return fixture.provider([](auto& configuration) {
        configuration.inventoryConfigurationCheck = [](const JSON& configurationValue) {
            return configurationValue.value("kind", "") == "extensions";
        };
    });
}

TEST(HostedCatalogInventoryPoliciesTest, SendsTheFixedBodyAndReturnsThePoliciesInOrder) {
    ProviderFixture fixture;
    fixture.service.setRespond([](const ScriptedRequest&) {
        return answer({policy("b"), policy("a", std::nullopt)});
    });
    const auto policies = policyProvider(fixture)->inventoryPolicies({});
    ASSERT_EQ(policies.size(), 2U);
    EXPECT_EQ(policies[0]->document.at("bundleIdentifier"), "b");
    EXPECT_EQ(policies[1]->document.at("configuration").at("kind"), "extensions");

    const auto requests = fixture.service.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(serializeJSON(requests[0].body), hostedInventoryPolicyRequestBody);
    EXPECT_EQ(hostedInventoryPolicyRequestBody.size(), 62U);
    EXPECT_EQ(requests[0].request.timeoutSeconds, 8);
    EXPECT_EQ(requests[0].request.effectiveMethod(), "POST");
    EXPECT_FALSE(requests[0].request.value("Cache-Control"));
}

TEST(HostedCatalogInventoryPoliciesTest, AnAnswerIsAcceptedWholeOrRefusedWhole) {
    std::vector<JSON> hundred(100, policy("a"));
    std::vector<JSON> hundredAndOne(101, policy("a"));
    struct Case {
        std::string name;
        Data response;
        std::optional<URLError::Code> refusal; // none: accepted
        bool decodingError = false;
    };
    const std::vector<Case> cases = {
        {"empty list", answer({}), std::nullopt},
        {"100 policies", answer(hundred), std::nullopt},
        {"101 policies", answer(hundredAndOne), URLError::Code::cannotParseResponse},
        {"revision not a UUID", answer({policy("a"), policy("b", "ABCDE12345", "r1")}),
         URLError::Code::cannotParseResponse},
        {"lower-case team", answer({policy("a", "abcde12345")}),
         URLError::Code::cannotParseResponse},
        {"empty bundle identifier", answer({policy("")}), URLError::Code::cannotParseResponse},
        {"configuration refused", answer({[] {
             JSON p = policy("a");
             p["configuration"] = {{"kind", "other"}};
             return p;
         }()}),
         URLError::Code::cannotParseResponse},
        {"no inventoryPolicies", bytes(R"({"policies":[]})"), std::nullopt, true},
        {"policy without name", bytes(R"({"inventoryPolicies":[{"bundleIdentifier":"a"}]})"),
         std::nullopt, true},
        {"not JSON", bytes("<html>"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        ProviderFixture fixture;
        fixture.service.setRespond([&](const ScriptedRequest&) { return c.response; });
        const auto provider = policyProvider(fixture);
        try {
            (void)provider->fetchInventoryPolicies({});
            EXPECT_FALSE(c.refusal || c.decodingError) << c.name;
        } catch (const URLError& error) {
            EXPECT_EQ(std::optional(error.code()), c.refusal) << c.name;
        } catch (const JSONDecodingError&) {
            EXPECT_TRUE(c.decodingError) << c.name;
        }
    }
}

TEST(HostedCatalogInventoryPoliciesTest, ResponseSizeLimitIsInclusive) {
    const auto padded = [](std::size_t size) {
        std::string body = R"({"inventoryPolicies":[],"pad":")";
        body += std::string(size - body.size() - 2, 'x');
        body += "\"}";
        return bytes(body);
    };
    for (const auto& [size, accepted] :
         std::vector<std::pair<std::size_t, bool>>{{1'048'576, true}, {1'048'577, false}}) {
        ProviderFixture fixture;
        fixture.service.setRespond(
            [&, size = size](const ScriptedRequest&) { return padded(size); });
        try {
            EXPECT_TRUE(policyProvider(fixture)->fetchInventoryPolicies({}).empty());
            EXPECT_TRUE(accepted) << size;
        } catch (const URLError& error) {
            EXPECT_FALSE(accepted) << size;
            EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum);
        }
    }
}

TEST(HostedCatalogInventoryPoliciesTest, OneTemporaryFailureIsRetriedWithoutPermission) {
    struct Case {
        std::vector<int> statuses; // answered in turn; 0 = the policies
        std::optional<int> thrown;
        std::size_t requests;
    };
    for (const Case& c :
         {Case{{503, 0}, std::nullopt, 2}, Case{{503, 503}, 503, 2}, Case{{404}, 404, 1}}) {
        ProviderFixture fixture;
        std::size_t call = 0;
        fixture.service.setRespond([&](const ScriptedRequest&) {
            const int status = c.statuses.at(call++);
            if (status != 0) {
                throw HostedCatalogHTTPError(status, std::nullopt);
            }
            return answer({policy("a")});
        });
        try {
            EXPECT_EQ(policyProvider(fixture)->fetchInventoryPolicies({}).size(), 1U);
            EXPECT_FALSE(c.thrown);
        } catch (const HostedCatalogHTTPError& error) {
            EXPECT_EQ(std::optional(error.statusCode()), c.thrown);
        }
        EXPECT_EQ(fixture.service.requests().size(), c.requests);
        EXPECT_EQ(fixture.log.messages("catalog-retry").size(),
                  c.statuses.front() == 503 ? 1U : 0U);
    }
}

TEST(HostedCatalogInventoryPoliciesTest, WithoutAConfigurationCheckNoPolicyIsTrusted) {
    ProviderFixture fixture;
    fixture.service.setRespond([](const ScriptedRequest&) { return answer({policy("a")}); });
    try {
        (void)fixture.provider()->fetchInventoryPolicies({});
        ADD_FAILURE() << "accepted unchecked configurations";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::cannotParseResponse);
    }
    // An empty answer has nothing to vouch for.
    fixture.service.setRespond([](const ScriptedRequest&) { return answer({}); });
    EXPECT_TRUE(fixture.provider()->fetchInventoryPolicies({}).empty());
}

} // namespace
} // namespace veltrane
