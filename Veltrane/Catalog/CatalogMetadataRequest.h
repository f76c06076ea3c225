#pragma once

// The one loader of every document the curated catalog reads: local files directly, everything
// else through the application's HTTP client, with HTTP error statuses turned into
// CatalogProviderError.commandFailed. The request builder is shared with other GitHub and feed
// requests of the application.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogGitHubToken.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Services/VeltraneHTTPClient.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The time-out of every catalog metadata request.
inline constexpr double catalogMetadataRequestTimeoutSeconds = 30.0;
// The largest response body the loader accepts.
inline constexpr long long catalogMetadataMaximumResponseBytes = 16'777'216;

// Headers of GitHub REST repository requests.
inline constexpr std::string_view gitHubAPIAcceptHeader = "application/vnd.github+json";
inline constexpr std::string_view gitHubAPIUserAgent = "Veltrane";
// The user agent Snagit's own updater sends; its manifest is served only to it.
inline constexpr std::string_view snagitManifestUserAgent = "Snagit/2026.0.0 Sparkle/2.8.0";

// The deployment settings that hold TechSmith's hosts.
inline constexpr std::string_view techSmithManifestHostSettingName =
    "techSmith.appcastManifestHost";
inline constexpr std::string_view techSmithWebHostSettingName = "techSmith.webHost";

// TechSmith's hosts for Snagit's appcast manifest. An absent host recognises no address.
struct SnagitManifestHosts {
    std::optional<std::string> manifestHost;
    std::optional<std::string> webHost;
};

// https on GitHub's REST API host, with "repos" (exactly) and at least an owner and a repository
// name in the path.
[[nodiscard]] bool isGitHubRepositoryAPIURL(const URL& url);

// One of the two https addresses of Snagit's appcast manifest: "api/v1/appcastmanifest" on the
// manifest host with ipc_item_name=snagit and ipc_platform=macos, or "redirect.asp" on the web host
// with target=sparkleappcast and product=snagitmac (names and values in any case; the first of
// repeated names counts).
[[nodiscard]] bool isSnagitAppcastManifestURL(const URL& url, const SnagitManifestHosts& hosts);

// A GET request with a 30-second time-out: Snagit's manifest gets its updater's user agent only;
// a GitHub repository API address gets GitHub's media type, the product's user agent and, when a
// token is given, the bearer token; any other address no header. The token reaches no other host.
[[nodiscard]] HTTPRequest makeCatalogMetadataRequest(const URL& url,
                                                     const std::optional<std::string>& token,
                                                     const SnagitManifestHosts& hosts = {});

// Refreshes a stored GitHub session that is about to expire; its outcome does not matter to the
// load.
using GitHubSessionRefresh = std::function<void(std::stop_token stop)>;

// The application keeps no GitHub sessions yet, so there is nothing to refresh.
void noGitHubSessionRefresh(std::stop_token stop);

class CatalogDataLoader {
public:
    struct Dependencies {
        VeltraneHTTPClient client;
        GitHubTokenSources tokenSources = standardGitHubTokenSources();
        GitHubSessionRefresh refreshGitHubSession = noGitHubSessionRefresh;
        SnagitManifestHosts snagitHosts;
    };

    explicit CatalogDataLoader(Dependencies dependencies);

    // A file URL is read with readCatalogFile and the 16 MiB limit. Anything else is requested
    // with the limit; transport errors, cancellation and an oversized body pass unchanged, and a
    // status outside 200 to 299 throws CatalogProviderError.commandFailed ("Catalog request
    // returned HTTP <status>.", or the GitHub lookup texts for GitHub repository API addresses).
    [[nodiscard]] Data loadCatalogData(const URL& url, std::stop_token stop = {}) const;

private:
    Dependencies dependencies_;
};

} // namespace veltrane
