#include "Veltrane/Model/AppVersionMetadata.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using VersionSource = AppVersionDisplayPolicy::VersionSource;
using BuildVersionRole = AppVersionDisplayPolicy::BuildVersionRole;

template <class T>
T nested(std::string_view json) {
    return decodeFromString<T>(json);
}

// A value with every one of the 21 fields present and different from its default. The nested
// records are written in their own JSON forms.
AppVersionMetadata fullMetadata() {
    return AppVersionMetadata{
        .marketingVersion = "5.1",
        .build = "5104",
        .packageRevision = "2",
        .releaseChannel = AppReleaseChannel::beta,
        .componentVersion = "3.0.1",
        .rawSourceValue = "5.1 beta (5104)",
        .isActionable = true,
        .reviewedReleaseIdentity = nested<ReviewedReleaseIdentity>(
            R"({"codeDirectoryHash":"0123456789abcdef0123456789abcdef01234567",)"
            R"("releaseVersion":"5.1","bundleVersion":"5.1","bundleBuild":"5104",)"
            R"("teamIdentifier":"ABCDE12345"})"),
        .compatibilityEvidence = nested<UpdateCompatibilityEvidence>(
            R"({"sourceURL":"https://example.com/compat","checkedAt":"2026-01-02T03:04:05Z",)"
            R"("context":{"architecture":"arm64","systemVersion":"15.4"},)"
            R"("minimumSystemVersion":"13.0","supportedArchitectures":["arm64"],"available":true})"),
        .sparkleReleaseTracks = nested<SparkleReleaseTracks>(
            R"({"beta":{"track":"Pre-release","version":"5.2b1","releaseChannel":"beta",)"
            R"("isActionable":true}})"),
        .catalogSourceCheckedAt = fromReferenceSeconds(789'000'000.25),
        .catalogEvidenceOrigin = nested<CatalogEvidenceOrigin>(
            R"({"providerIdentifiers":["Hosted catalog:0f"],"path":"/Applications/Example.app",)"
            R"("bundleIdentifier":"com.example.app","version":"5.0","build":"5000",)"
            R"("source":"Direct","signingStatus":"Valid","architectures":["arm64"]})"),
        .coverageUnavailableContext = nested<CoverageUnavailableContext>(
            R"({"reason":"operating_system","systemVersion":"12.7","architecture":"x86_64"})"),
        .pythonPackage = nested<PythonPackageRowState>(
            R"({"candidate":{"root":"file:///Users/u/.venv/",)"
            R"("interpreter":"file:///Users/u/.venv/bin/python3"},"name":"requests",)"
            R"("metadataDirectory":"file:///Users/u/.venv/lib/python3.12/site-packages/)"
            R"(requests-2.32.0.dist-info/","pythonVersion":"3.12.4",)"
            R"("environmentFingerprint":"f1","sourceAuthorized":true})"),
        .cargoPackage = nested<CargoPackageRowState>(
            R"({"installed":{"root":"file:///Users/u/.cargo/",)"
            R"json("key":"ripgrep 14.1.0 (registry+https://example.com/index)","name":"ripgrep",)json"
            R"("version":"14.1.0","source":"registry+https://example.com/index",)"
            R"("info":{"bins":["rg"],"features":[],"all_features":false,)"
            R"("no_default_features":false,"profile":"release"},"fingerprint":"c0"},)"
            R"("candidateChecksum":"d0"})"),
        .goPackage = nested<GoPackageState>(
            R"({"installed":{"id":"go-tool:1","root":"/Users/u/go/bin","executable":"gopls",)"
            R"("classification":"versioned_tool_candidate","canUpdate":false,)"
            R"("evidence":{"sha256":"e0","size":10,"slices":[]}},)"
            R"("minimumGo":"1.22","sourceQualified":true})"),
        .obsidianReleaseState = nested<ObsidianReleaseState>(
            R"({"installerVersion":"1.6.7","stableVersion":"1.7.4","betaVersion":"1.8.0"})"),
        .obsidianNativeUpdatePending = true,
        .runtimeOwnerQualification = nested<RuntimeOwnerUpdateQualification>(
            R"({"schemaVersion":1,"bundleIdentifier":"com.example.runtime",)"
            R"("teamIdentifier":"ABCDE12345","version":"21.0.5","nativeVersion":"21.0.5+11",)"
            R"("build":"11","downloadURL":"https://example.com/runtime.pkg","sha256":"ee",)"
            R"("minimumSystemVersion":"12.0","checkedAt":"2026-01-02T03:04:05Z"})"),
        .unsignedVendorQualification = nested<UnsignedVendorQualification>(
            R"({"schemaVersion":1,"bundleIdentifier":"org.example.unsigned","version":"1.2.3",)"
            R"("nativeVersion":"v1.2.3","build":"123","downloadURL":"https://example.org/app.dmg",)"
            R"("sha256":"ff","minimumSystemVersion":"11.0","sourceHost":"example.org",)"
            R"("checkedAt":"2026-01-02T03:04:05Z"})"),
        .componentVersionSource = VersionSource::bundleVersion,
    };
}

