#include "Veltrane/Catalog/CatalogEntry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

URL url(std::string_view text) {
    return *URL::fromString(text);
}

// `value` encodes to the JSON of `text` (same keys in the same order; the encoder escapes "/"),
// and `text` decodes to `value`.
template <class T>
void expectJSON(const T& value, std::string_view text) {
    EXPECT_EQ(encodeToJSON(value).dump(), parseJSON(text).dump());
    EXPECT_EQ(decodeFromString<T>(text), value);
}

CatalogEntry sampleEntry() {
    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::hosted;
    entry.evidenceProviderIdentifiers = {"hosted", "curated"};
    entry.bundleIdentifier = "com.example.app";
    entry.name = "Example";
    entry.updateChannel = AppInventoryItem::UpdateChannel::direct;
    entry.latestVersion = "2.0";
    entry.latestBuild = "200";
    entry.updateDownloadURL = url("https://example.com/Example-2.0.dmg");
    entry.updateArtifacts = {UpdateArtifact{.downloadURL = url("https://example.com/a.dmg")}};
    entry.versionEquivalences = {{"2.0", "2.0.0"}, {"1.9", "1.9.0"}};
    entry.homebrewCaskApplicationArtifactPaths = {"/Applications/Example.app"};
    entry.reviewedInstalledExecutables = {{"ab", "2.0", "200"}};
    entry.sourceCheckedAt = fromReferenceSeconds(700'000'000.25);
    return entry;
}

TEST(CatalogEntry, EqualityFollowsEachFieldsKind) {
    const CatalogEntry base = sampleEntry();

    // The evidence providers compare as a set: insertion order does not matter.
    CatalogEntry reordered = base;
    reordered.evidenceProviderIdentifiers.clear();
    reordered.evidenceProviderIdentifiers.insert("curated");
    reordered.evidenceProviderIdentifiers.insert("hosted");
    EXPECT_EQ(reordered, base);

    const std::vector<std::function<void(CatalogEntry&)>> changes = {
        // Lists compare in order.
        [](CatalogEntry& e) { std::swap(e.versionEquivalences[0], e.versionEquivalences[1]); },
        // An absent record differs from a present one that carries no values.
        [](CatalogEntry& e) { e.versionMetadata = AppVersionMetadata{}; },
        [](CatalogEntry& e) {
            e.sourceCheckedAt = *e.sourceCheckedAt + std::chrono::microseconds(1);
        },
        [](CatalogEntry& e) { e.evidenceProviderIdentifiers.insert("github"); },
        [](CatalogEntry& e) { e.name = "example"; }, // texts compare case-sensitively
        [](CatalogEntry& e) { e.updateDownloadURL = url("https://example.com/Example-2.0.DMG"); },
        [](CatalogEntry& e) { e.updateArtifacts.clear(); },
        [](CatalogEntry& e) { e.homebrewCaskApplicationArtifactPaths.emplace_back("/b"); },
        [](CatalogEntry& e) { e.reviewedInstalledExecutables[0].build = "201"; },
        [](CatalogEntry& e) { e.itemSupport = CatalogItemSupport{}; },
        [](CatalogEntry& e) { e.updatePolicy = CatalogUpdatePolicy{}; },
        [](CatalogEntry& e) { e.suppressesAppcastChecks = true; },
        [](CatalogEntry& e) { e.minimumConfidence = 0; },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        CatalogEntry changed = base;
        changes[index](changed);
        EXPECT_NE(changed, base) << "change " << index;
    }
}

TEST(CatalogEntryProvider, RawValuesAreExactTexts) {
    EXPECT_EQ(enumFromRawValue<CatalogEntry::Provider>(std::string_view("Veltrane Catalog")),
              CatalogEntry::Provider::hosted);
    EXPECT_EQ(enumFromRawValue<CatalogEntry::Provider>(std::string_view("curated")), std::nullopt);
    EXPECT_EQ(enumFromRawValue<CatalogEntry::Provider>(std::string_view("Curated")),
              CatalogEntry::Provider::curated);
    EXPECT_EQ(toRawValue(CatalogEntry::Provider::githubProvenance), "GitHub Download Provenance");
    // Every case reads back from its own raw value.
    for (const auto& [provider, raw] : catalogEntryProviderRawValues.cases()) {
        EXPECT_EQ(enumFromRawValue<CatalogEntry::Provider>(raw), provider) << raw;
    }
}

