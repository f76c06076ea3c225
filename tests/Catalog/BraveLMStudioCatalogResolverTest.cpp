#include <gtest/gtest.h>

#include "Veltrane/Catalog/BraveCatalogResolver.h"
#include "Veltrane/Catalog/CatalogMetadataRequest.h"
#include "Veltrane/Catalog/LMStudioCatalogResolver.h"
#include "Veltrane/Support/JSON.h"

#include "tests/Catalog/ScriptedCatalogFetch.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/LoopbackServer.h"

namespace veltrane {
namespace {

constexpr const char* latestReleaseURL =
    "https://api.github.com/repos/brave/brave-browser/releases/latest";
const std::string digest(64, 'c');

CuratedCatalogUpdateSource braveSource(std::optional<std::string> channel = std::nullopt,
                                       std::optional<std::string> platform = std::nullopt) {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::braveVersions;
    source.channel = std::move(channel);
    source.platform = std::move(platform);
    return source;
}

std::string latestRelease(const std::string& tag, const std::string& assetName,
                          const std::string& assetURL, const std::string& assetDigest,
                          bool withHTMLURL = true) {
    std::string release = R"({"tag_name":")" + tag + R"(","prerelease":false,)";
    if (withHTMLURL) {
        release += R"("html_url":"https://github.com/brave/brave-browser/releases/tag/)" + tag +
                   R"(-notes",)";
    }
    return release + R"("assets":[{"name":"Brave-Browser-arm64.dmg"},{"name":")" + assetName +
           R"(","browser_download_url":")" + assetURL + R"(","digest":")" + assetDigest + R"("}]})";
}

const std::string braveAssetURL =
    "https://github.com/brave/brave-browser/releases/download/v1.70.117/"
    "Brave-Browser-universal.pkg";

TEST(BraveCatalogResolver, VersionsFileWithTheMatchingReleasePackage) {
    testing::ScriptedCatalogFetch fetch;
    fetch.serve("https://versions.brave.com/latest/release-macos-arm64.version", "1.70.117\n");
    fetch.serve(latestReleaseURL, latestRelease("v1.70.117", "BRAVE-BROWSER-UNIVERSAL.PKG",
                                                braveAssetURL, "SHA256:" + digest));

    const auto metadata =
        resolveBraveVersions(braveSource(), VeltraneArchitecture::arm64, fetch.fetch(), {});
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->latestVersion, "1.70.117");
    EXPECT_EQ(metadata->latestBuild, std::nullopt);
    EXPECT_EQ(metadata->downloadURL, URL::fromString(braveAssetURL));
    EXPECT_EQ(metadata->expectedSHA256, "sha256:" + digest);
    EXPECT_EQ(
        metadata->releaseNotesURL,
        URL::fromString("https://github.com/brave/brave-browser/releases/tag/v1.70.117-notes"));
    EXPECT_TRUE(metadata->updateArtifacts.empty());
}

TEST(BraveCatalogResolver, ChannelAndPlatformOfTheVersionsFile) {
    struct Case {
        std::optional<std::string> channel;
        std::optional<std::string> platform;
        VeltraneArchitecture host;
        const char* requested;
    };
    const Case cases[] = {
        {" beta ", "macos-universal", VeltraneArchitecture::arm64,
         "https://versions.brave.com/latest/beta-macos-universal.version"},
        {std::nullopt, "macos-arm64", VeltraneArchitecture::x86_64,
         "https://versions.brave.com/latest/release-macos-x64.version"},
        {"", "  ", VeltraneArchitecture::x86_64,
         "https://versions.brave.com/latest/release-macos-x64.version"},
        {std::nullopt, "macos-universal", VeltraneArchitecture::unknown,
         "https://versions.brave.com/latest/release-macos-universal.version"},
    };
    for (const auto& c : cases) {
        testing::ScriptedCatalogFetch fetch;
        EXPECT_EQ(testing::commandFailureMessage([&] {
                      return resolveBraveVersions(braveSource(c.channel, c.platform), c.host,
                                                  fetch.fetch(), {});
                  }),
                  "Catalog request returned HTTP 404.");
        ASSERT_EQ(fetch.requested().size(), 1U);
        EXPECT_EQ(fetch.requested().front(), c.requested);
    }

    // No platform, or texts that cannot go into the path: nothing is requested.
    testing::ScriptedCatalogFetch fetch;
    EXPECT_EQ(resolveBraveVersions(braveSource(), VeltraneArchitecture::unknown, fetch.fetch(), {}),
              std::nullopt);
    EXPECT_EQ(resolveBraveVersions(braveSource("nightly/../x"), VeltraneArchitecture::arm64,
                                   fetch.fetch(), {}),
              std::nullopt);
    EXPECT_TRUE(fetch.requested().empty());
}

