#include "Veltrane/Model/AppReleaseMetadata.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

AppReleaseMetadata fullRelease() {
    return AppReleaseMetadata{
        .track = AppReleaseTrack::beta,
        .evidenceSource = AppReleaseEvidenceSource::appStoreInstalledUpdate,
        .version = "5.1",
        .build = "5104",
        .channel = "beta",
        .packageRevision = "2",
        .releaseChannel = AppReleaseChannel::releaseCandidate,
        .componentVersion = "3.0",
        .rawSourceValue = "5.1 RC (5104)",
        .isActionable = true,
        .downloadURL = URL::fromString("https://example.com/App-5.1.dmg"),
        .releaseNotesURL = URL::fromString("https://example.com/notes#5.1"),
        .releaseNotesSummary = "Fixes.",
    };
}

TEST(AppReleaseMetadata, RoundTripsThroughJSONWithTheGivenKeysAndRawValues) {
    const AppReleaseMetadata release = fullRelease();
    const std::string text = encodeToString(release);
    EXPECT_EQ(
        text,
        R"({"track":"Pre-release","evidenceSource":"appStoreInstalledUpdate","version":"5.1",)"
        R"("build":"5104","channel":"beta","packageRevision":"2",)"
        R"("releaseChannel":"release_candidate","componentVersion":"3.0",)"
        R"json("rawSourceValue":"5.1 RC (5104)","isActionable":true,)json"
        R"("downloadURL":"https:\/\/example.com\/App-5.1.dmg",)"
        R"("releaseNotesURL":"https:\/\/example.com\/notes#5.1","releaseNotesSummary":"Fixes."})");
    EXPECT_EQ(decodeFromString<AppReleaseMetadata>(text), release);

    const AppReleaseMetadata minimal{.track = AppReleaseTrack::ga,
                                     .releaseChannel = AppReleaseChannel::stable};
    const std::string minimalText = encodeToString(minimal);
    EXPECT_EQ(minimalText, R"({"track":"GA","releaseChannel":"stable","isActionable":false})");
    EXPECT_EQ(decodeFromString<AppReleaseMetadata>(minimalText), minimal);
}

TEST(AppReleaseMetadata, DecodingIsStrictAboutRequiredKeysTypesAndRawValues) {
    const std::string valid = R"("releaseChannel":"stable","isActionable":true)";
    EXPECT_EQ(decodeFromString<AppReleaseMetadata>(R"({"track":"GA",)" + valid + "}").track,
              AppReleaseTrack::ga);
    EXPECT_EQ(
        decodeFromString<AppReleaseMetadata>(R"({"track":"Pre-release",)" + valid + "}").track,
        AppReleaseTrack::beta);
    // Nulls and unknown keys are absent values; nothing else about the record changes.
    const auto withNulls = decodeFromString<AppReleaseMetadata>(
        R"({"track":"GA","version":null,"downloadURL":null,"extra":[1],)" + valid + "}");
    EXPECT_EQ(withNulls.version, std::nullopt);
    EXPECT_EQ(withNulls.downloadURL, std::nullopt);

    const std::vector<std::string> invalid = {
        R"({"track":"ga",)" + valid + "}",
        R"({"track":"pre-release",)" + valid + "}",
        R"({"track":"Beta",)" + valid + "}",
        R"({)" + valid + "}",
        R"({"track":"GA","releaseChannel":"stable"})",
        R"({"track":"GA","isActionable":true})",
        R"({"track":"GA","releaseChannel":"Stable","isActionable":true})",
        R"({"track":"GA","releaseChannel":"stable","isActionable":"true"})",
        R"({"track":null,)" + valid + "}",
        R"({"track":"GA","evidenceSource":"AppStoreCatalog",)" + valid + "}",
        R"({"track":"GA","version":5,)" + valid + "}",
        R"({"track":"GA","downloadURL":"not a url",)" + valid + "}",
        R"(["GA"])",
    };
    for (const auto& text : invalid) {
        EXPECT_THROW(static_cast<void>(decodeFromString<AppReleaseMetadata>(text)),
                     JSONDecodingError)
            << text;
    }
}

TEST(AppReleaseMetadata, EqualityAndHashCoverEveryField) {
    const AppReleaseMetadata base = fullRelease();
    std::vector<AppReleaseMetadata> variants(13, base);
    variants[0].track = AppReleaseTrack::ga;
    variants[1].evidenceSource.reset();
    variants[2].version = "5.2";
    variants[3].build.reset();
    variants[4].channel = "stable";
    variants[5].packageRevision = "3";
    variants[6].releaseChannel = AppReleaseChannel::beta;
    variants[7].componentVersion.reset();
    variants[8].rawSourceValue = "5.1";
    variants[9].isActionable = false;
    variants[10].downloadURL = URL::fromString("https://example.com/App.zip");
    variants[11].releaseNotesURL.reset();
    variants[12].releaseNotesSummary = "Other.";
    const std::hash<AppReleaseMetadata> hash;
    for (std::size_t index = 0; index < variants.size(); ++index) {
        EXPECT_NE(variants[index], base) << "field " << index;
        EXPECT_NE(hash(variants[index]), hash(base)) << "field " << index;
    }
    EXPECT_EQ(std::hash<AppReleaseMetadata>{}(fullRelease()),
              std::hash<AppReleaseMetadata>{}(base));
}

TEST(AppReleaseMetadata, DisplayVersion) {
    struct Case {
        std::optional<std::string> version;
        std::optional<std::string> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"5.1", "5.1", "5.1"},
        {"5.1", "1234", "5.1 (1234)"},
        {"5.1,1234", "1234", "5.1 (1234)"},
        {"5.1,1234", "5.1", "5.1"}, // the version's cask suffix goes before comparing
        {"5.1", std::nullopt, "5.1"},
        {std::nullopt, "1234,5", "1234"},
        {std::nullopt, std::nullopt, "Unknown"},
    };
    for (const auto& c : cases) {
        const AppReleaseMetadata release{.version = c.version, .build = c.build};
        EXPECT_EQ(release.displayVersion(), c.expected)
            << c.version.value_or("<none>") << " / " << c.build.value_or("<none>");
    }
}

