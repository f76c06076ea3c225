#include "Veltrane/Sources/GitHubProvenanceReleaseResponse.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

// One release object; `assets` is the JSON text of its asset array.
std::string release(const std::string& tag, const std::string& assets = "[]", bool draft = false,
                    bool prerelease = false, const std::string& extra = "") {
    return R"({"tag_name":")" + tag + R"(","draft":)" + (draft ? "true" : "false") +
           R"(,"prerelease":)" + (prerelease ? "true" : "false") + R"(,"assets":)" + assets +
           extra + "}";
}

std::string assetJSON(const std::string& name) {
    return R"({"name":")" + name +
           R"(","browser_download_url":"https://github.com/owner/app/releases/download/v/)" + name +
           R"("})";
}

std::string list(const std::vector<std::string>& releases) {
    std::string text = "[";
    for (const auto& entry : releases) {
        text += (text.size() > 1 ? "," : "") + entry;
    }
    return text + "]";
}

std::optional<std::string> chosenTag(const std::string& body, bool includesPrereleases,
                                     const std::optional<std::string>& repository) {
    const auto chosen =
        selectGitHubRelease(body, includesPrereleases, repository, VeltraneArchitecture::arm64);
    return chosen ? std::optional(chosen->tagName) : std::nullopt;
}

TEST(GitHubReleaseChoice, DropsDraftsAndUnstableTagsWithoutPrereleases) {
    EXPECT_EQ(chosenTag(list({release("v2.0", "[]", true), release("v1.0", "[]", true)}), true,
                        std::nullopt),
              std::nullopt);
    // GitHub did not mark it, but the tag says it is a release candidate.
    EXPECT_EQ(chosenTag(release("v3.0.0-rc.1"), false, std::nullopt), std::nullopt);
    EXPECT_EQ(chosenTag(release("v3.0.0", "[]", false, true), false, std::nullopt), std::nullopt);
    EXPECT_EQ(chosenTag(release("v3.0.0"), false, std::nullopt), "v3.0.0");
}

TEST(GitHubReleaseChoice, PrefersReleasesWithAUsableAsset) {
    const std::string body = list(
        {release("1.9.0", "[" + assetJSON("App-macOS.dmg") + "]"),
         release("2.0.0-beta.1", "[" + assetJSON("App-windows-setup.exe") + "]", false, true)});
    EXPECT_EQ(chosenTag(body, true, "owner/app"), "1.9.0");
    EXPECT_EQ(chosenTag(body, true, std::nullopt), "2.0.0-beta.1");
    // With no usable asset anywhere the newest release still wins.
    EXPECT_EQ(chosenTag(body, true, "owner/other"), "2.0.0-beta.1");
    // A malformed asset empties that release's list, so it is no longer usable.
    const std::string malformed =
        list({release("1.0.0", "[" + assetJSON("App-macOS.dmg") + "]"),
              release("1.1.0", "[" + assetJSON("App-macOS.dmg") + R"(,{"name":5}])")});
    EXPECT_EQ(chosenTag(malformed, true, "owner/app"), "1.0.0");
}

TEST(GitHubReleaseChoice, OrdersEqualVersionsByBuildThenStabilityThenTag) {
    EXPECT_EQ(chosenTag(list({release("v1.2.3-build-4"), release("v1.2.3-build-12")}), true,
                        std::nullopt),
              "v1.2.3-build-12");
    EXPECT_EQ(
        chosenTag(list({release("2.0", "[]", false, true), release("v2.0")}), true, std::nullopt),
        "v2.0");
    EXPECT_EQ(chosenTag(list({release("v2.0"), release("2.0")}), true, std::nullopt), "2.0");
    EXPECT_EQ(
        chosenTag(list({release("v1.9"), release("v1.10"), release("v1.2")}), true, std::nullopt),
        "v1.10");
}

TEST(GitHubReleaseChoice, ReadsFieldsLenientlyButTheDocumentStrictly) {
    const auto chosen = selectGitHubRelease(
        R"({"tag_name":7,"name":"Name","html_url":"not a url at all ::","body":["x"],"draft":"yes","assets":{}})",
        false, std::nullopt, VeltraneArchitecture::arm64);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->tagName, "");
    EXPECT_EQ(chosen->name, "Name");
    EXPECT_EQ(chosen->body, std::nullopt);
    EXPECT_FALSE(chosen->draft);
    EXPECT_TRUE(chosen->assets.empty());

    for (const auto& [body, prereleases] : std::vector<std::pair<std::string, bool>>{
             {"[]", false}, {"{}", true}, {"[1]", true}, {"not json", false}}) {
        EXPECT_THROW(
            (void)selectGitHubRelease(body, prereleases, std::nullopt, VeltraneArchitecture::arm64),
            JSONDecodingError)
            << body;
    }
}

