#pragma once

// What every update-source resolver reduces a publisher's announcement to, and the one operation
// through which resolvers read the network. Caching, request headers, the GitHub token and HTTP
// status checks belong to the fetch operation, not to the resolvers.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A resolver answers one of these, or none when the source yields nothing for this Mac (the entry
// is then built from the record alone); it throws when a fetch or its main document fails.
struct ResolvedCatalogMetadata {
    std::optional<std::string> latestVersion;
    std::optional<std::string> latestBuild;
    std::optional<AppVersionMetadata> versionMetadata;
    // The download of that release chosen for this Mac.
    std::optional<URL> downloadURL;
    // As the source gives it ("sha256:" and hex digits from GitHub and Homebrew); passed on as is.
    std::optional<std::string> expectedSHA256;
    std::vector<UpdateArtifact> updateArtifacts;
    std::optional<URL> releaseNotesURL;
    std::optional<std::string> releaseNotesSummary;
    std::optional<URL> homepageURL;
    std::optional<std::string> homebrewCaskToken;
    std::optional<std::string> homebrewCaskVersion;
    std::optional<bool> homebrewCaskOutdated;
    std::optional<bool> homebrewCaskAutoUpdates;

    bool operator==(const ResolvedCatalogMetadata&) const = default;
};

// Reads a document: the URL in, the response body out. Throws what the transport, the cache or
// the status check throws (CancellationError when `stop` is requested).
using CatalogMetadataFetch = std::function<Data(const URL& url, std::stop_token stop)>;

} // namespace veltrane
