#include "Veltrane/Catalog/HostedCatalogProtocol.h"

#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/HTTPTypes.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"

namespace veltrane {
namespace {

using testing::bytes;
using testing::text;

JSON encode(const std::optional<std::vector<HostedCatalogApplicationIdentity>>& identities,
            const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStore,
            bool previews = false) {
    return parseJSON(text(encodeHostedCatalogLookupRequest(
        {"com.Example.App", "org.other"}, identities, appStore, "arm64", "15.2.0", previews)));
}

TEST(HostedCatalogProtocolTest, RequestBodyWritesEveryFlagTrueThenTheBatchInOrder) {
    const JSON body = encode(std::nullopt, std::nullopt, true);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 46U); // 41 flags + 5 (no App Store identities)
    for (std::size_t index = 0; index < hostedCatalogCapabilityFlags.size(); ++index) {
        EXPECT_EQ(keys[index], hostedCatalogCapabilityFlags[index]);
        EXPECT_EQ(body.at(keys[index]), true) << keys[index];
    }
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 41, keys.end()),
              (std::vector<std::string>{"bundleIdentifiers", "applicationIdentities",
                                        "architecture", "systemVersion", "includesEdenPreviews"}));
    // Identifiers keep their spelling; an absent identity list is still sent, empty.
    EXPECT_EQ(body.at("bundleIdentifiers"), JSON({"com.Example.App", "org.other"}));
    EXPECT_EQ(body.at("applicationIdentities"), JSON::array());
    EXPECT_EQ(body.at("architecture"), "arm64");
    EXPECT_EQ(body.at("systemVersion"), "15.2.0");
    EXPECT_EQ(body.at("includesEdenPreviews"), true);
    // An empty App Store list is left out like an absent one.
    EXPECT_FALSE(encode(std::vector<HostedCatalogApplicationIdentity>{},
                        std::vector<HostedCatalogAppStoreIdentity>{})
                     .contains("appStoreIdentities"));
}

TEST(HostedCatalogProtocolTest, IdentitiesLeaveAbsentFieldsOutInsteadOfWritingNull) {
    const JSON body = encode(
        std::vector<HostedCatalogApplicationIdentity>{
            {"com.example.app", "ABCDE12345", std::nullopt, std::nullopt},
            {"com.example.app", "ABCDE12345", "stable", std::vector<std::string>{"arm64"}}},
        std::vector<HostedCatalogAppStoreIdentity>{
            {"com.example.app", std::nullopt, "de", std::nullopt, std::nullopt},
            {"com.example.app", "123", "us", "ABCDE12345", "ios-on-mac"}});
    EXPECT_EQ(serializeJSON(body.at("applicationIdentities")),
              R"([{"bundleIdentifier":"com.example.app","teamIdentifier":"ABCDE12345"},)"
              R"({"bundleIdentifier":"com.example.app","teamIdentifier":"ABCDE12345",)"
              R"("sourceVariant":"stable","installedArchitectures":["arm64"]}])");
    EXPECT_EQ(serializeJSON(body.at("appStoreIdentities")),
              R"([{"bundleIdentifier":"com.example.app","country":"de"},)"
              R"({"bundleIdentifier":"com.example.app","productID":"123","country":"us",)"
              R"("teamIdentifier":"ABCDE12345","platform":"ios-on-mac"}])");
}

TEST(HostedCatalogProtocolTest, ExtrasDecodeStrictlyAndAbsentListsAreEmpty) {
    const auto plain = decodeHostedCatalogLookupFailures(parseJSON(R"({"applications":[]})"));
    EXPECT_EQ(plain, HostedCatalogLookupFailures{});
    EXPECT_FALSE(plain.sourceFreshness.has_value());

    const auto full = decodeHostedCatalogLookupFailures(parseJSON(R"({"applications":[],
        "sourceFreshnessVersion":1,
        "sourceFreshness":[{"bundleIdentifier":"a","status":"fresh","maxAgeSeconds":300,
                            "lastSuccessfulCheckAt":"2024-01-01T00:00:00Z"}],
        "lookupFailures":[{"bundleIdentifier":"a","reason":"x"}],
        "supportDecisions":[{"bundleIdentifier":"a","teamIdentifier":"T","status":"active",
            "source":{"appID":"1","sourceID":"2","catalogRevision":"3","sourceVariant":"v"}}],
        "unknown":{"ignored":true}})"));
    EXPECT_EQ(full.sourceFreshnessVersion, 1);
    ASSERT_EQ(full.sourceFreshness->size(), 1U);
    EXPECT_EQ(full.sourceFreshness->front().maxAgeSeconds, 300.0);
    EXPECT_EQ(full.lookupFailures.front().reason, "x");
    EXPECT_EQ(full.supportDecisions.front().source.sourceVariant, "v");

    // A decision without its source, or a freshness element without its age, fails the body.
    for (
        const char* malformed :
        {R"({"applications":[],"supportDecisions":[{"bundleIdentifier":"a","teamIdentifier":"T","status":"active"}]})",
         R"({"applications":[],"sourceFreshness":[{"bundleIdentifier":"a","status":"fresh"}]})",
         R"({"applications":[],"lookupFailures":{"bundleIdentifier":"a"}})"}) {
        EXPECT_THROW((void)decodeHostedCatalogLookupFailures(parseJSON(malformed)),
                     JSONDecodingError)
            << malformed;
    }
}

