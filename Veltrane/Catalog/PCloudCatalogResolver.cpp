#include "Veltrane/Catalog/PCloudCatalogResolver.h"

#include "Veltrane/Catalog/CatalogResolverText.h"
#include "Veltrane/Catalog/VendorPageResolverSupport.h"
#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

std::string escapedHost(std::string_view host) {
    return replacingEvery(std::string(host), ".", R"(\.)");
}

// The package offered on the share page, or none when the page cannot be read. Cancellation is
// not a failed read.
std::optional<URL> sharedPackage(const PCloudReleaseNote& note, const CatalogMetadataFetch& fetch,
                                 std::stop_token stop) {
    Data body;
    try {
        body = fetch(note.publicLinkURL, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto page = utf8PageText(body);
    return page ? pCloudPackageURL(*page, note.version) : std::nullopt;
}

} // namespace

bool isPCloudSiteHost(const std::optional<std::string>& host) {
    if (!host) {
        return false;
    }
    const std::string lowered = text::lowercased(*host);
    return lowered == pCloudSiteHost || lowered == "www." + std::string(pCloudSiteHost);
}

bool isPCloudDrivePackageURL(const URL& url, std::string_view version) {
    if (!isSecureWebURL(url)) {
        return false;
    }
    const std::string host = text::lowercased(url.host().value_or(""));
    const std::string subDomainSuffix = "." + std::string(pCloudSiteHost);
    if (host != pCloudSiteHost &&
        !(host.size() > subDomainSuffix.size() && host.ends_with(subDomainSuffix))) {
        return false;
    }
    if (text::lowercased(url.pathExtension()) != "pkg") {
        return false;
    }
    static const Regex versionForm(R"(^\d+(?:\.\d+){1,3}$)");
    if (!versionForm.matches(text::trimmed(version))) {
        return false;
    }
    const std::string component = url.lastPathComponent();
    const std::string name = removingPercentEncoding(component).value_or(component);
    const Regex fileName("^pCloud Drive " + Regex::escapedPattern(version) + R"( UNIVERSAL\.pkg$)",
                         {.caseInsensitive = true});
    return fileName.matches(name);
}

std::optional<PCloudReleaseNote> pCloudLatestReleaseNote(std::string_view page) {
    static const Regex note(
        R"(<div class="release-note-item">.*?<span class="release-note-version">([0-9]+(?:\.[0-9]+){1,3})</span>.*?<div class="release-note-description">(.*?)</div>.*?href="(https://)" +
            escapedHost(pCloudPublicLinkHost) + R"re(/publink/show\?code=[A-Za-z0-9_-]+)")re",
        {.caseInsensitive = true, .dotMatchesLineSeparators = true});
    const auto match = note.firstMatch(page);
    if (!match || !match->groups.at(1) || !match->groups.at(2) || !match->groups.at(3)) {
        return std::nullopt;
    }
    auto link = URL::fromString(match->group(page, 3));
    if (!link || !isSecureWebURL(*link) ||
        !text::equalsIgnoringCase(link->host().value_or(""), pCloudPublicLinkHost)) {
        return std::nullopt;
    }
    return PCloudReleaseNote{
        .version = std::string(match->group(page, 1)),
        .publicLinkURL = std::move(*link),
        .summary = summarizedReleaseNotes(listItemPlainText(match->group(page, 2))),
    };
}

std::optional<URL> pCloudPackageURL(std::string_view sharePage, std::string_view version) {
    static const Regex downloadLink(R"re("downloadlink"\s*:\s*"([^"]+)")re");
    const auto match = downloadLink.firstMatch(sharePage);
    if (!match) {
        return std::nullopt;
    }
    auto url =
        URL::fromString(replacingEvery(std::string(match->group(sharePage, 1)), R"(\/)", "/"));
    if (!url || !isPCloudDrivePackageURL(*url, version)) {
        return std::nullopt;
    }
    return url;
}

std::optional<ResolvedCatalogMetadata>
resolvePCloudReleaseNotes(const CuratedCatalogUpdateSource& source,
                          const CatalogMetadataFetch& fetch, std::stop_token stop) {
    const auto pageURL = source.url ? source.url
                                    : URL::fromString("https://www." + std::string(pCloudSiteHost) +
                                                      "/release-notes/mac-os.html");
    if (!pageURL || !isSecureWebURL(*pageURL) || !isPCloudSiteHost(pageURL->host())) {
        return std::nullopt;
    }
    const auto page = utf8PageText(fetch(*pageURL, stop));
    if (!page) {
        return std::nullopt;
    }
    auto note = pCloudLatestReleaseNote(*page);
    if (!note) {
        return std::nullopt;
    }
    ResolvedCatalogMetadata metadata;
    if (auto package = sharedPackage(*note, fetch, stop)) {
        const std::string version = text::trimmed(note->version);
        metadata.updateArtifacts.push_back(UpdateArtifact::make({
            .architecture = UpdateArtifactArchitecture::universal,
            .downloadURL = package,
            .version = version.empty() ? std::nullopt : std::optional(version),
            .requiresAssistedInstall = false,
            .isGitHubReleaseSource = false,
            .disposition = UpdateArtifactDisposition::automatic,
            .evidence = {UpdateArtifactEvidence::reviewedCatalog},
        }));
        metadata.downloadURL = std::move(package);
    }
    metadata.latestVersion = std::move(note->version);
    metadata.releaseNotesURL = pageURL;
    metadata.releaseNotesSummary = ReleaseNotesMarkdown::plainText(note->summary);
    metadata.homepageURL = pageURL;
    return metadata;
}

} // namespace veltrane
