// Resolvers reading through the real catalog loader and HTTP client from a loopback HTTPS server.

#include <gtest/gtest.h>

#include "Veltrane/Catalog/AppcastCatalogResolver.h"
#include "Veltrane/Catalog/CatalogMetadataRequest.h"
#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Clock.h"

#include "tests/Catalog/CatalogResolverTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/LoopbackServer.h"

namespace veltrane {
namespace {

using testing::catalogURL;
using testing::LoopbackServer;

struct LoopbackCatalog {
    testing::LogCapture log;

    CatalogDataLoader loader() {
        return CatalogDataLoader({
            .client = VeltraneHTTPClient(testing::loopbackClientConfiguration(), log),
            .tokenSources = {.freshStoredAccessToken = noStoredGitHubAccessToken,
                             .environment = environmentFromMap({}),
                             .clock = &systemClock()},
            .refreshGitHubSession = noGitHubSessionRefresh,
            .snagitHosts = {},
        });
    }

    // Reads every address from `server`, keeping its path and query: how the fixed public hosts
    // of the resolvers are stood in for.
    CatalogMetadataFetch fetch(const LoopbackServer& server) {
        return [loader = loader(), &server](const URL& url, std::stop_token stop) {
            std::string pathAndQuery = url.percentEncodedPath();
            if (url.query()) {
                pathAndQuery += "?" + *url.query();
            }
            return loader.loadCatalogData(catalogURL(server.url(pathAndQuery)), stop);
        };
    }
};

std::string appcastOfSize(std::size_t size) {
    const std::string head =
        R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><item><sparkle:version>42</sparkle:version><sparkle:shortVersionString>4.2</sparkle:shortVersionString><enclosure url="https://cdn.example.com/App.zip"/></item><!--)";
    const std::string tail = "--></channel></rss>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

CuratedCatalogUpdateSource feedAt(const std::string& address) {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::sparkleAppcast;
    source.url = catalogURL(address);
    return source;
}

TEST(CatalogResolverLoopback, AppcastWithinTheBodyLimitAndRedirects) {
    LoopbackServer server(LoopbackServer::Scheme::https);
    LoopbackServer mirror(LoopbackServer::Scheme::https);
    LoopbackServer plain(LoopbackServer::Scheme::http);
    const auto limit = static_cast<std::size_t>(catalogMetadataMaximumResponseBytes);
    server.serveText("/exact.xml", appcastOfSize(limit), "application/rss+xml");
    server.serveText("/over.xml", appcastOfSize(limit + 1), "application/rss+xml");
    mirror.serveText("/feed.xml", appcastOfSize(1000), "application/xml");
    server.redirect("/moved.xml", mirror.url("/feed.xml"));
    plain.serveText("/feed.xml", appcastOfSize(1000), "application/xml");
    server.redirect("/downgraded.xml", plain.url("/feed.xml"));

    LoopbackCatalog catalog;
    const auto loader = catalog.loader();
    const CatalogMetadataFetch fetch = [&loader](const URL& url, std::stop_token stop) {
        return loader.loadCatalogData(url, stop);
    };
    const auto resolve = [&](const std::string& path) {
        return resolveSparkleAppcast(feedAt(server.url(path)), VeltraneArchitecture::arm64, fetch);
    };

    EXPECT_EQ(resolve("/exact.xml").value_or(ResolvedCatalogMetadata{}).latestVersion, "4.2");
    const auto urlErrorCode = [&](const std::string& path) -> std::optional<URLError::Code> {
        try {
            (void)resolve(path);
        } catch (const URLError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    EXPECT_EQ(urlErrorCode("/over.xml"), URLError::Code::dataLengthExceedsMaximum);
    // Another https host is followed; a plain-http hop is refused.
    EXPECT_EQ(resolve("/moved.xml").value_or(ResolvedCatalogMetadata{}).latestVersion, "4.2");
    EXPECT_EQ(urlErrorCode("/downgraded.xml"), URLError::Code::badURL);
    EXPECT_EQ(testing::commandFailedMessage([&] { (void)resolve("/missing.xml"); }),
              "Catalog request returned HTTP 404.");
}

TEST(CatalogResolverLoopback, GitHubReleaseFromTheRESTEndpoint) {
    LoopbackServer server(LoopbackServer::Scheme::https);
    server.serveText("/repos/Acme/Tool/releases/latest",
                     R"({"tag_name":"v3.0.1","assets":[{"name":"Tool-3.0.1-universal.dmg",
                        "browser_download_url":"https://github.com/Acme/Tool/releases/download/v3.0.1/Tool-3.0.1-universal.dmg"}]})",
                     "application/json");
    server.serveText("/repos/Acme/Broken/releases/latest",
                     "<html><body>Service unavailable</body></html>", "text/html");
    LoopbackCatalog catalog;
    CuratedCatalogUpdateSource source;
    source.owner = "Acme";
    source.repo = "Tool";

    const auto metadata =
        resolveGitHubReleases(source, VeltraneArchitecture::x86_64, catalog.fetch(server));
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->latestVersion, "3.0.1");
    EXPECT_EQ(testing::absoluteText(metadata->downloadURL),
              "https://github.com/Acme/Tool/releases/download/v3.0.1/Tool-3.0.1-universal.dmg");

    // A page where the release document belongs fails as a document, whatever its type says.
    source.repo = "Broken";
    EXPECT_THROW(
        (void)resolveGitHubReleases(source, VeltraneArchitecture::x86_64, catalog.fetch(server)),
        JSONDecodingError);
}

} // namespace
} // namespace veltrane