TEST(HostedCatalogProtocolTest, RecordsAreKeyedByTheirOwnIdentifierOrTheirKey) {
    const auto listed = decodeHostedCatalogRecords(parseJSON(
        R"({"applications":[{"bundleIdentifier":"a","v":1},{"name":"no id"},{"bundleIdentifier":""},
                            {"bundleIdentifier":"a","v":2},{"bundleIdentifier":"A"}]})"));
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed.at("a").at("v"), 2); // a later record replaces an earlier one
    EXPECT_TRUE(listed.contains("A"));    // keys are exact

    const auto keyed = decodeHostedCatalogRecords(
        parseJSON(R"({"k1":{"bundleIdentifier":"own"},"k2":{"latestVersion":"1"}})"));
    EXPECT_TRUE(keyed.contains("own"));
    EXPECT_TRUE(keyed.contains("k2"));

    for (const char* malformed :
         {R"([])", R"({"applications":[1]})", R"({"sourceFreshnessVersion":1})",
          R"({"applications":[{"bundleIdentifier":5}]})"}) {
        EXPECT_THROW((void)decodeHostedCatalogRecords(parseJSON(malformed)), JSONDecodingError)
            << malformed;
    }
}

TEST(HostedCatalogProtocolTest, CheckDatesParseWithAndWithoutFractionalSeconds) {
    EXPECT_EQ(parseHostedCatalogCheckDate("2024-01-01T00:00:00Z"), TestClock::defaultStart);
    EXPECT_EQ(parseHostedCatalogCheckDate("2024-01-01T00:00:00.500Z"),
              TestClock::defaultStart + std::chrono::milliseconds(500));
    EXPECT_FALSE(parseHostedCatalogCheckDate("2024-01-01 00:00:00"));
    EXPECT_FALSE(parseHostedCatalogCheckDate("1704067200"));
}

TEST(HostedCatalogProtocolTest, ErrorCodeIsTheStringCodeOfAJSONObjectBodyOnly) {
    EXPECT_EQ(hostedCatalogErrorCode(bytes(R"({"code":"upstream_deadline"})")),
              "upstream_deadline");
    EXPECT_EQ(hostedCatalogErrorCode(bytes(R"({"code":503})")), std::nullopt);
    EXPECT_EQ(hostedCatalogErrorCode(bytes(R"(["code"])")), std::nullopt);
    EXPECT_EQ(hostedCatalogErrorCode(bytes("Service Unavailable")), std::nullopt);
    EXPECT_EQ(hostedCatalogErrorCode(bytes("")), std::nullopt);
    EXPECT_STREQ(HostedCatalogHTTPError(503, "upstream_deadline").what(),
                 "Veltrane catalog returned HTTP 503.");
}

TEST(HostedCatalogProtocolTest, TemporaryAndSplittableFailures) {
    struct Case {
        std::exception_ptr error;
        bool temporary;
        bool splittable;
        bool upstream;
    };
    const auto http = [](int status, std::optional<std::string> code = std::nullopt) {
        return std::make_exception_ptr(HostedCatalogHTTPError(status, std::move(code)));
    };
    const auto url = [](URLError::Code code) { return std::make_exception_ptr(URLError(code)); };
    const std::vector<Case> cases = {
        {http(500), true, true, false},
        {http(502), true, true, false},
        {http(503), true, false, false},
        {http(504), true, false, false},
        {http(408), true, false, false},
        {http(501), false, false, false},
        {http(404), false, false, false},
        {http(500, "upstream_deadline"), true, false, true},
        {http(502, "upstream_transport"), true, false, true},
        {http(500, "UPSTREAM_DEADLINE"), true, true, false}, // codes compare exactly
        {http(503, "catalog_database_unavailable"), true, false, true},
        {url(URLError::Code::timedOut), true, false, false},
        {url(URLError::Code::networkConnectionLost), true, false, false},
        {url(URLError::Code::cannotConnectToHost), true, false, false},
        {url(URLError::Code::dnsLookupFailed), true, false, false},
        {url(URLError::Code::cannotFindHost), false, false, false},
        {std::make_exception_ptr(JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, "", "")),
         false, false, false},
        {nullptr, false, false, false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        EXPECT_EQ(isTemporaryHostedCatalogFailure(c.error), c.temporary) << index;
        EXPECT_EQ(isSplittableHostedCatalogFailure(c.error), c.splittable) << index;
        EXPECT_EQ(hasTemporaryUpstreamCode(c.error), c.upstream) << index;
    }
}