const std::vector<std::string> allMetadataKeys = {
    "marketingVersion",
    "build",
    "packageRevision",
    "releaseChannel",
    "componentVersion",
    "rawSourceValue",
    "isActionable",
    "reviewedReleaseIdentity",
    "compatibilityEvidence",
    "sparkleReleaseTracks",
    "catalogSourceCheckedAt",
    "catalogEvidenceOrigin",
    "coverageUnavailableContext",
    "pythonPackage",
    "cargoPackage",
    "goPackage",
    "obsidianReleaseState",
    "obsidianNativeUpdatePending",
    "runtimeOwnerQualification",
    "unsignedVendorQualification",
    "componentVersionSource",
};

// ---- AppVersionMetadata: building

TEST(AppVersionMetadata, MakeTrimsTheFiveTextsAndDropsBlankOnes) {
    AppVersionMetadata fields = fullMetadata();
    fields.marketingVersion = "  \n";
    fields.build = "  5104\t ";
    fields.packageRevision = "";
    fields.componentVersion = "\u00a03.0.1\u2028"; // Unicode white space and line separator
    fields.rawSourceValue = "\n 5.1 beta (5104) \n";

    const AppVersionMetadata made = AppVersionMetadata::make(fields);
    EXPECT_EQ(made.marketingVersion, std::nullopt);
    EXPECT_EQ(made.build, "5104");
    EXPECT_EQ(made.packageRevision, std::nullopt);
    EXPECT_EQ(made.componentVersion, "3.0.1");
    EXPECT_EQ(made.rawSourceValue, "5.1 beta (5104)");

    // Nothing but the five texts changes.
    AppVersionMetadata expected = fullMetadata();
    expected.marketingVersion.reset();
    expected.packageRevision.reset();
    EXPECT_EQ(made, expected);

    // Inner white space is part of the text.
    EXPECT_EQ(AppVersionMetadata::make({.rawSourceValue = " 1.0 (build 7) "}).rawSourceValue,
              "1.0 (build 7)");
}

TEST(AppVersionMetadata, ReplacingReleaseChannelKeepsEveryOtherFieldAndNormalisesTexts) {
    const AppVersionMetadata original = fullMetadata();
    const AppVersionMetadata replaced =
        original.replacingReleaseChannel(AppReleaseChannel::phasedCohort);
    EXPECT_EQ(replaced.releaseChannel, AppReleaseChannel::phasedCohort);
    AppVersionMetadata expected = original;
    expected.releaseChannel = AppReleaseChannel::phasedCohort;
    EXPECT_EQ(replaced, expected);
    EXPECT_EQ(replaced.obsidianNativeUpdatePending, true);
    EXPECT_EQ(replaced.pythonPackage, original.pythonPackage);
    EXPECT_EQ(replaced.reviewedReleaseIdentity, original.reviewedReleaseIdentity);

    // A decoded value keeps stored texts as they are; replacing its channel normalises them.
    AppVersionMetadata stored = original;
    stored.build = " 5104 ";
    stored.marketingVersion = " ";
    const AppVersionMetadata restamped = stored.replacingReleaseChannel(AppReleaseChannel::stable);
    EXPECT_EQ(restamped.build, "5104");
    EXPECT_EQ(restamped.marketingVersion, std::nullopt);
    EXPECT_EQ(restamped.goPackage, original.goPackage);
}

