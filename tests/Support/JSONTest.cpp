#include "Veltrane/Support/JSON.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using namespace std::chrono;

enum class Channel { stable, beta };
inline constexpr auto channelRawValues =
    makeRawValueTable<Channel>({{Channel::stable, "stable"}, {Channel::beta, "beta-channel"}});
std::string_view toRawValue(Channel channel) {
    return channelRawValues.toRaw(channel);
}
std::optional<Channel> fromRawValue(std::string_view raw, std::type_identity<Channel>) {
    return channelRawValues.fromRaw(raw);
}

enum class Level { low, high };
inline constexpr auto levelRawValues =
    makeRawValueTable<Level, std::int64_t>({{Level::low, 1}, {Level::high, 5}});
std::int64_t toRawValue(Level level) {
    return levelRawValues.toRaw(level);
}
std::optional<Level> fromRawValue(std::int64_t raw, std::type_identity<Level>) {
    return levelRawValues.fromRaw(raw);
}

// A type coded as one string, with its own validation.
struct Version {
    int major = 0;
    int minor = 0;
    friend bool operator==(const Version&, const Version&) = default;
    friend auto operator<=>(const Version&, const Version&) = default;
};
void encodeJSON(JSONWriter& w, const Version& v) {
    w.value(std::to_string(v.major) + "." + std::to_string(v.minor));
}
Version decodeJSON(const JSONReader& r, std::type_identity<Version>) {
    const auto text = r.value<std::string>();
    Version version;
    if (std::sscanf(text.c_str(), "%d.%d", &version.major, &version.minor) != 2) {
        throw r.dataCorrupted("not a version: " + text);
    }
    return version;
}

struct Release {
    Version version;
    std::optional<Date> publishedAt;
    friend bool operator==(const Release&, const Release&) = default;
};
void encodeJSON(JSONWriter& w, const Release& v) {
    w.field("version", v.version);
    w.field("publishedAt", v.publishedAt);
}
Release decodeJSON(const JSONReader& r, std::type_identity<Release>) {
    return {.version = r.field<Version>("version"),
            .publishedAt = r.optionalField<Date>("publishedAt")};
}

struct Catalog {
    std::string name;
    std::int32_t count;
    double score;
    bool enabled;
    std::optional<std::string> note;
    Channel channel;
    Level level;
    Date updatedAt;
    Data signature;
    URL homepage;
    UUID identifier;
    std::vector<Release> items;
    std::map<std::string, Release> latest;
    std::set<Version> versions;
    std::optional<URL> mirror;
    std::uint8_t small;
    friend bool operator==(const Catalog&, const Catalog&) = default;
};
void encodeJSON(JSONWriter& w, const Catalog& v) {
    w.field("name", v.name);
    w.field("count", v.count);
    w.field("score", v.score);
    w.field("enabled", v.enabled);
    w.optionalField("note", v.note);
    w.field("channel", v.channel);
    w.field("level", v.level);
    w.field("updatedAt", v.updatedAt);
    w.field("signature", v.signature);
    w.field("homepage", v.homepage);
    w.field("identifier", v.identifier);
    w.field("items", v.items);
    w.field("latest", v.latest);
    w.field("versions", v.versions);
    w.optionalField("mirror", v.mirror);
    w.field("small", v.small);
}
Catalog decodeJSON(const JSONReader& r, std::type_identity<Catalog>) {
    return {.name = r.field<std::string>("name"),
            .count = r.field<std::int32_t>("count"),
            .score = r.field<double>("score"),
            .enabled = r.field<bool>("enabled"),
            .note = r.optionalField<std::string>("note"),
            .channel = r.field<Channel>("channel"),
            .level = r.field<Level>("level"),
            .updatedAt = r.field<Date>("updatedAt"),
            .signature = r.field<Data>("signature"),
            .homepage = r.field<URL>("homepage"),
            .identifier = r.field<UUID>("identifier"),
            .items = r.field<std::vector<Release>>("items"),
            .latest = r.field<std::map<std::string, Release>>("latest"),
            .versions = r.field<std::set<Version>>("versions"),
            .mirror = r.field<std::optional<URL>>("mirror"),
            .small = r.field<std::uint8_t>("small")};
}

