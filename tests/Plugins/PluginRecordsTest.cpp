#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AudioPluginCoverageContext.h"
#include "Veltrane/Model/CatalogPluginSource.h"

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

URL url(std::string_view text) {
    return *URL::fromString(text);
}

// --- Reviewed plug-in sources ---

CatalogPluginSource developerIDSource() {
    return {.schemaVersion = 1,
            .id = "example-audio.synths",
            .name = "Example Audio Synths",
            .url = url("https://www.example.com/downloads/synths"),
            .bundleIdentifier = "com.example.audio.Synth",
            .publisherAuthority = "developer_id",
            .teamIdentifier = "AB12CD34EF",
            .packageReceiptIdentifier = std::nullopt};
}

CatalogPluginSource appleSource() {
    return {.schemaVersion = 1,
            .id = "apple-loops",
            .name = "Apple Audio Units",
            .url = url("https://support.example.com/audio-units"),
            .bundleIdentifier = "com.apple.audio.units.Effects",
            .publisherAuthority = "apple",
            .teamIdentifier = std::nullopt,
            .packageReceiptIdentifier = "com.apple.pkg.AudioUnits"};
}

TEST(CatalogPluginSource, IsValid) {
    using Change = std::function<void(CatalogPluginSource&)>;
    struct Case {
        std::string label;
        std::function<CatalogPluginSource()> base;
        Change change;
        bool valid;
    };
    const auto dev = developerIDSource;
    const auto apple = appleSource;
    const std::string combiningE = "e\u0301"; // one character, two scalars
    std::string name120;
    for (int i = 0; i < 120; ++i) {
        name120 += combiningE;
    }
    const std::string longPath(1024 - std::string("https://x.example/").size(), 'p');

    const std::vector<Case> cases = {
        {"developer ID without receipt", dev, [](auto&) {}, true},
        {"apple with receipt, no team", apple, [](auto&) {}, true},
        {"schema 2", dev, [](auto& s) { s.schemaVersion = 2; }, false},
        {"schema 0", dev, [](auto& s) { s.schemaVersion = 0; }, false},
        // id
        {"id with upper case", dev, [](auto& s) { s.id = "Example"; }, false},
        {"id starting with hyphen", dev, [](auto& s) { s.id = "-example"; }, false},
        {"id starting with dot", dev, [](auto& s) { s.id = ".example"; }, false},
        {"id of 128", dev, [](auto& s) { s.id = std::string(128, 'a'); }, true},
        {"id of 129", dev, [](auto& s) { s.id = std::string(129, 'a'); }, false},
        {"id with trailing line break", dev, [](auto& s) { s.id = "example\n"; }, false},
        {"empty id", dev, [](auto& s) { s.id = ""; }, false},
        // name
        {"name of 120", dev, [](auto& s) { s.name = std::string(120, 'n'); }, true},
        {"name of 121", dev, [](auto& s) { s.name = std::string(121, 'n'); }, false},
        {"name of 120 combined characters", dev, [&](auto& s) { s.name = name120; }, true},
        {"name of 121 combined characters", dev, [&](auto& s) { s.name = name120 + combiningE; },
         false},
        {"blank name", dev, [](auto& s) { s.name = " \n\u00A0"; }, false},
        {"name with a tab", dev, [](auto& s) { s.name = "Example\tSynths"; }, false},
        {"name with a zero-width space", dev, [](auto& s) { s.name = "Exam\u200Bple"; }, false},
        {"name with surrounding spaces", dev, [](auto& s) { s.name = "  Example  "; }, true},
        // url
        {"http page", dev, [](auto& s) { s.url = url("http://www.example.com/"); }, false},
        {"upper-case scheme", dev, [](auto& s) { s.url = url("HTTPS://www.example.com/"); }, true},
        {"page with user", dev, [](auto& s) { s.url = url("https://me@www.example.com/"); }, false},
        {"page with password", dev, [](auto& s) { s.url = url("https://:pw@www.example.com/"); },
         false},
        {"port 8443", dev, [](auto& s) { s.url = url("https://www.example.com:8443/"); }, false},
        {"port 443", dev, [](auto& s) { s.url = url("https://www.example.com:443/"); }, true},
        {"no host", dev, [](auto& s) { s.url = url("https:///downloads"); }, false},
        {"page of 1024", dev, [&](auto& s) { s.url = url("https://x.example/" + longPath); }, true},
        {"page of 1025", dev, [&](auto& s) { s.url = url("https://x.example/" + longPath + "p"); },
         false},
        // bundle identifier
        {"bundle identifier of 255", dev,
         [](auto& s) { s.bundleIdentifier = std::string(255, 'B'); }, true},
        {"bundle identifier of 256", dev,
         [](auto& s) { s.bundleIdentifier = std::string(256, 'B'); }, false},
        {"bundle identifier with a space", dev,
         [](auto& s) { s.bundleIdentifier = "com.example.my synth"; }, false},
        {"bundle identifier starting with dot", dev,
         [](auto& s) { s.bundleIdentifier = ".com.example"; }, false},
        // publisher
        {"developer ID with lower-case team", dev, [](auto& s) { s.teamIdentifier = "ab12cd34ef"; },
         false},
        {"developer ID with 9-character team", dev, [](auto& s) { s.teamIdentifier = "AB12CD34E"; },
         false},
        {"developer ID without team", dev, [](auto& s) { s.teamIdentifier.reset(); }, false},
        {"developer ID with receipt", dev,
         [](auto& s) { s.packageReceiptIdentifier = "com.example.pkg.Synth"; }, true},
        {"developer ID with empty receipt", dev, [](auto& s) { s.packageReceiptIdentifier = ""; },
         false},
        {"developer ID with malformed receipt", dev,
         [](auto& s) { s.packageReceiptIdentifier = "com.example/pkg"; }, false},
        {"apple with a team", apple, [](auto& s) { s.teamIdentifier = "AB12CD34EF"; }, false},
        {"apple without receipt", apple, [](auto& s) { s.packageReceiptIdentifier.reset(); },
         false},
        {"apple with empty receipt", apple, [](auto& s) { s.packageReceiptIdentifier = ""; },
         false},
        {"authority in other case", dev, [](auto& s) { s.publisherAuthority = "Developer_ID"; },
         false},
        {"unknown authority", dev, [](auto& s) { s.publisherAuthority = "mac_app_store"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CatalogPluginSource source = c.base();
        c.change(source);
        EXPECT_EQ(source.isValid(), c.valid);
    }
}

TEST(CatalogPluginSource, CodesOptionalKeysOnlyWhenPresent) {
    const std::string text =
        R"({"schemaVersion":1,"id":"example-audio.synths","name":"Example Audio Synths",)"
        R"("url":"https://www.example.com/downloads/synths",)"
        R"("bundleIdentifier":"com.example.audio.Synth","publisherAuthority":"developer_id",)"
        R"("teamIdentifier":"AB12CD34EF"})";
    const auto source = decodeFromString<CatalogPluginSource>(text);
    EXPECT_EQ(source, developerIDSource());
    EXPECT_EQ(encodeToJSON(source), parseJSON(text));

    const auto apple = appleSource();
    const JSON encoded = encodeToJSON(apple);
    EXPECT_FALSE(encoded.contains("teamIdentifier"));
    EXPECT_EQ(encoded["packageReceiptIdentifier"], "com.apple.pkg.AudioUnits");
    EXPECT_EQ(decodeFromJSON<CatalogPluginSource>(encoded), apple);

    // Decoding does not validate: an invalid record still reads, with null optionals absent.
    JSON invalid = parseJSON(text);
    invalid["schemaVersion"] = 7;
    invalid["publisherAuthority"] = "someone";
    invalid["teamIdentifier"] = nullptr;
    const auto decoded = decodeFromJSON<CatalogPluginSource>(invalid);
    EXPECT_EQ(decoded.teamIdentifier, std::nullopt);
    EXPECT_FALSE(decoded.isValid());
}

TEST(CatalogPluginSource, StrictDecodingFailsTheWholeValue) {
    const JSON valid = encodeToJSON(developerIDSource());
    for (const char* key :
         {"schemaVersion", "id", "name", "url", "bundleIdentifier", "publisherAuthority"}) {
        SCOPED_TRACE(key);
        JSON json = valid;
        json.erase(key);
        EXPECT_EQ(testing::decodingError<CatalogPluginSource>(json).value().kind(),
                  JSONDecodingError::Kind::keyNotFound);
    }
    JSON badURL = valid;
    badURL["url"] = "https://exa mple.com";
    EXPECT_EQ(testing::decodingError<CatalogPluginSource>(badURL).value().codingPath(), "url");
    JSON badTeam = valid;
    badTeam["teamIdentifier"] = 12;
    EXPECT_EQ(testing::decodingError<CatalogPluginSource>(badTeam).value().kind(),
              JSONDecodingError::Kind::typeMismatch);
}

// --- Coverage context ---

AudioPluginVariant variant(std::string path, std::string format) {
    return {.url = URL::fileURL(path, true),
            .format = std::move(format),
            .name = "Synth",
            .bundleIdentifier = "com.example.synth",
            .version = "1.2",
            .build = "120",
            .feedURL = std::nullopt,
            .teamIdentifier = std::nullopt,
            .isAppleSoftware = false,
            .packageReceiptIdentifiers = {}};
}

TEST(AudioPluginCoverageContext, RoundTripsWithFullAndMinimalVariants) {
    AudioPluginVariant full = variant("/Library/Audio/Plug-Ins/VST3/Synth.vst3", "VST3");
    full.feedURL = url("https://updates.example.com/synth.xml");
    full.teamIdentifier = "AB12CD34EF";
    full.isAppleSoftware = true;
    full.packageReceiptIdentifiers = {"com.example.pkg.synth"};
    const AudioPluginVariant minimal =
        variant("/Library/Audio/Plug-Ins/Components/Synth.component", "AU");

    const AudioPluginCoverageContext context{
        .productID = "com.example.synth",
        .variants = {full, minimal},
        .missingVariantIDs = {"/Library/Audio/Plug-Ins/Components/Synth.component"},
        .checkedAt = fromReferenceSeconds(770000000.125),
        .supportedVariantIDs = {"/Library/Audio/Plug-Ins/VST3/Synth.vst3"}};

    const JSON json = encodeToJSON(context);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"productID", "variants", "missingVariantIDs",
                                              "checkedAt", "supportedVariantIDs"}));
    EXPECT_EQ(json["checkedAt"], 770000000.125);
    EXPECT_EQ(json["variants"][0]["url"], "file:///Library/Audio/Plug-Ins/VST3/Synth.vst3/");
    EXPECT_EQ(json["variants"][0]["feedURL"], "https://updates.example.com/synth.xml");
    EXPECT_FALSE(json["variants"][1].contains("feedURL"));
    EXPECT_FALSE(json["variants"][1].contains("teamIdentifier"));
    EXPECT_EQ(decodeFromJSON<AudioPluginCoverageContext>(json), context);
    EXPECT_EQ(
        std::hash<AudioPluginCoverageContext>{}(decodeFromJSON<AudioPluginCoverageContext>(json)),
        std::hash<AudioPluginCoverageContext>{}(context));

    // The variant order is part of the value; the sets are not ordered by their text.
    auto reordered = context;
    std::swap(reordered.variants[0], reordered.variants[1]);
    EXPECT_NE(reordered, context);
    const auto fromText = decodeFromString<AudioPluginCoverageContext>(
        R"({"productID":"p","variants":[],"missingVariantIDs":["/b","/a","/a"],)"
        R"("checkedAt":0,"supportedVariantIDs":[]})");
    EXPECT_EQ(fromText.missingVariantIDs, (std::set<std::string>{"/a", "/b"}));
}