const std::string payloadText =
    R"({"schemaVersion":1,"publisherAuthority":"developer_id","teamIdentifier":"ABCDE12345",)"
    R"("bundleIdentifier":"com.example.plugin","installedPath":"/Library/Audio/Plug-Ins/X.vst3",)"
    R"("packageReceiptIdentifier":"com.example.pkg.x","packageIdentifier":"com.example.pkg",)"
    R"("payloadPath":"Library/Audio/Plug-Ins/X.vst3","versionAxis":"bundle","version":"1.2",)"
    R"("build":"120","checkedAt":"2026-01-02T03:04:05Z",)"
    R"("artifactURL":"https://example.com/x.pkg","artifactSHA256":")" +
    std::string(64, 'a') + R"("})";

const std::string sourcesText =
    R"({"schemaVersion":1,"sdkRepositoryURLs":["https://sdk.example/repo.xml"],)"
    R"("pluginRepositoryURL":"https://plugins.example/list","reviewedAt":"2026-01-02T03:04:05Z",)"
    R"("installation":{"sdk":"google_android_cli_v1"}})";

TEST(CatalogItemSupport, CodesItsKeysAndFailsWithoutTheRequiredLists) {
    const std::string text =
        R"({"kinds":["audio_plugin"],"audioFormats":["vst3","au"],"payload":)" + payloadText +
        R"(,"androidStudio":)" + sourcesText + "}";
    const auto support = decodeFromString<CatalogItemSupport>(text);
    ASSERT_TRUE(support.payload.has_value());
    EXPECT_EQ(support.payload->teamIdentifier, "ABCDE12345");
    ASSERT_TRUE(support.androidStudio.has_value());
    EXPECT_EQ(support.androidStudio->installation->sdk, "google_android_cli_v1");
    expectJSON(support, text);

    // A null payload reads as none; absent optionals are left out when encoding.
    const auto nullPayload = decodeFromString<CatalogItemSupport>(
        R"({"kinds":[],"audioFormats":[],"payload":null,"other":3})");
    EXPECT_EQ(nullPayload, CatalogItemSupport{});
    EXPECT_EQ(encodeToString(nullPayload), R"({"kinds":[],"audioFormats":[]})");

    testing::expectRequiredKeys<CatalogItemSupport>(R"({"kinds":[],"audioFormats":[]})",
                                                    {"kinds", "audioFormats"});
    EXPECT_EQ(testing::decodingErrorOfText<CatalogItemSupport>(R"({"kinds":"x","audioFormats":[]})")
                  ->kind(),
              JSONDecodingError::Kind::typeMismatch);
    // A present payload that does not decode fails the whole support record.
    EXPECT_TRUE(testing::decodingErrorOfText<CatalogItemSupport>(
                    R"({"kinds":[],"audioFormats":[],"payload":{"schemaVersion":1}})")
                    .has_value());

    // Lists compare in order, and every field takes part in equality and hashing.
    testing::expectEveryFieldCounts<CatalogItemSupport>(
        support, {
                     [](auto& s) { std::swap(s.audioFormats[0], s.audioFormats[1]); },
                     [](auto& s) { s.kinds.clear(); },
                     [](auto& s) { s.payload->build = "121"; },
                     [](auto& s) { s.androidStudio.reset(); },
                 });
}

