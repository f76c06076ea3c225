#include "Veltrane/Catalog/CuratedCatalogRecord.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using UpdateChannel = AppInventoryItem::UpdateChannel;

constexpr std::string_view reviewedTeam = "FXTEAM0001";

CuratedCatalogRecord record(std::string_view json, CuratedCatalogReadingRules rules = {}) {
    const JSON parsed = parseJSON(json);
    return readCuratedCatalogRecord(JSONReader(parsed, {}), rules);
}

CuratedCatalogEnvelope envelope(std::string_view json) {
    return decodeCuratedCatalogEnvelope(dataFromString(json), {});
}

TEST(CuratedCatalogRecord, EmptyObjectGivesDefaults) {
    const auto read = envelope(R"({"applications": [{}], "other": 1})");
    ASSERT_EQ(read.applications.size(), 1U);
    EXPECT_EQ(read.applications[0], CuratedCatalogRecord{});
    EXPECT_EQ(read.applications[0].updateChannel, UpdateChannel::direct);
    EXPECT_TRUE(envelope(R"({"applications": []})").applications.empty());
}

TEST(CuratedCatalogRecord, EnvelopeFailsOnlyForItsArray) {
    for (const char* bad : {R"({})", R"({"applications": null})", R"({"applications": {}})",
                            R"({"applications": [{}, "record"]})", R"([])", "not json"}) {
        EXPECT_THROW((void)envelope(bad), JSONDecodingError) << bad;
    }
}

TEST(CuratedCatalogRecord, MistypedValuesTakeDefaultsAndNeverFailTheRecord) {
    const auto read = record(R"({
        "bundleIdentifier": 7, "name": null, "latestVersion": "2.0",
        "sparkleArchiveLength": 1.5, "confidence": 18446744073709551615,
        "homebrewCaskOutdated": 1, "suppressesAppcastChecks": "true", "requiresAssistedInstall": true,
        "downloadArchitecture": "arm64", "versionEquivalences": [
            {"installedValue": "1", "catalogValue": "1.0"}, {"installedValue": 2}],
        "reviewedInstalledExecutables": [],
        "itemSupport": null, "updatePolicy": "automatic"})");
    EXPECT_EQ(read.bundleIdentifier, std::nullopt);
    EXPECT_EQ(read.name, std::nullopt);
    EXPECT_EQ(read.latestVersion, "2.0");
    EXPECT_EQ(read.sparkleArchiveLength, std::nullopt);
    EXPECT_EQ(read.confidence, std::nullopt);
    EXPECT_FALSE(read.homebrewCaskOutdated);
    EXPECT_FALSE(read.suppressesAppcastChecks);
    EXPECT_TRUE(read.requiresAssistedInstall);
    EXPECT_EQ(read.downloadArchitecture, UpdateArtifactArchitecture::arm64);
    // One unreadable element empties the whole list.
    EXPECT_TRUE(read.versionEquivalences.empty());
    EXPECT_EQ(read.itemSupport, std::nullopt);
    EXPECT_EQ(read.updatePolicy, std::nullopt);

    EXPECT_THROW((void)record(R"("com.example.app")"), JSONDecodingError);
}

TEST(CuratedCatalogRecord, UpdateChannelText) {
    struct Case {
        const char* json;
        UpdateChannel expected;
    };
    const Case cases[] = {
        {R"({"updateChannel": "Sparkle"})", UpdateChannel::sparkle},
        {R"({"updateChannel": "Homebrew Cask"})", UpdateChannel::homebrewCask},
        {R"({"updateChannel": "direct"})", UpdateChannel::unknown},
        {R"({"updateChannel": 3})", UpdateChannel::direct},
        {R"({})", UpdateChannel::direct},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record(c.json).updateChannel, c.expected) << c.json;
    }
}

TEST(CuratedCatalogRecord, AddressesKeepTheirSchemeRules) {
    const auto read = record(R"json({
        "downloadURL": "http://example.com/App.dmg",
        "releaseNotesURL": "http://example.com/notes",
        "homepageURL": "[Home](https://example.com/)",
        "downloadURLsByArchitecture": {"ARM64": "https://example.com/a.dmg",
                                       "x86_64": "http://example.com/x.dmg"}})json");
    EXPECT_EQ(read.downloadURL, std::nullopt);
    EXPECT_EQ(read.releaseNotesURL, URL::fromString("http://example.com/notes"));
    EXPECT_EQ(read.homepageURL, URL::fromString("https://example.com/"));
    ASSERT_EQ(read.downloadURLsByArchitecture.size(), 1U);
    EXPECT_EQ(read.downloadURLsByArchitecture.at("arm64").absoluteString(),
              "https://example.com/a.dmg");
}

