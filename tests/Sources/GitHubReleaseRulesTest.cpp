#include "Veltrane/Model/GitHubReleaseRules.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string upperHex = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

TEST(GitHubReleaseRules, DigestKeepsItsPrefixInLowerCase) {
    struct Case {
        std::optional<std::string> digest;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {hex, "sha256:" + hex},
        {"SHA256:" + upperHex, "sha256:" + hex},
        {" \nsha256:" + hex + "\t", "sha256:" + hex},
        {"sha256:sha256:" + hex, std::nullopt},
        {"sha256:" + hex.substr(1), std::nullopt},
        {"sha256:" + hex + "0", std::nullopt},
        {"sha256:" + hex.substr(1) + "z", std::nullopt},
        {"sha512:" + hex, std::nullopt},
        {"sha256:", std::nullopt},
        {"\xEF\xBC\xA1" + hex.substr(1), std::nullopt}, // fullwidth A
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedGitHubDigest(c.digest), c.expected) << c.digest.value_or("<none>");
    }
}

std::optional<URL> url(const char* text) {
    auto parsed = URL::fromString(text);
    EXPECT_TRUE(parsed) << text;
    return parsed;
}

TEST(GitHubReleaseRules, RecognisesReleaseDownloadURLs) {
    struct Case {
        const char* url;
        bool expected;
    };
    const Case cases[] = {
        {"https://github.com/owner/app/releases/download/v1.2/App.dmg", true},
        {"HTTPS://GitHub.COM/owner/app/Releases/DOWNLOAD/v1.2/App.dmg", true},
        {"https://github.com/owner/app/releases/latest/download/App.dmg", true},
        {"https://github.com//owner//app/releases/download/v1/App.dmg", true},
        {"https://github.com/owner/app/releases/tag/v1", false},
        {"https://github.com/owner/app/releases/download/App.dmg", false},
        {"https://github.com/owner/app/releases/latest/App.dmg/x", false},
        {"https://github.com/owner/app/archive/download/v1/App.dmg", false},
        {"http://github.com/owner/app/releases/download/v1/App.dmg", false},
        {"https://api.github.com/owner/app/releases/download/v1/App.dmg", false},
        {"https://github.com.example.net/owner/app/releases/download/v1/App.dmg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGitHubReleaseDownloadURL(url(c.url)), c.expected) << c.url;
    }
    EXPECT_FALSE(isGitHubReleaseDownloadURL(std::nullopt));
}

TEST(GitHubReleaseRules, MatchesRepositoryByOwnerAndNameIgnoringCase) {
    const auto download = url("https://github.com/Owner/App/releases/download/v1/App.zip");
    struct Case {
        const char* repository;
        bool expected;
    };
    const Case cases[] = {
        {"owner/app", true},    {"OWNER/APP", true},  {"/owner/app", true},
        {"owner/other", false}, {"other/app", false}, {"owner", false},
        {"owner/", false},      {"", false},          {"owner/app/extra", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gitHubReleaseURLMatchesRepository(download, c.repository), c.expected)
            << c.repository;
    }
    EXPECT_FALSE(gitHubReleaseURLMatchesRepository(
        url("https://github.com/owner/app/releases/tag/v1"), "owner/app"));
    EXPECT_FALSE(gitHubReleaseURLMatchesRepository(std::nullopt, "owner/app"));
}

const std::string releaseBase = "https://github.com/owner/app/releases/download/v1/";

GitHubReleaseDownloadAsset asset(const std::string& name, std::optional<std::string> digest = {}) {
    return {.name = name,
            .browserDownloadURL = URL::fromString(releaseBase + name),
            .digest = std::move(digest)};
}

TEST(GitHubReleaseAssets, ScoresInstallersAndRejectsWhatDoesNotFit) {
    using enum VeltraneArchitecture;
    const std::optional<std::string> noRepository;
    const std::optional<std::string> repository = "owner/app";
    struct Case {
        const char* name;
        VeltraneArchitecture host;
        bool withRepository;
        bool withDigest;
        std::optional<int> expected;
    };
    const Case cases[] = {
        // Command-line builds, by separators or ends only.
        {"tool-cli-macos.zip", arm64, false, false, std::nullopt},
        {"App Headless.dmg", arm64, false, false, std::nullopt},
        {"app-command-line.pkg", arm64, false, false, std::nullopt},
        {"clipboard.dmg", arm64, false, false, 40 - 40 + 25},
        // Kinds and rejecting words.
        {"App.dmg.sha256", arm64, false, false, std::nullopt},
        {"App.exe", arm64, false, false, std::nullopt},
        {"App.AppImage", arm64, false, false, std::nullopt},
        {"App-windows.zip", arm64, true, true, std::nullopt},
        {"App Source Code.zip", arm64, true, true, std::nullopt},
        {"app-linux-x64.tar.gz", x86_64, false, false, std::nullopt},
        // Compressed tar and 7-Zip only with a macOS word.
        {"app-darwin-arm64.tar.gz", arm64, false, false, 140},
        {"app-arm64.tar.gz", arm64, false, false, std::nullopt},
        {"app-macos.7z", arm64, false, false, 40},
        {"app.7z", arm64, false, false, std::nullopt},
        // A zip without a macOS word needs a repository and a digest.
        {"App.zip", arm64, false, true, std::nullopt},
        {"App.zip", arm64, true, false, std::nullopt},
        {"App.zip", arm64, true, true, 0 + 15 + 5},
        // Architecture against the host.
        {"App-arm64.dmg", x86_64, false, false, std::nullopt},
        {"App-universal.dmg", x86_64, false, false, 90 + 25},
        {"App-universal.dmg", x86_64, false, true, 90 + 25 + 5},
        {"App.dmg", x86_64, false, false, 25},
        {"App-macOS-arm64.dmg", arm64, false, false, 165},
        {"App-macOS-universal.dmg", arm64, false, false, 155},
        {"App-macOS.zip", arm64, false, false, 55},
        {"App-macOS-arm64-x86_64.pkg", x86_64, false, false, 60},
        {"App-macOS-arm64.dmg", unknown, false, false, std::nullopt},
        {"App-macOS-x86_64.dmg", unknown, false, false, std::nullopt},
        {"App-macOS-universal.mpkg", unknown, false, false, 150},
    };
    const std::string digest = "sha256:" + hex;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto candidate = asset(c.name, c.withDigest ? std::optional(digest) : std::nullopt);
        EXPECT_EQ(gitHubReleaseAssetScore(candidate, c.host,
                                          c.withRepository ? repository : noRepository),
                  c.expected);
    }
}