TEST(GitHubReleaseVersion, ReadsVersionTexts) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"v1.2.3", "1.2.3"},
        {"Release 2.0", "2.0"},
        {"App 1.2.3-beta.1", "1.2.3-beta.1"},
        {"4.5.6-build-78", "4.5.6"},
        {"v2", "2"},
        {"nightly", "nightly"},
        {"  V10.4 \n", "10.4"},
        {"nightly-1.4.0-2024-03-05-117", "1.4.0"},
        {"nightly-1.4.0-2024-02-30-117", "1.4.0-2024-02-30-117"},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(gitHubReleaseVersionText(text), expected) << text.value_or("<none>");
    }
    EXPECT_EQ(gitHubReleaseTagVersion("v1.2.3-build-4"), "1.2.3");
    EXPECT_EQ(gitHubReleaseTagVersion("nightly"), std::nullopt);
    EXPECT_EQ(gitHubReleaseTagVersion(" "), std::nullopt);
}

TEST(GitHubReleaseVersion, DatedAndNumberedBuilds) {
    struct Case {
        std::optional<std::string> tag;
        std::optional<std::string> name;
        std::optional<std::string> version;
        std::optional<std::string> build;
        std::optional<std::string> raw;
    };
    const Case cases[] = {
        {"nightly-1.4.0-2024-03-05-117", std::nullopt, "1.4.0", "117",
         "nightly-1.4.0-2024-03-05-117"},
        {"development-2.1-2024-02-29-9-r1.2", std::nullopt, "2.1", "9",
         "development-2.1-2024-02-29-9-r1.2"},
        // No such day: the version text stands, without a build.
        {"nightly-1.4.0-2024-02-30-117", std::nullopt, "1.4.0-2024-02-30-117", std::nullopt,
         "nightly-1.4.0-2024-02-30-117"},
        {"v1.2.3-build-45", std::nullopt, "1.2.3", "45", "v1.2.3-build-45"},
        // The name counts only when it agrees with the tag's version (or the tag has none).
        {"v5.0.0", "5.0.0-build-12", "5.0.0", "12", "5.0.0-build-12"},
        {"v6.0.0", "5.0.0-build-12", "6.0.0", std::nullopt, "v6.0.0"},
        {"latest", "5.0.0-build-12", "5.0.0", "12", "5.0.0-build-12"},
        {std::nullopt, "Release 3.1", "3.1", std::nullopt, "Release 3.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag.value_or("<none>"));
        const AppVersionMetadata metadata = gitHubReleaseVersionMetadata(c.tag, c.name, false);
        EXPECT_EQ(metadata.marketingVersion, c.version);
        EXPECT_EQ(metadata.build, c.build);
        EXPECT_TRUE(metadata.isActionable);
        EXPECT_EQ(metadata.rawSourceValue, c.raw);
    }
    EXPECT_EQ(gitHubReleaseVersionMetadata("v1.0", std::nullopt, true).releaseChannel,
              AppReleaseChannel::beta);
    EXPECT_EQ(gitHubReleaseVersionMetadata("v1.0", std::nullopt, false).releaseChannel,
              AppReleaseChannel::stable);
    EXPECT_EQ(gitHubReleaseVersionMetadata("v1.0-beta.2", std::nullopt, false).releaseChannel,
              AppReleaseChannel::beta);
    EXPECT_EQ(gitHubDatedBuildVersionMetadata("nightly-1.0-2023-13-01-5", false), std::nullopt);
}

TEST(GitHubReleaseNotes, ExcerptIsTrimmedAndBounded) {
    EXPECT_EQ(gitHubReleaseNotesExcerpt(std::string(5000, 'x'))->size(), 1200u);
    EXPECT_EQ(gitHubReleaseNotesExcerpt("   \n "), std::nullopt);
    EXPECT_EQ(gitHubReleaseNotesExcerpt(std::nullopt), std::nullopt);
    EXPECT_EQ(gitHubReleaseNotesExcerpt("  Fixes.\n"), "Fixes.");
    // Counted in user-perceived characters: an accented letter of two code points is one.
    std::string composed;
    for (int i = 0; i < 1300; ++i) {
        composed += "e\xCC\x81";
    }
    EXPECT_EQ(gitHubReleaseNotesExcerpt(composed)->size(), 1200u * 3u);
}

} // namespace
} // namespace veltrane