TEST(BraveCatalogResolver, PackageOnlyFromTheVeryReleaseOfTheRepository) {
    struct Case {
        const char* name;
        std::string release;
        std::optional<std::string> notesURL;
    };
    const std::string ownPage = "https://github.com/brave/brave-browser/releases/tag/v1.70.117";
    const Case cases[] = {
        {"release leads the file",
         latestRelease("v1.70.118", "Brave-Browser-universal.pkg", braveAssetURL, digest),
         "https://github.com/brave/brave-browser/releases/tag/v1.70.118-notes"},
        {"asset of another repository",
         latestRelease("v1.70.117", "Brave-Browser-universal.pkg",
                       "https://github.com/someone/brave-browser/releases/download/v1.70.117/"
                       "Brave-Browser-universal.pkg",
                       digest),
         std::nullopt},
        {"no valid digest",
         latestRelease("v1.70.117", "Brave-Browser-universal.pkg", braveAssetURL, "sha1:abc"),
         std::nullopt},
        {"no installer asset",
         latestRelease("v1.70.117", "Brave-Browser-x64.dmg", braveAssetURL, digest, false),
         ownPage},
    };
    for (const auto& c : cases) {
        testing::ScriptedCatalogFetch fetch;
        fetch.serve("https://versions.brave.com/latest/release-macos-x64.version", "1.70.117");
        fetch.serve(latestReleaseURL, c.release);
        const auto metadata =
            resolveBraveVersions(braveSource(), VeltraneArchitecture::x86_64, fetch.fetch(), {});
        ASSERT_TRUE(metadata) << c.name;
        EXPECT_EQ(metadata->latestVersion, "1.70.117") << c.name;
        EXPECT_EQ(metadata->downloadURL, std::nullopt) << c.name;
        EXPECT_EQ(metadata->expectedSHA256, std::nullopt) << c.name;
        if (c.notesURL) {
            EXPECT_EQ(metadata->releaseNotesURL, URL::fromString(*c.notesURL)) << c.name;
        }
    }
}

TEST(BraveCatalogResolver, UnusableVersionsFileOrReleaseDocument) {
    for (const char* file : {"1.70.117 beta", " \n", "\xff"}) {
        testing::ScriptedCatalogFetch fetch;
        fetch.serve("https://versions.brave.com/latest/release-macos-arm64.version", file);
        EXPECT_EQ(
            resolveBraveVersions(braveSource(), VeltraneArchitecture::arm64, fetch.fetch(), {}),
            std::nullopt)
            << file;
        EXPECT_EQ(fetch.requested().size(), 1U) << "no release lookup for " << file;
    }

    testing::ScriptedCatalogFetch fetch;
    fetch.serve("https://versions.brave.com/latest/release-macos-arm64.version", "1.70.117");
    fetch.serve(latestReleaseURL, R"({"tag_name":"v1.70.117","prerelease":"no","assets":[]})");
    EXPECT_THROW(
        (void)resolveBraveVersions(braveSource(), VeltraneArchitecture::arm64, fetch.fetch(), {}),
        JSONDecodingError)
        << "a release document of the wrong shape fails the resolution";
    fetch.serve(latestReleaseURL, R"({"tag_name":"v1.70.117"})");
    EXPECT_THROW(
        (void)resolveBraveVersions(braveSource(), VeltraneArchitecture::arm64, fetch.fetch(), {}),
        JSONDecodingError);
}

CuratedCatalogUpdateSource lmStudioSource(std::optional<std::string> url = std::nullopt,
                                          std::optional<std::string> architecture = std::nullopt) {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::lmStudioDownloadPage;
    if (url) {
        source.url = URL::fromString(*url);
    }
    source.architecture = std::move(architecture);
    return source;
}

// The table as the page's script data carries it, with escaped quotes.
const std::string lmStudioPage =
    R"(<script>self.__next_f.push([1,"{\"versionsData\":{\"win32\":{\"x64\":{\"version\":\"0.2.0\"}},)"
    R"(\"darwin\":{\"arm64\":{\"version\":\"0.3.5\",\"build\":\"2\"},)"
    R"(\"x64\":{\"version\":\"0.3.4\",\"build\":7}}}}"])</script>)";