TEST(GitHubReleaseAssets, DownloadMustBeSecureAndFromTheRepository) {
    auto withoutURL = asset("App-macOS.dmg");
    withoutURL.browserDownloadURL.reset();
    EXPECT_EQ(gitHubReleaseAssetScore(withoutURL, VeltraneArchitecture::arm64, std::nullopt),
              std::nullopt);
    auto plainHTTP = asset("App-macOS.dmg");
    plainHTTP.browserDownloadURL =
        URL::fromString("http://github.com/owner/app/releases/download/v1/App-macOS.dmg");
    EXPECT_EQ(gitHubReleaseAssetScore(plainHTTP, VeltraneArchitecture::arm64, std::nullopt),
              std::nullopt);
    const auto fine = asset("App-macOS.dmg");
    EXPECT_EQ(gitHubReleaseAssetScore(fine, VeltraneArchitecture::arm64, "owner/app"), 65);
    EXPECT_EQ(gitHubReleaseAssetScore(fine, VeltraneArchitecture::arm64, "owner/other"),
              std::nullopt);
}

TEST(GitHubReleaseAssets, StemDropsExtensionVersionAndPlatformTokens) {
    const std::pair<const char*, const char*> cases[] = {
        {"MyApp-2.4.1-macOS-arm64.dmg", "myapp"},
        {"app-arm64.dmg", "app"},
        // The version token takes "_64" before the platform token could see "x86_64".
        {"app-x86_64.dmg", "app-x86"},
        // Only the last extension goes before the tokens are removed.
        {"app-1.2.tar.gz", "app.tar"},
        {"App_v3.0_universal2.zip", "app"},
        {"Tool-apple-silicon.pkg", "tool"},
        {"macos.dmg", ""},
    };
    for (const auto& [name, stem] : cases) {
        EXPECT_EQ(gitHubReleaseAssetStem(name), stem) << name;
    }
}