TEST(CatalogPackagePayload, CodesEveryFieldWithTwoOptionalKeys) {
    const auto payload = decodeFromString<CatalogPackagePayload>(payloadText);
    EXPECT_EQ(payload.schemaVersion, 1);
    EXPECT_EQ(payload.artifactSHA256, std::string(64, 'a'));
    expectJSON(payload, payloadText);

    // The constraints are not checked when decoding: a record that breaks them stays a value.
    JSON odd = parseJSON(payloadText);
    odd["schemaVersion"] = 7;
    odd["publisherAuthority"] = "someone";
    odd.erase("teamIdentifier");
    odd.erase("packageReceiptIdentifier");
    const auto decoded = decodeFromJSON<CatalogPackagePayload>(odd);
    EXPECT_EQ(decoded.schemaVersion, 7);
    EXPECT_FALSE(decoded.teamIdentifier.has_value());
    EXPECT_FALSE(encodeToJSON(decoded).contains("packageReceiptIdentifier"));

    testing::expectRequiredKeys<CatalogPackagePayload>(
        payloadText, {"schemaVersion", "publisherAuthority", "bundleIdentifier", "installedPath",
                      "packageIdentifier", "payloadPath", "versionAxis", "version", "build",
                      "checkedAt", "artifactURL", "artifactSHA256"});
    JSON mistyped = parseJSON(payloadText);
    mistyped["schemaVersion"] = "1";
    EXPECT_EQ(testing::decodingError<CatalogPackagePayload>(mistyped)->kind(),
              JSONDecodingError::Kind::typeMismatch);

    testing::expectEveryFieldCounts<CatalogPackagePayload>(
        payload, {
                     [](auto& p) { p.schemaVersion = 2; },
                     [](auto& p) { p.publisherAuthority = "apple"; },
                     [](auto& p) { p.teamIdentifier.reset(); },
                     [](auto& p) { p.bundleIdentifier = "com.example.Plugin"; },
                     [](auto& p) { p.installedPath += "x"; },
                     [](auto& p) { p.packageReceiptIdentifier.reset(); },
                     [](auto& p) { p.packageIdentifier += "x"; },
                     [](auto& p) { p.payloadPath += "x"; },
                     [](auto& p) { p.versionAxis = "marketing"; },
                     [](auto& p) { p.version = "1.3"; },
                     [](auto& p) { p.build = "121"; },
                     [](auto& p) { p.checkedAt += "x"; },
                     [](auto& p) { p.artifactURL += "x"; },
                     [](auto& p) { p.artifactSHA256 = std::string(64, 'b'); },
                 });
}

TEST(AndroidStudioComponentSources, CodesItsKeysAndAllowsAMissingOrNullInstallation) {
    const auto sources = decodeFromString<AndroidStudioComponentSources>(sourcesText);
    EXPECT_EQ(sources.sdkRepositoryURLs, std::vector<std::string>{"https://sdk.example/repo.xml"});
    expectJSON(sources, sourcesText);

    JSON withNull = parseJSON(sourcesText);
    withNull["installation"] = nullptr;
    auto expected = sources;
    expected.installation.reset();
    EXPECT_EQ(decodeFromJSON<AndroidStudioComponentSources>(withNull), expected);
    EXPECT_FALSE(encodeToJSON(expected).contains("installation"));

    testing::expectRequiredKeys<AndroidStudioComponentSources>(
        sourcesText, {"schemaVersion", "sdkRepositoryURLs", "pluginRepositoryURL", "reviewedAt"});
    testing::expectEveryFieldCounts<AndroidStudioComponentSources>(
        sources, {
                     [](auto& s) { s.schemaVersion = 2; },
                     [](auto& s) { s.sdkRepositoryURLs.clear(); },
                     [](auto& s) { s.pluginRepositoryURL += "x"; },
                     [](auto& s) { s.reviewedAt = "2026-01-02T03:04:06Z"; },
                     [](auto& s) { s.installation->plugins = "android_studio_installer_v1"; },
                 });
}

TEST(CatalogVersionEquivalence, CodesBothKeys) {
    testing::expectJSONText(CatalogVersionEquivalence{"1.0", "1.0.0"},
                            R"({"installedValue":"1.0","catalogValue":"1.0.0"})");
    testing::expectRequiredKeys<CatalogVersionEquivalence>(
        R"({"installedValue":"1.0","catalogValue":"1.0.0"})", {"installedValue", "catalogValue"});
    testing::expectEveryFieldCounts<CatalogVersionEquivalence>(
        {"1.0", "1.0.0"},
        {[](auto& e) { e.installedValue = "1.1"; }, [](auto& e) { e.catalogValue = "1.1.0"; }});
}

} // namespace
} // namespace veltrane