TEST(LMStudioCatalogResolver, VersionAndBuildOfTheHostsTable) {
    struct Case {
        VeltraneArchitecture host;
        const char* version;
        std::optional<std::string> build;
        const char* download;
    };
    const Case cases[] = {
        {VeltraneArchitecture::arm64, "0.3.5", "0.3.5+2",
         "https://lmstudio.ai/download/latest/darwin/arm64"},
        {VeltraneArchitecture::x86_64, "0.3.4", std::nullopt,
         "https://lmstudio.ai/download/latest/darwin/x64"},
    };
    for (const auto& c : cases) {
        testing::ScriptedCatalogFetch fetch;
        fetch.serve("https://lmstudio.ai/download", lmStudioPage);
        const auto metadata =
            resolveLMStudioDownloadPage(lmStudioSource(), c.host, fetch.fetch(), {});
        ASSERT_TRUE(metadata) << c.version;
        EXPECT_EQ(metadata->latestVersion, c.version);
        EXPECT_EQ(metadata->latestBuild, c.build) << "a bare-number build is not read";
        EXPECT_EQ(metadata->downloadURL, URL::fromString(c.download));
        EXPECT_EQ(metadata->releaseNotesURL, std::nullopt);
        EXPECT_EQ(metadata->expectedSHA256, std::nullopt);
    }
}

TEST(LMStudioCatalogResolver, FailuresAndEmptyAnswers) {
    testing::ScriptedCatalogFetch fetch;
    EXPECT_EQ(testing::commandFailureMessage([&] {
                  return resolveLMStudioDownloadPage(lmStudioSource("http://lmstudio.ai/download"),
                                                     VeltraneArchitecture::arm64, fetch.fetch(),
                                                     {});
              }),
              "LM Studio download metadata must use HTTPS.");
    EXPECT_EQ(resolveLMStudioDownloadPage(lmStudioSource(), VeltraneArchitecture::unknown,
                                          fetch.fetch(), {}),
              std::nullopt);
    EXPECT_TRUE(fetch.requested().empty()) << "neither makes a request";

    fetch.serve("https://mirror.example.com/lm", lmStudioPage);
    EXPECT_EQ(resolveLMStudioDownloadPage(lmStudioSource("https://mirror.example.com/lm", "riscv"),
                                          VeltraneArchitecture::arm64, fetch.fetch(), {}),
              std::nullopt)
        << "no table for the pair";
    const auto elsewhere =
        resolveLMStudioDownloadPage(lmStudioSource("https://mirror.example.com/lm"),
                                    VeltraneArchitecture::arm64, fetch.fetch(), {});
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->downloadURL,
              URL::fromString("https://lmstudio.ai/download/latest/darwin/arm64"))
        << "the download is always on the publisher's site";

    EXPECT_EQ(lmStudioVersionsData(R"("versionsData":{"darwin":{"arm64":{"version":"0.3 beta"}}})",
                                   "darwin", "arm64"),
              (std::pair<std::string, std::optional<std::string>>{"0.3 beta", std::nullopt}));
    fetch.serve("https://lmstudio.ai/download",
                R"("versionsData":{"darwin":{"arm64":{"version":"0.3 beta"}}})");
    EXPECT_EQ(resolveLMStudioDownloadPage(lmStudioSource(), VeltraneArchitecture::arm64,
                                          fetch.fetch(), {}),
              std::nullopt)
        << "a version that is no path token";
    EXPECT_EQ(jsonStringValue("a.b", R"("aXb":"1","a.b":"2")"), "2") << "keys match literally";
}

TEST(LMStudioCatalogResolver, ResolvesThroughTheCatalogLoaderOverHTTPS) {
    testing::LoopbackServer server(testing::LoopbackServer::Scheme::https);
    server.serveText("/download", lmStudioPage, "text/html");
    testing::LogCapture log;
    const CatalogDataLoader loader(
        {.client = VeltraneHTTPClient(testing::loopbackClientConfiguration(), log),
         .tokenSources = {.freshStoredAccessToken = noStoredGitHubAccessToken,
                          .environment = environmentFromMap({}),
                          .clock = &systemClock()},
         .refreshGitHubSession = noGitHubSessionRefresh,
         .snagitHosts = {}});
    const CatalogMetadataFetch fetch = [&loader](const URL& url, std::stop_token stop) {
        return loader.loadCatalogData(url, stop);
    };

    const auto metadata = resolveLMStudioDownloadPage(lmStudioSource(server.url("/download")),
                                                      VeltraneArchitecture::arm64, fetch, {});
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->latestBuild, "0.3.5+2");
    EXPECT_EQ(testing::commandFailureMessage([&] {
                  return resolveLMStudioDownloadPage(lmStudioSource(server.url("/gone")),
                                                     VeltraneArchitecture::arm64, fetch, {});
              }),
              "Catalog request returned HTTP 404.");
}

} // namespace
} // namespace veltrane