// ---- AppVersionMetadata: JSON

TEST(AppVersionMetadata, MinimalJSONCarriesOnlyTheChannelAndActionability) {
    testing::expectJSONText(
        AppVersionMetadata{.releaseChannel = AppReleaseChannel::releaseCandidate},
        R"({"releaseChannel":"release_candidate","isActionable":false})");

    // Null and unknown keys read as absent; the other 19 fields stay absent.
    const auto decoded = decodeFromString<AppVersionMetadata>(
        R"({"isActionable":true,"build":null,"goPackage":null,"componentVersionSource":null,)"
        R"("somethingNew":{"x":1},"releaseChannel":"stable"})");
    EXPECT_EQ(decoded, (AppVersionMetadata{.releaseChannel = AppReleaseChannel::stable,
                                           .isActionable = true}));
}

TEST(AppVersionMetadata, FullValueRoundTripsWithEveryKeyInFieldOrder) {
    const AppVersionMetadata metadata = fullMetadata();
    const JSON json = encodeToJSON(metadata);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, allMetadataKeys);
    EXPECT_EQ(json["componentVersionSource"], "bundle_version");
    EXPECT_EQ(json["releaseChannel"], "beta");
    EXPECT_EQ(json["catalogSourceCheckedAt"], 789'000'000.25);
    EXPECT_EQ(decodeFromString<AppVersionMetadata>(encodeToString(metadata)), metadata);

    // The date follows the encoder's date form.
    const JSONCodingOptions iso{.dateStrategy = JSONDateStrategy::iso8601WithFractionalSeconds};
    const JSON isoJSON = encodeToJSON(metadata, iso);
    EXPECT_EQ(isoJSON["catalogSourceCheckedAt"], "2026-01-01T22:40:00.250Z");
    EXPECT_EQ(decodeFromJSON<AppVersionMetadata>(isoJSON, iso), metadata);
}

TEST(AppVersionMetadata, DecodingKeepsStoredTextsAsTheyAre) {
    const auto decoded = decodeFromString<AppVersionMetadata>(
        R"({"marketingVersion":" 2.0 ","build":"","releaseChannel":"unknown","isActionable":false})");
    EXPECT_EQ(decoded.marketingVersion, " 2.0 ");
    EXPECT_EQ(decoded.build, "");
}

