#include "Veltrane/Catalog/CatalogMetadataRequest.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogFileReading.h"
#include "Veltrane/Catalog/CatalogProvider.h"

#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestCertificate.h"

namespace veltrane {
namespace {

using testing::LoopbackServer;

const SnagitManifestHosts snagitHosts{.manifestHost = "manifest.techsmith.example",
                                      .webHost = "www.techsmith.example"};

URL url(const std::string& text) {
    return *URL::fromString(text);
}

TEST(CatalogMetadataRequest, GitHubRepositoryAPIAddresses) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"https://api.github.com/repos/acme/tool/releases/latest", true},
        {"HTTPS://API.GitHub.com/repos/acme/tool", true},
        {"https://api.github.com/repos/acme/", false},
        {"https://api.github.com/Repos/acme/tool", false},
        {"https://api.github.com/users/acme/tool", false},
        {"http://api.github.com/repos/acme/tool", false},
        {"https://github.com/repos/acme/tool", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGitHubRepositoryAPIURL(url(c.text)), c.expected) << c.text;
    }
}

TEST(CatalogMetadataRequest, SnagitManifestAddresses) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"https://manifest.techsmith.example/api/v1/appcastmanifest/"
         "?ipc_item_name=snagit&ipc_platform=macos",
         true},
        {"https://MANIFEST.techsmith.example/API/v1/"
         "AppcastManifest?IPC_ITEM_NAME=Snagit&ipc_platform=MacOS",
         true},
        {"https://manifest.techsmith.example/api/v1/"
         "appcastmanifest?ipc_item_name=snagit&ipc_item_name=other&ipc_platform=macos",
         true},
        {"https://manifest.techsmith.example/api/v1/"
         "appcastmanifest?ipc_item_name=other&ipc_item_name=snagit&ipc_platform=macos",
         false},
        {"https://manifest.techsmith.example/api/v1/appcastmanifest?ipc_item_name=snagit", false},
        {"http://manifest.techsmith.example/api/v1/"
         "appcastmanifest?ipc_item_name=snagit&ipc_platform=macos",
         false},
        {"https://www.techsmith.example/redirect.asp?target=sparkleappcast&product=snagitmac",
         true},
        {"https://www.techsmith.example/redirect.asp?target=sparkleappcast&product=camtasiamac",
         false},
        {"https://www.techsmith.example/api/v1/"
         "appcastmanifest?ipc_item_name=snagit&ipc_platform=macos",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSnagitAppcastManifestURL(url(c.text), snagitHosts), c.expected) << c.text;
    }
    // Without configured hosts nothing is recognised.
    EXPECT_FALSE(
        isSnagitAppcastManifestURL(url("https://manifest.techsmith.example/api/v1/"
                                       "appcastmanifest?ipc_item_name=snagit&ipc_platform=macos"),
                                   {}));
}

TEST(CatalogMetadataRequest, HeadersAndTokenGoOnlyWhereTheyBelong) {
    const auto github = makeCatalogMetadataRequest(
        url("https://api.github.com/repos/acme/tool/releases/latest"), "secret", snagitHosts);
    EXPECT_EQ(github.timeoutSeconds, 30.0);
    EXPECT_EQ(github.effectiveMethod(), "GET");
    EXPECT_EQ(github.value("Accept"), "application/vnd.github+json");
    EXPECT_EQ(github.value("User-Agent"), "Veltrane");
    EXPECT_EQ(github.value("Authorization"), "Bearer secret");
    EXPECT_EQ(
        makeCatalogMetadataRequest(url("https://api.github.com/repos/acme/tool"), std::nullopt)
            .value("Authorization"),
        std::nullopt);

    for (const char* other :
         {"http://api.github.com/repos/acme/tool/releases/latest",
          "https://api.github.com/repos/acme", "https://example.com/feed.xml"}) {
        const auto request = makeCatalogMetadataRequest(url(other), "secret", snagitHosts);
        EXPECT_TRUE(request.headers.empty()) << other;
    }

    const auto manifest =
        makeCatalogMetadataRequest(url("https://manifest.techsmith.example/api/v1/"
                                       "appcastmanifest?ipc_item_name=snagit&ipc_platform=macos"),
                                   "secret", snagitHosts);
    ASSERT_EQ(manifest.headers.size(), 1U);
    EXPECT_EQ(manifest.value("User-Agent"), "Snagit/2026.0.0 Sparkle/2.8.0");
}