TEST(GitHubReleaseAssets, RanksByScoreThenNameBonusKeepingReleaseOrder) {
    const std::vector<GitHubReleaseDownloadAsset> assets = {
        asset("App-macOS.zip"),         asset("App-macOS-universal.dmg"),
        asset("App-windows.exe"),       asset("App-macOS-arm64.dmg"),
        asset("Other-macOS-arm64.dmg"), asset("Second-macOS-arm64.dmg"),
    };
    const auto names = [](const std::vector<GitHubReleaseDownloadAsset>& ranked) {
        std::vector<std::string> result;
        for (const auto& entry : ranked) {
            result.push_back(entry.name);
        }
        return result;
    };
    // Without a repository the three arm64 images tie at 165 and keep their order.
    EXPECT_EQ(names(rankedGitHubReleaseAssets(assets, VeltraneArchitecture::arm64, std::nullopt)),
              (std::vector<std::string>{"App-macOS-arm64.dmg", "Other-macOS-arm64.dmg",
                                        "Second-macOS-arm64.dmg", "App-macOS-universal.dmg",
                                        "App-macOS.zip"}));
    // The repository's name lifts its own assets by 40.
    EXPECT_EQ(names(rankedGitHubReleaseAssets(assets, VeltraneArchitecture::arm64, "owner/app")),
              (std::vector<std::string>{"App-macOS-arm64.dmg", "App-macOS-universal.dmg",
                                        "Other-macOS-arm64.dmg", "Second-macOS-arm64.dmg",
                                        "App-macOS.zip"}));
    EXPECT_TRUE(
        rankedGitHubReleaseAssets(assets, VeltraneArchitecture::arm64, "someone/else").empty());
}

TEST(GitHubReleaseAssets, ArtifactCarriesTheNormalisedDigestAndEvidence) {
    const std::set<UpdateArtifactEvidence> base = {
        UpdateArtifactEvidence::immutableRepositoryIdentity};
    const auto withDigest = makeGitHubReleaseArtifact(
        asset("App-macOS-arm64.dmg", "SHA256:" + upperHex), " 1.2 ", "  ", base);
    EXPECT_EQ(withDigest.architecture, UpdateArtifactArchitecture::arm64);
    EXPECT_EQ(withDigest.downloadURL, URL::fromString(releaseBase + "App-macOS-arm64.dmg"));
    EXPECT_EQ(withDigest.expectedSHA256, "sha256:" + hex);
    EXPECT_EQ(withDigest.disposition, UpdateArtifactDisposition::reviewFirst);
    EXPECT_EQ(withDigest.evidence, (std::set{UpdateArtifactEvidence::githubPublishedDigest,
                                             UpdateArtifactEvidence::immutableRepositoryIdentity}));
    EXPECT_EQ(withDigest.version, "1.2");
    EXPECT_EQ(withDigest.build, std::nullopt);
    EXPECT_TRUE(withDigest.requiresAssistedInstall);
    EXPECT_TRUE(withDigest.isGitHubReleaseSource);

    const auto withoutDigest =
        makeGitHubReleaseArtifact(asset("App-universal.dmg", "md5:abc"), std::nullopt, "7", {});
    EXPECT_EQ(withoutDigest.architecture, UpdateArtifactArchitecture::universal);
    EXPECT_EQ(withoutDigest.expectedSHA256, std::nullopt);
    EXPECT_EQ(withoutDigest.disposition, UpdateArtifactDisposition::informational);
    EXPECT_TRUE(withoutDigest.evidence.empty());
    EXPECT_EQ(withoutDigest.build, "7");
    EXPECT_EQ(makeGitHubReleaseArtifact(asset("App.dmg"), {}, {}, {}).architecture,
              UpdateArtifactArchitecture::unspecified);
}

TEST(GitHubReleaseAssets, DecodingIsStrictPerAsset) {
    const auto decoded = decodeFromString<std::vector<GitHubReleaseDownloadAsset>>(
        R"([{"name":"A.dmg","browser_download_url":"https://github.com/o/a/releases/download/v1/A.dmg","digest":null,"size":3},{"name":"B.zip"}])");
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].browserDownloadURL,
              URL::fromString("https://github.com/o/a/releases/download/v1/A.dmg"));
    EXPECT_EQ(decoded[0].digest, std::nullopt);
    EXPECT_EQ(decoded[1].browserDownloadURL, std::nullopt);
    for (const char* text : {R"([{"browser_download_url":"https://x/y"}])", R"([{"name":7}])",
                             R"([{"name":"A","browser_download_url":"https://exa mple/ a"}])",
                             R"([{"name":"A","digest":5}])"}) {
        EXPECT_THROW((void)decodeFromString<std::vector<GitHubReleaseDownloadAsset>>(text),
                     JSONDecodingError)
            << text;
    }
}

} // namespace
} // namespace veltrane