TEST(HostedCatalogProtocolTest, MergingApplicationIdentitiesDropsWhatTheCopiesDisagreeAbout) {
    const std::vector<std::string> a{"arm64"};
    const std::vector<std::string> b{"arm64", "x86_64"};
    const auto merged = mergedApplicationIdentities({
        {"com.example.App", "abcde12345", "stable", a},
        {"org.zed", "ZZZZZ11111", std::nullopt, std::nullopt},
        {"COM.EXAMPLE.APP", "ABCDE12345", "stable", a}, // same key, later spelling wins
        {"com.three", "THREE33333", std::nullopt, a},
        {"com.three", "THREE33333", std::nullopt, a},
        {"com.three", "THREE33333", std::nullopt, b},
        {"com.variant", "VVVVV11111", "one", a},
        {"com.variant", "VVVVV11111", "two", a},
        {"com.variant", "VVVVV11111", "two", a}, // disagreement is not undone
    });
    ASSERT_EQ(merged.size(), 4U);
    EXPECT_EQ(merged[0],
              (HostedCatalogApplicationIdentity{"COM.EXAMPLE.APP", "ABCDE12345", "stable", a}));
    EXPECT_EQ(merged[1], (HostedCatalogApplicationIdentity{"com.three", "THREE33333", std::nullopt,
                                                           std::nullopt}));
    EXPECT_EQ(merged[2], (HostedCatalogApplicationIdentity{"com.variant", "VVVVV11111",
                                                           std::nullopt, std::nullopt}));
    EXPECT_EQ(merged[3].bundleIdentifier, "org.zed");

    const auto appStore =
        mergedAppStoreIdentities({{"com.a", "1", "us", std::nullopt, std::nullopt},
                                  {"com.a", "2", "de", std::nullopt, std::nullopt},
                                  {"COM.A", "3", "US", std::nullopt, std::nullopt}});
    ASSERT_EQ(appStore.size(), 2U);
    EXPECT_EQ(appStore[0].country, "de");
    EXPECT_EQ(appStore[1].productID, "3");
}

TEST(HostedCatalogProtocolTest, NoticesKnowThreeReasonsExactlyAndKeepTheFirstPerApplication) {
    const std::vector<HostedCatalogLookupFailures::Failure> failures = {
        {"Com.A", "source_withdrawn"},
        {"com.a", "source_not_fresh"},
        {"com.b", "SOURCE_WITHDRAWN"},
        {"com.c", "native_inspection_pending"},
    };
    const auto map = sourceStatusNoticeMap(sourceStatusNotices(failures));
    ASSERT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at("com.a"), updateSourceUnavailableMessage);
    EXPECT_EQ(map.at("com.c"), "Verifying installer. Veltrane is checking the publisher\u2019s "
                               "package before offering this update.");
    EXPECT_TRUE(hasUnwithdrawnLookupFailure(failures));
    EXPECT_FALSE(hasUnwithdrawnLookupFailure(
        std::vector<HostedCatalogLookupFailures::Failure>{{"com.a", "source_withdrawn"}}));
    EXPECT_FALSE(hasUnwithdrawnLookupFailure(std::vector<HostedCatalogLookupFailures::Failure>{}));

    const std::vector<HostedCatalogApplicationIdentity> identities = {
        {"Com.Example", " abcde12345\n", std::nullopt, std::nullopt},
        {"com.bad", "ABCDE-1234", std::nullopt, std::nullopt}};
    EXPECT_TRUE(hasVerifiableApplicationIdentity(identities, "com.example"));
    EXPECT_FALSE(hasVerifiableApplicationIdentity(identities, "com.bad"));
    EXPECT_FALSE(hasVerifiableApplicationIdentity(identities, "com.other"));
}

} // namespace
} // namespace veltrane