const Date referencePlusOneAndAHalf = referenceDate + milliseconds(1500);

Catalog sampleCatalog() {
    return Catalog{
        .name = "Tools",
        .count = -3,
        .score = 3.0,
        .enabled = true,
        .note = std::nullopt,
        .channel = Channel::beta,
        .level = Level::high,
        .updatedAt = referencePlusOneAndAHalf,
        .signature = dataFromString("foo"),
        .homepage = URL::fromString("https://example.com/a?b=1").value(),
        .identifier = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f").value(),
        .items = {{.version = {1, 2}, .publishedAt = referenceDate},
                  {.version = {2, 0}, .publishedAt = std::nullopt}},
        .latest = {{"com.example.app", {.version = {3, 1}, .publishedAt = std::nullopt}}},
        .versions = {{2, 0}, {1, 5}},
        .mirror = std::nullopt,
        .small = 255,
    };
}

const std::string sampleText =
    R"({"name":"Tools","count":-3,"score":3,"enabled":true,"channel":"beta-channel","level":5,)"
    R"("updatedAt":1.5,"signature":"Zm9v","homepage":"https:\/\/example.com\/a?b=1",)"
    R"("identifier":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
    R"("items":[{"version":"1.2","publishedAt":0},{"version":"2.0"}],)"
    R"("latest":{"com.example.app":{"version":"3.1"}},"versions":["1.5","2.0"],"small":255})";

TEST(JSON, EncodesARecordInDeclarationOrderAndReadsItBack) {
    const Catalog catalog = sampleCatalog();
    EXPECT_EQ(encodeToString(catalog), sampleText);
    EXPECT_EQ(decodeFromString<Catalog>(sampleText), catalog);

    Catalog withOptionals = catalog;
    withOptionals.note = "";
    withOptionals.mirror = URL::fromString("ftp://mirror/x");
    withOptionals.score = 0.5;
    const std::string text = encodeToString(withOptionals);
    EXPECT_NE(text.find(R"("enabled":true,"note":"","channel")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("mirror":"ftp:\/\/mirror\/x","small")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("score":0.5,)"), std::string::npos) << text;
    EXPECT_EQ(decodeFromData<Catalog>(encodeToData(withOptionals)), withOptionals);
}

