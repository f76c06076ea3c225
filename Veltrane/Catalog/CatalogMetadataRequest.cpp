#include "Veltrane/Catalog/CatalogMetadataRequest.h"

#include <map>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogFileReading.h"
#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/UpdateSourceReference.h"
#include "Veltrane/Sources/GitHubOwnerConsistency.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

bool isHTTPSWithHost(const URL& url) {
    return url.scheme() && text::lowercased(*url.scheme()) == "https" && url.host();
}

std::string trimmedSlashes(std::string_view path) {
    const std::size_t start = path.find_first_not_of('/');
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = path.find_last_not_of('/');
    return std::string(path.substr(start, end - start + 1));
}

// Lower-cased names to lower-cased values; items without a value are skipped and the first of
// repeated names counts.
std::map<std::string, std::string> lowercasedQuery(const URL& url) {
    std::map<std::string, std::string> query;
    for (const URLQueryItem& item : url.queryItems()) {
        if (item.value) {
            query.try_emplace(text::lowercased(item.name), text::lowercased(*item.value));
        }
    }
    return query;
}

bool queryHas(const std::map<std::string, std::string>& query, const std::string& name,
              std::string_view value) {
    const auto found = query.find(name);
    return found != query.end() && found->second == value;
}

bool isSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

} // namespace

bool isGitHubRepositoryAPIURL(const URL& url) {
    if (!isHTTPSWithHost(url) || text::lowercased(*url.host()) != gitHubAPIHost) {
        return false;
    }
    // The platform counts the leading "/" as the first path component.
    const std::vector<std::string> pieces = urlPathPieces(url);
    const bool rooted = url.path().starts_with("/");
    const std::size_t componentCount = pieces.size() + (rooted ? 1 : 0);
    return rooted && componentCount >= 4 && pieces.front() == "repos";
}

bool isSnagitAppcastManifestURL(const URL& url, const SnagitManifestHosts& hosts) {
    if (!isHTTPSWithHost(url)) {
        return false;
    }
    const std::string host = text::lowercased(*url.host());
    const std::string path = text::lowercased(trimmedSlashes(url.path()));
    const auto query = lowercasedQuery(url);
    if (hosts.manifestHost && host == text::lowercased(*hosts.manifestHost) &&
        path == "api/v1/appcastmanifest") {
        return queryHas(query, "ipc_item_name", "snagit") &&
               queryHas(query, "ipc_platform", "macos");
    }
    if (hosts.webHost && host == text::lowercased(*hosts.webHost) && path == "redirect.asp") {
        return queryHas(query, "target", "sparkleappcast") &&
               queryHas(query, "product", "snagitmac");
    }
    return false;
}

HTTPRequest makeCatalogMetadataRequest(const URL& url, const std::optional<std::string>& token,
                                       const SnagitManifestHosts& hosts) {
    HTTPRequest request(url);
    request.timeoutSeconds = catalogMetadataRequestTimeoutSeconds;
    if (isSnagitAppcastManifestURL(url, hosts)) {
        request.setValue(snagitManifestUserAgent, "User-Agent");
    } else if (isGitHubRepositoryAPIURL(url)) {
        request.setValue(gitHubAPIAcceptHeader, "Accept");
        request.setValue(gitHubAPIUserAgent, "User-Agent");
        if (token) {
            request.setValue("Bearer " + *token, "Authorization");
        }
    }
    return request;
}

void noGitHubSessionRefresh(std::stop_token /*stop*/) {}

CatalogDataLoader::CatalogDataLoader(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

Data CatalogDataLoader::loadCatalogData(const URL& url, std::stop_token stop) const {
    if (url.isFileURL()) {
        return readCatalogFile(url, catalogMetadataMaximumResponseBytes);
    }
    const bool isGitHubAPI = isGitHubRepositoryAPIURL(url);
    if (isGitHubAPI && dependencies_.refreshGitHubSession) {
        try {
            dependencies_.refreshGitHubSession(stop);
        } catch (...) {
            // A user who is not signed in, or a refresh that failed, never stops the load.
        }
    }
    const HTTPRequest request = makeCatalogMetadataRequest(
        url, resolveGitHubToken(dependencies_.tokenSources), dependencies_.snagitHosts);
    HTTPResult result = dependencies_.client.limitedData(
        request, catalogMetadataMaximumResponseBytes, {}, std::move(stop));
    if (result.response.isHTTP && !isSuccessStatus(result.response.statusCode)) {
        const int status = result.response.statusCode;
        throw CatalogProviderError::commandFailed(
            isGitHubAPI ? gitHubReleaseLookupFailureMessage(status)
                        : "Catalog request returned HTTP " + std::to_string(status) + ".");
    }
    return std::move(result.body);
}

} // namespace veltrane