TEST(AppReleaseMetadata, ChannelRawValuesDisplayTextsAndPrereleaseCases) {
    struct Case {
        AppReleaseChannel channel;
        std::string_view raw;
        std::string_view display;
        bool prerelease;
    };
    const Case cases[] = {
        {AppReleaseChannel::stable, "stable", "Stable", false},
        {AppReleaseChannel::beta, "beta", "Beta", true},
        {AppReleaseChannel::releaseCandidate, "release_candidate", "RC", true},
        {AppReleaseChannel::phasedCohort, "phased_cohort", "Rolling out", false},
        {AppReleaseChannel::unknown, "unknown", "Unknown", false},
    };
    ASSERT_EQ(std::size(cases), allAppReleaseChannels.size());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        EXPECT_EQ(allAppReleaseChannels[index], c.channel);
        EXPECT_EQ(toRawValue(c.channel), c.raw);
        EXPECT_EQ(enumFromRawValue<AppReleaseChannel>(c.raw), c.channel);
        EXPECT_EQ(displayText(c.channel), c.display);
        EXPECT_EQ(isPrerelease(c.channel), c.prerelease) << c.raw;
    }
}

TEST(SparkleReleaseTracks, OptionalTracksAndAllOrNothingDecoding) {
    const auto empty = decodeFromString<SparkleReleaseTracks>(R"({"stable":null,"other":1})");
    EXPECT_EQ(empty, SparkleReleaseTracks{});
    EXPECT_EQ(encodeToString(SparkleReleaseTracks{}), "{}");

    const SparkleReleaseTracks tracks{.beta = fullRelease()};
    const std::string text = encodeToString(tracks);
    EXPECT_TRUE(text.starts_with(R"({"beta":{"track":"Pre-release")")) << text;
    EXPECT_EQ(decodeFromString<SparkleReleaseTracks>(text), tracks);

    EXPECT_THROW(static_cast<void>(decodeFromString<SparkleReleaseTracks>(
                     R"({"stable":{"track":"GA","releaseChannel":"stable","isActionable":true},)"
                     R"("beta":{"track":"Pre-release","releaseChannel":"beta"}})")),
                 JSONDecodingError);
    EXPECT_NE(std::hash<SparkleReleaseTracks>{}(tracks),
              std::hash<SparkleReleaseTracks>{}(SparkleReleaseTracks{.stable = fullRelease()}));
}

} // namespace
} // namespace veltrane