TEST(JSON, AbsentOptionalsAreOmittedAndNullReadsAsAbsent) {
    const std::string text = encodeToString(sampleCatalog());
    EXPECT_EQ(text.find("note"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);

    JSON json = parseJSON(sampleText);
    json["note"] = nullptr;
    json["mirror"] = nullptr;
    json["somethingNew"] = {{"ignored", true}}; // unknown keys are ignored
    EXPECT_EQ(decodeFromJSON<Catalog>(json), sampleCatalog());

    // Inside lists an absent value has to stay in place, so it is written as null.
    const std::vector<std::optional<int>> holes{1, std::nullopt, 3};
    EXPECT_EQ(encodeToString(holes), "[1,null,3]");
    EXPECT_EQ(decodeFromString<std::vector<std::optional<int>>>("[1,null,3]"), holes);
}

TEST(JSON, CodesDatesWithEachStrategy) {
    const Date date =
        Date{sys_days{year{2024} / 3 / 5}} + hours(7) + minutes(8) + seconds(9) + milliseconds(250);
    struct Case {
        JSONDateStrategy strategy;
        const char* text;
    };
    const Case cases[] = {
        {JSONDateStrategy::secondsSinceReferenceDate, "[731315289.25]"},
        {JSONDateStrategy::secondsSince1970, "[1709622489.25]"},
        {JSONDateStrategy::iso8601WithFractionalSeconds, R"(["2024-03-05T07:08:09.250Z"])"},
    };
    for (const auto& c : cases) {
        const JSONCodingOptions options{.dateStrategy = c.strategy};
        EXPECT_EQ(encodeToString(std::vector<Date>{date}, options), c.text);
        EXPECT_EQ(decodeFromString<std::vector<Date>>(c.text, options), std::vector<Date>{date});
    }
    const JSONCodingOptions iso{.dateStrategy = JSONDateStrategy::iso8601};
    EXPECT_EQ(encodeToString(date, iso), R"("2024-03-05T07:08:09Z")");
    EXPECT_EQ(decodeFromString<Date>(R"("2024-03-05T09:08:09+02:00")", iso),
              date - milliseconds(250));
    // Each ISO form reads only itself, and numbers are not dates there.
    EXPECT_THROW((void)decodeFromString<Date>(R"("2024-03-05T07:08:09.250Z")", iso),
                 JSONDecodingError);
    EXPECT_THROW((void)decodeFromString<Date>(
                     R"("2024-03-05T07:08:09Z")",
                     {.dateStrategy = JSONDateStrategy::iso8601WithFractionalSeconds}),
                 JSONDecodingError);
    EXPECT_THROW((void)decodeFromString<Date>("731315289", iso), JSONDecodingError);
    // The default strategy takes integers too.
    EXPECT_EQ(decodeFromString<Date>("0"), referenceDate);
}

TEST(JSON, DecodingFailuresNameTheCodingPath) {
    using Kind = JSONDecodingError::Kind;
    struct Case {
        const char* what;
        std::function<void(JSON&)> change;
        Kind kind;
        const char* path;
    };
    const Case cases[] = {
        {"missing key", [](JSON& j) { j.erase("name"); }, Kind::keyNotFound, "name"},
        {"missing nested key", [](JSON& j) { j["items"][1].erase("version"); }, Kind::keyNotFound,
         "items[1].version"},
        {"null for a required value", [](JSON& j) { j["count"] = nullptr; }, Kind::valueNotFound,
         "count"},
        {"string for a number", [](JSON& j) { j["score"] = "3"; }, Kind::typeMismatch, "score"},
        {"number for a boolean", [](JSON& j) { j["enabled"] = 1; }, Kind::typeMismatch, "enabled"},
        {"fraction for an integer", [](JSON& j) { j["count"] = 1.5; }, Kind::dataCorrupted,
         "count"},
        {"integer out of range", [](JSON& j) { j["small"] = 256; }, Kind::dataCorrupted, "small"},
        {"negative for unsigned", [](JSON& j) { j["small"] = -1; }, Kind::dataCorrupted, "small"},
        {"too large for int32", [](JSON& j) { j["count"] = 2147483648LL; }, Kind::dataCorrupted,
         "count"},
        {"unknown raw value", [](JSON& j) { j["channel"] = "Beta-Channel"; }, Kind::dataCorrupted,
         "channel"},
        {"unknown integer raw value", [](JSON& j) { j["level"] = 2; }, Kind::dataCorrupted,
         "level"},
        {"bad Base64", [](JSON& j) { j["signature"] = "Zm9"; }, Kind::dataCorrupted, "signature"},
        {"bad URL", [](JSON& j) { j["homepage"] = "https://exa mple.com"; }, Kind::dataCorrupted,
         "homepage"},
        {"bad UUID", [](JSON& j) { j["identifier"] = "nope"; }, Kind::dataCorrupted, "identifier"},
        {"bad custom value", [](JSON& j) { j["items"][0]["version"] = "one"; }, Kind::dataCorrupted,
         "items[0].version"},
        {"bad optional value", [](JSON& j) { j["items"][1]["publishedAt"] = "today"; },
         Kind::typeMismatch, "items[1].publishedAt"},
        {"bad map element", [](JSON& j) { j["latest"]["com.example.app"]["version"] = 3; },
         Kind::typeMismatch, R"(latest["com.example.app"].version)"},
        {"object for a list", [](JSON& j) { j["items"] = JSON::object(); }, Kind::typeMismatch,
         "items"},
        {"list for a record", [](JSON& j) { j["items"][0] = JSON::array(); }, Kind::typeMismatch,
         "items[0]"},
        {"bad set element", [](JSON& j) { j["versions"][1] = true; }, Kind::typeMismatch,
         "versions[1]"},
        {"not an object at all", [](JSON& j) { j = JSON::array(); }, Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        JSON json = parseJSON(sampleText);
        c.change(json);
        try {
            (void)decodeFromString<Catalog>(serializeJSON(json));
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const JSONDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.debugDescription();
            EXPECT_EQ(error.codingPath(), c.path) << c.what;
            if (*c.path != '\0') {
                EXPECT_NE(error.debugDescription().find(c.path), std::string::npos)
                    << error.debugDescription();
            }
        }
    }
}

TEST(JSON, ErrorsSpeakThePlatformsSentences) {
    try {
        (void)decodeFromString<Release>("{}");
        FAIL() << "decoded";
    } catch (const JSONDecodingError& error) {
        EXPECT_STREQ(error.what(), "The data couldn\u2019t be read because it is missing.");
        EXPECT_EQ(error.debugDescription(), "keyNotFound at version: no value for this key");
    }
    try {
        (void)decodeFromString<Release>(R"({"version":1})");
        FAIL() << "decoded";
    } catch (const JSONDecodingError& error) {
        EXPECT_STREQ(error.what(),
                     "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
        EXPECT_EQ(error.debugDescription(),
                  "typeMismatch at version: expected a string but found a number");
    }
}

TEST(JSON, NumbersReadWhereTheirValueFits) {
    EXPECT_EQ(decodeFromString<double>("3"), 3.0);
    EXPECT_EQ(decodeFromString<double>("-3"), -3.0);
    EXPECT_EQ(decodeFromString<int>("3.0"), 3);
    EXPECT_EQ(decodeFromString<int>("1e3"), 1000);
    EXPECT_EQ(decodeFromString<std::int64_t>("-9223372036854775808"),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(decodeFromString<std::uint64_t>("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_THROW((void)decodeFromString<std::int64_t>("9223372036854775808"), JSONDecodingError);
    EXPECT_THROW((void)decodeFromString<std::int64_t>("1e19"), JSONDecodingError);
    EXPECT_THROW((void)decodeFromString<std::uint32_t>("-0.5"), JSONDecodingError);
    EXPECT_THROW((void)decodeFromString<bool>("0"), JSONDecodingError);
    EXPECT_THROW((void)decodeFromString<std::string>("1"), JSONDecodingError);
}

TEST(JSON, WritesNumbersAsThePlatformDoes) {
    const std::pair<JSON, const char*> cases[] = {
        {JSON(3.0), "3"},
        {JSON(0.5), "0.5"},
        {JSON(-0.0), "-0"},
        {JSON(1e16), "1e+16"},
        {JSON(1e15), "1000000000000000"},
        {JSON(0.00005), "5e-05"},
        {JSON(0.1), "0.1"},
        {JSON(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {JSON(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
    };
    for (const auto& [json, text] : cases) {
        EXPECT_EQ(serializeJSON(json), text);
        EXPECT_EQ(parseJSON(text), json) << text;
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            (void)encodeToString(std::map<std::string, std::vector<double>>{{"s", {1.0, bad}}});
            ADD_FAILURE() << "encoded " << bad;
        } catch (const JSONEncodingError& error) {
            EXPECT_EQ(error.codingPath(), "s[1]");
        }
        EXPECT_THROW((void)serializeJSON(JSON(bad)), JSONEncodingError);
    }
}

TEST(JSON, EscapesStrings) {
    const std::string text =
        "quote\" backslash\\ slash/ \n\r\t\b\f \x01\x1F caf\xC3\xA9 \xF0\x9F\x98\x80";
    EXPECT_EQ(serializeJSON(JSON(text)),
              R"("quote\" backslash\\ slash\/ \n\r\t\b\f \u0001\u001f caf)"
              "\xC3\xA9 \xF0\x9F\x98\x80\"");
    EXPECT_EQ(serializeJSON(JSON("a/b"), {.withoutEscapingSlashes = true}), R"("a/b")");
    EXPECT_EQ(encodeToString("a/b"), R"("a\/b")");
    EXPECT_EQ(parseJSON(serializeJSON(JSON(text))), JSON(text));
    // Bytes that are not UTF-8 (a lone continuation byte, a truncated sequence, an encoded
    // surrogate) cannot appear in JSON text; each becomes U+FFFD.
    EXPECT_EQ(serializeJSON(JSON(std::string("a\x80z \xE2\x82 \xED\xA0\x80"))),
              "\"a\xEF\xBF\xBDz \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JSON, SortsKeysAndPrettyPrintsOnRequest) {
    const JSON json = parseJSON(R"({"b":1,"a10":{"z":[],"y":{}},"B2":[true,null],"a2":"x","A":0})");
    EXPECT_EQ(serializeJSON(json),
              R"({"b":1,"a10":{"z":[],"y":{}},"B2":[true,null],"a2":"x","A":0})");
    EXPECT_EQ(serializeJSON(json, {.sortedKeys = true}),
              R"({"A":0,"a2":"x","a10":{"y":{},"z":[]},"b":1,"B2":[true,null]})");
    EXPECT_EQ(serializeJSON(parseJSON(R"({"a":[1,{"b":"c"}],"d":{}})"), {.prettyPrinted = true}),
              "{\n"
              "  \"a\" : [\n"
              "    1,\n"
              "    {\n"
              "      \"b\" : \"c\"\n"
              "    }\n"
              "  ],\n"
              "  \"d\" : {}\n"
              "}");
}

TEST(JSON, MalformedTextFailsAsDataCorrupted) {
    const std::string tooDeep = std::string(600, '[') + std::string(600, ']');
    const std::string inStringIsFine = "[\"" + std::string(600, '[') + "\"]";
    EXPECT_EQ(decodeFromString<std::vector<std::string>>(inStringIsFine).at(0).size(), 600u);
    const std::string invalid[] = {
        "", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} x", "\"\xC3\"", "1e999", "[01]", tooDeep,
    };
    for (const auto& text : invalid) {
        try {
            (void)decodeFromString<JSON>(text);
            ADD_FAILURE() << "parsed " << text.substr(0, 20);
        } catch (const JSONDecodingError& error) {
            EXPECT_EQ(error.kind(), JSONDecodingError::Kind::dataCorrupted);
        }
    }
}

TEST(JSON, LenientFieldsSkipWhatDoesNotDecode) {
    const JSON json = parseJSON(R"({"a":"x","b":null,"c":{"version":"1"}})");
    const JSONCodingOptions options;
    const JSONReader reader(json, options);
    EXPECT_EQ(reader.lenientField<int>("a"), std::nullopt);
    EXPECT_EQ(reader.lenientField<int>("b"), std::nullopt);
    EXPECT_EQ(reader.lenientField<int>("missing"), std::nullopt);
    EXPECT_EQ(reader.lenientField<Release>("c"), std::nullopt);
    EXPECT_EQ(reader.lenientField<std::string>("a"), "x");
    EXPECT_TRUE(reader.contains("b"));
    EXPECT_FALSE(reader.contains("missing"));
    EXPECT_THROW((void)reader.optionalField<int>("a"), JSONDecodingError);
}

} // namespace
} // namespace veltrane