struct LoaderFixture {
    testing::LogCapture log;
    std::atomic<int> refreshes{0};

    CatalogDataLoader loader() {
        auto configuration = testing::loopbackClientConfiguration();
        return CatalogDataLoader({
            .client = VeltraneHTTPClient(std::move(configuration), log),
            .tokenSources = {.freshStoredAccessToken = noStoredGitHubAccessToken,
                             .environment = environmentFromMap({{"GH_TOKEN", "secret-token"}}),
                             .clock = &systemClock()},
            .refreshGitHubSession = [this](std::stop_token) { ++refreshes; },
            .snagitHosts = {},
        });
    }
};

std::string commandFailedMessage(const CatalogDataLoader& loader, const std::string& address) {
    try {
        (void)loader.loadCatalogData(url(address));
    } catch (const CatalogProviderError& error) {
        return error.message();
    }
    return "no CatalogProviderError";
}

TEST(CatalogMetadataRequest, LoaderChecksStatusesAndKeepsTheTokenAtHome) {
    LoopbackServer server(LoopbackServer::Scheme::https);
    server.serveText("/feed.xml", "<rss/>");
    server.serveText("/missing", "gone", "text/plain", 404);
    server.serveText("/moved", "", "text/plain", 304);
    server.serveText("/limited", "slow down", "text/plain", 429);
    LoaderFixture fixture;
    const auto loader = fixture.loader();

    const Data body = loader.loadCatalogData(url(server.url("/feed.xml")));
    EXPECT_EQ(std::string(body.begin(), body.end()), "<rss/>");
    EXPECT_EQ(commandFailedMessage(loader, server.url("/missing")),
              "Catalog request returned HTTP 404.");
    EXPECT_EQ(commandFailedMessage(loader, server.url("/moved")),
              "Catalog request returned HTTP 304.");
    // Only GitHub's API host gets the rate-limit text.
    EXPECT_EQ(commandFailedMessage(loader, server.url("/limited")),
              "Catalog request returned HTTP 429.");

    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Authorization"), std::nullopt) << request.path;
        EXPECT_NE(request.header("Accept"), "application/vnd.github+json") << request.path;
        EXPECT_NE(request.header("User-Agent"), "Veltrane") << request.path;
    }
    EXPECT_EQ(fixture.refreshes.load(), 0);
    for (const auto& entry : fixture.log.entries()) {
        EXPECT_EQ(entry.message.find("secret-token"), std::string::npos) << entry.message;
    }
}

TEST(CatalogMetadataRequest, LoaderBodyLimitAndFileAddresses) {
    LoopbackServer server(LoopbackServer::Scheme::https);
    server.servePattern("/exact", catalogMetadataMaximumResponseBytes);
    server.servePattern("/over", catalogMetadataMaximumResponseBytes + 1);
    LoaderFixture fixture;
    const auto loader = fixture.loader();

    EXPECT_EQ(loader.loadCatalogData(url(server.url("/exact"))).size(),
              static_cast<std::size_t>(catalogMetadataMaximumResponseBytes));
    try {
        (void)loader.loadCatalogData(url(server.url("/over")));
        ADD_FAILURE() << "an oversized body was accepted";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum);
    }

    const testing::Sandbox sandbox;
    const auto file = sandbox.writeFile("catalog.json", R"({"applications": []})");
    EXPECT_EQ(loader.loadCatalogData(URL::fileURL(file, false)).size(), 20U);
    EXPECT_THROW((void)loader.loadCatalogData(URL::fileURL(sandbox.path(), true)), CocoaError);
    // Plain http is refused by the client before anything is sent.
    EXPECT_THROW((void)loader.loadCatalogData(url("http://127.0.0.1:1/feed.xml")), URLError);
}

} // namespace
} // namespace veltrane