TEST(AudioPluginCoverageContext, StrictDecodingFailsTheWholeValue) {
    const JSON valid = encodeToJSON(AudioPluginCoverageContext{
        .productID = "p",
        .variants = {variant("/Library/Audio/Plug-Ins/VST/Synth.vst", "VST")},
        .missingVariantIDs = {},
        .checkedAt = fromReferenceSeconds(1),
        .supportedVariantIDs = {}});
    for (const char* key :
         {"productID", "variants", "missingVariantIDs", "checkedAt", "supportedVariantIDs"}) {
        SCOPED_TRACE(key);
        JSON json = valid;
        json.erase(key);
        EXPECT_EQ(testing::decodingError<AudioPluginCoverageContext>(json).value().kind(),
                  JSONDecodingError::Kind::keyNotFound);
    }
    JSON variantWithoutFlag = valid;
    variantWithoutFlag["variants"][0].erase("isAppleSoftware");
    EXPECT_EQ(
        testing::decodingError<AudioPluginCoverageContext>(variantWithoutFlag).value().codingPath(),
        "variants[0].isAppleSoftware");
    JSON variantWithBadFeed = valid;
    variantWithBadFeed["variants"][0]["feedURL"] = "not a url";
    EXPECT_EQ(
        testing::decodingError<AudioPluginCoverageContext>(variantWithBadFeed).value().codingPath(),
        "variants[0].feedURL");
}

} // namespace
} // namespace veltrane