TEST(CuratedCatalogRecord, BuildsByArchitecturePresentWheneverTheKeyIs) {
    EXPECT_EQ(record(R"({})").latestBuildByArchitecture, std::nullopt);
    EXPECT_EQ(record(R"({"latestBuildByArchitecture": {}})").latestBuildByArchitecture,
              (std::map<std::string, std::string>{}));
    EXPECT_EQ(record(R"({"latestBuildByArchitecture": {"ARM64": "1"}})").latestBuildByArchitecture,
              (std::map<std::string, std::string>{}));
    EXPECT_EQ(record(R"({"latestBuildByArchitecture": "1"})").latestBuildByArchitecture,
              (std::map<std::string, std::string>{}));
    EXPECT_EQ(record(R"({"latestBuildByArchitecture": {"arm64": "12.1", "x86_64": "1b"}})")
                  .latestBuildByArchitecture,
              (std::map<std::string, std::string>{{"arm64", "12.1"}}));
}

TEST(CuratedCatalogRecord, NestedValuesUnderTheirOwnKeys) {
    const auto display = record(R"({"versionDisplay": {"suppressOlderSameFamilyLatest": true}})");
    ASSERT_TRUE(display.versionDisplayPolicy);
    EXPECT_TRUE(display.versionDisplayPolicy->suppressOlderSameFamilyLatest);
    EXPECT_EQ(record(R"({"versionDisplayPolicy": {"suppressOlderSameFamilyLatest": true}})")
                  .versionDisplayPolicy,
              std::nullopt);

    const auto fromSource = record(R"({"source": {"type": "npm", "packageName": "tool"}})");
    ASSERT_TRUE(fromSource.updateSource);
    EXPECT_EQ(fromSource.updateSource->type, CuratedCatalogUpdateSource::SourceType::npmPackage);
    const auto stringSource =
        record(R"({"updateSource": "npm", "source": {"type": "pypi", "projectName": "tool"}})");
    ASSERT_TRUE(stringSource.updateSource);
    EXPECT_EQ(stringSource.updateSource->type, CuratedCatalogUpdateSource::SourceType::pypiProject);
}

TEST(CuratedCatalogRecord, VersionMetadataMustNameTheRecordsRelease) {
    const char* metadata = R"("versionMetadata": {"marketingVersion": "2.0", "build": "200",
        "releaseChannel": "stable", "isActionable": true})";
    const auto json = [&](const char* versions) {
        return std::string("{") + versions + ", " + metadata + "}";
    };
    EXPECT_TRUE(record(json(R"("latestVersion": "2.0", "latestBuild": "200")")).versionMetadata);
    EXPECT_FALSE(record(json(R"("latestVersion": "2.1", "latestBuild": "200")")).versionMetadata);
    EXPECT_FALSE(record(json(R"("latestVersion": "2.0")")).versionMetadata);
}

TEST(CuratedCatalogRecord, FxFactoryBuildDateRule) {
    const CuratedCatalogReadingRules rules{.fxFactoryTeamIdentifier = std::string(reviewedTeam)};
    const auto build = [&](std::string fields, const CuratedCatalogReadingRules& withRules) {
        const std::string json = R"({"bundleIdentifier": "com.fxfactory.FxFactory",
            "teamIdentifier": "FXTEAM0001", )" +
                                 fields + "}";
        return record(json, withRules).latestBuild;
    };
    const std::string verified = R"("artifactVerificationStatus": "verified", )";
    EXPECT_EQ(build(verified + R"("latestVersion": "8.1", "latestBuild": "8.1",
        "fxFactoryBuildDate": "2025.06.30")",
                    rules),
              "8.1.2025.06.30");
    // Build missing while the version is present, a build of its own, no verification, a day
    // that does not exist, and no reviewed team configured: the build stays.
    EXPECT_EQ(
        build(verified + R"("latestVersion": "8.1", "fxFactoryBuildDate": "2025.06.30")", rules),
        std::nullopt);
    EXPECT_EQ(build(verified + R"("latestVersion": "8.1", "latestBuild": "812",
        "fxFactoryBuildDate": "2025.06.30")",
                    rules),
              "812");
    EXPECT_EQ(build(R"("artifactVerificationStatus": "pending", "latestVersion": "8.1",
        "latestBuild": "8.1", "fxFactoryBuildDate": "2025.06.30")",
                    rules),
              "8.1");
    EXPECT_EQ(build(verified + R"("latestVersion": "8.1", "latestBuild": "8.1",
        "fxFactoryBuildDate": "2025.02.30")",
                    rules),
              "8.1");
    EXPECT_EQ(build(verified + R"("latestVersion": "8.1", "latestBuild": "8.1",
        "fxFactoryBuildDate": "2025.06.30")",
                    {}),
              "8.1");
}

} // namespace
} // namespace veltrane