TEST(AppVersionMetadata, ChannelAndActionabilityAreRequiredAndStrict) {
    testing::expectRequiredKeys<AppVersionMetadata>(
        R"({"releaseChannel":"stable","isActionable":true})", {"releaseChannel", "isActionable"});

    const struct {
        const char* json;
        JSONDecodingError::Kind kind;
    } cases[] = {
        {R"({"releaseChannel":"Stable","isActionable":true})",
         JSONDecodingError::Kind::dataCorrupted},
        {R"({"releaseChannel":"preview","isActionable":true})",
         JSONDecodingError::Kind::dataCorrupted},
        {R"({"releaseChannel":1,"isActionable":true})", JSONDecodingError::Kind::typeMismatch},
        {R"({"releaseChannel":"stable","isActionable":"true"})",
         JSONDecodingError::Kind::typeMismatch},
        {R"({"releaseChannel":null,"isActionable":true})", JSONDecodingError::Kind::valueNotFound},
        {R"({"releaseChannel":"stable","isActionable":null})",
         JSONDecodingError::Kind::valueNotFound},
        {R"(["stable",true])", JSONDecodingError::Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto error = testing::decodingError<AppVersionMetadata>(parseJSON(c.json));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
    }
}

TEST(AppVersionMetadata, APresentValueThatDoesNotDecodeFailsTheWholeValue) {
    const JSON valid = encodeToJSON(fullMetadata());
    ASSERT_EQ(decodeFromJSON<AppVersionMetadata>(valid), fullMetadata());

    const struct {
        const char* key;
        JSON value;
    } cases[] = {
        {"marketingVersion", 5},
        {"rawSourceValue", JSON::array()},
        {"componentVersionSource", "info_plist_version"},
        {"componentVersionSource", "marketingVersion"}, // a case name is no raw value
        {"obsidianNativeUpdatePending", "yes"},
        {"catalogSourceCheckedAt", "yesterday"},
        {"sparkleReleaseTracks", "stable"},
        {"reviewedReleaseIdentity", JSON::object()},
        {"compatibilityEvidence", {{"sourceURL", "https://example.com"}}},
        {"catalogEvidenceOrigin", JSON::object()},
        {"coverageUnavailableContext", {{"reason", "operating_system"}}},
        {"pythonPackage", JSON::object()},
        {"cargoPackage", JSON::object()},
        {"goPackage", JSON::object()},
        {"obsidianReleaseState", {{"stableVersion", "1.7.4"}}},
        {"runtimeOwnerQualification", JSON::object()},
        {"unsignedVendorQualification", JSON::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        JSON json = valid;
        json[c.key] = c.value;
        const auto error = testing::decodingError<AppVersionMetadata>(json);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->codingPath().rfind(c.key, 0), 0U) << error->codingPath();
    }

    // A nested record's own fault deep inside fails the whole value too.
    JSON deep = valid;
    deep["sparkleReleaseTracks"]["beta"]["releaseChannel"] = "nightly";
    EXPECT_TRUE(testing::decodingError<AppVersionMetadata>(deep).has_value());
}

TEST(AppVersionMetadata, EveryFieldTakesPartInEqualityAndHashing) {
    using M = AppVersionMetadata;
    testing::expectEveryFieldCounts<M>(
        fullMetadata(),
        {
            [](M& m) { m.marketingVersion = "5.2"; },
            [](M& m) { m.build.reset(); },
            [](M& m) { m.packageRevision = "3"; },
            [](M& m) { m.releaseChannel = AppReleaseChannel::stable; },
            [](M& m) { m.componentVersion.reset(); },
            [](M& m) { m.rawSourceValue = "5.1"; },
            [](M& m) { m.isActionable = false; },
            [](M& m) { m.reviewedReleaseIdentity->bundleBuild = "5105"; },
            [](M& m) { m.compatibilityEvidence->available = false; },
            [](M& m) { m.sparkleReleaseTracks.reset(); },
            [](M& m) { m.catalogSourceCheckedAt = fromReferenceSeconds(789'000'000.5); },
            [](M& m) { m.catalogEvidenceOrigin->teamIdentifier = "ABCDE12345"; },
            [](M& m) { m.coverageUnavailableContext->architecture = "arm64"; },
            [](M& m) { m.pythonPackage->sourceAuthorized = false; },
            [](M& m) { m.cargoPackage->minimumRust = "1.80"; },
            [](M& m) { m.goPackage->sourceQualified = false; },
            [](M& m) { m.obsidianReleaseState->betaVersion.reset(); },
            [](M& m) { m.obsidianNativeUpdatePending = false; },
            [](M& m) { m.runtimeOwnerQualification.reset(); },
            [](M& m) { m.unsignedVendorQualification->build = "124"; },
            [](M& m) { m.componentVersionSource = VersionSource::bundleShortVersion; },
        });
}

// ---- AppVersionDisplayPolicy

TEST(AppVersionDisplayPolicy, JSONWritesPresentFieldsAndBothBooleans) {
    testing::expectJSONText(
        AppVersionDisplayPolicy{},
        R"({"suppressOlderSameFamilyLatest":false,"latestVersionUsesIndependentProductAxis":false})");
    testing::expectJSONText(
        AppVersionDisplayPolicy{.installedVersionSource = VersionSource::bundleShortVersion,
                                .latestVersionSource = VersionSource::marketingVersion,
                                .buildVersionRole = BuildVersionRole::commitQualifiedFullVersion,
                                .suppressOlderSameFamilyLatest = true,
                                .latestVersionUsesIndependentProductAxis = true},
        R"({"installedVersionSource":"bundle_short_version","latestVersionSource":)"
        R"("marketing_version","buildVersionRole":"commit_qualified_full_version",)"
        R"("suppressOlderSameFamilyLatest":true,"latestVersionUsesIndependentProductAxis":true})");

    const std::pair<VersionSource, const char*> sources[] = {
        {VersionSource::marketingVersion, "marketing_version"},
        {VersionSource::bundleShortVersion, "bundle_short_version"},
        {VersionSource::bundleVersion, "bundle_version"},
        {VersionSource::buildVersion, "build_version"},
    };
    for (const auto& [source, raw] : sources) {
        EXPECT_EQ(toRawValue(source), raw);
        EXPECT_EQ(enumFromRawValue<VersionSource>(std::string_view(raw)), source);
    }
    const std::pair<BuildVersionRole, const char*> roles[] = {
        {BuildVersionRole::dateBuild, "date_build"},
        {BuildVersionRole::vendorBuild, "vendor_build"},
        {BuildVersionRole::sequenceBuild, "sequence_build"},
        {BuildVersionRole::commitQualifiedFullVersion, "commit_qualified_full_version"},
    };
    for (const auto& [role, raw] : roles) {
        EXPECT_EQ(toRawValue(role), raw);
        EXPECT_EQ(enumFromRawValue<BuildVersionRole>(std::string_view(raw)), role);
    }
}

TEST(AppVersionDisplayPolicy, DecodingReadsEachKeyOnItsOwn) {
    const struct {
        const char* json;
        AppVersionDisplayPolicy expected;
    } cases[] = {
        {"{}", {}},
        {R"({"installedVersionSource":"bundle_version","buildVersionRole":"nightly_build"})",
         {.installedVersionSource = VersionSource::bundleVersion}},
        {R"({"installedVersionSource":7,"latestVersionSource":"build_version",)"
         R"("buildVersionRole":"date_build","suppressOlderSameFamilyLatest":"true",)"
         R"("latestVersionUsesIndependentProductAxis":true})",
         {.latestVersionSource = VersionSource::buildVersion,
          .buildVersionRole = BuildVersionRole::dateBuild,
          .latestVersionUsesIndependentProductAxis = true}},
        {R"({"installedVersionSource":null,"latestVersionSource":"Bundle_Version",)"
         R"("buildVersionRole":["vendor_build"],"suppressOlderSameFamilyLatest":true,)"
         R"("latestVersionUsesIndependentProductAxis":null,"unrelated":1})",
         {.suppressOlderSameFamilyLatest = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeFromString<AppVersionDisplayPolicy>(c.json), c.expected);
    }
}

TEST(AppVersionDisplayPolicy, OnlyAValueThatIsNoObjectFailsToDecode) {
    for (const char* json : {"[]", R"("bundle_version")", "true", "3", "null"}) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(testing::decodingError<AppVersionDisplayPolicy>(parseJSON(json)).has_value());
    }
}

TEST(AppVersionDisplayPolicy, EveryFieldTakesPartInEqualityAndHashing) {
    using P = AppVersionDisplayPolicy;
    testing::expectEveryFieldCounts<P>(
        P{.installedVersionSource = VersionSource::bundleVersion,
          .latestVersionSource = VersionSource::bundleVersion,
          .buildVersionRole = BuildVersionRole::vendorBuild},
        {
            [](P& p) { p.installedVersionSource = VersionSource::buildVersion; },
            [](P& p) { p.latestVersionSource.reset(); },
            [](P& p) { p.buildVersionRole = BuildVersionRole::sequenceBuild; },
            [](P& p) { p.suppressOlderSameFamilyLatest = true; },
            [](P& p) { p.latestVersionUsesIndependentProductAxis = true; },
        });
}

// ---- InstalledApplicationIdentity

TEST(InstalledApplicationIdentity, EveryFieldTakesPartInEqualityAndHashing) {
    using I = InstalledApplicationIdentity;
    testing::expectEveryFieldCounts<I>(
        I{.bundleIdentifier = "com.example.app",
          .source = "Direct",
          .teamIdentifier = "ABCDE12345",
          .appcastURL = "https://example.com/appcast.xml"},
        {
            [](I& i) { i.bundleIdentifier = "com.example.other"; },
            [](I& i) { i.source = "Homebrew Cask"; },
            [](I& i) { i.teamIdentifier.reset(); },
            [](I& i) { i.appcastURL = "https://example.com/beta.xml"; },
        });
}

} // namespace
} // namespace veltrane
