#pragma once

// The answers of outside services that the catalog resolvers read: GitHub releases, npm package
// documents, PyPI project documents and App Store lookup answers. Unlike the curated records these are read
// strictly: a missing required key, a value of the wrong JSON type (under an optional key too) or
// an invalid URL text fails the whole answer with JSONDecodingError. An optional key may be
// missing or null. Only the keys below are read.

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// One release as GitHub's REST API returns it. One asset that fails to read fails the release.
struct GitHubRelease {
    std::string tagName;                            // "tag_name", required
    std::optional<bool> prerelease;                 // "prerelease"
    std::optional<URL> htmlURL;                     // "html_url"
    std::optional<std::string> body;                // "body": the release notes in Markdown
    std::vector<GitHubReleaseDownloadAsset> assets; // "assets", required

    bool operator==(const GitHubRelease&) const = default;
};

struct NpmPackageDistribution {
    std::optional<URL> tarball; // "tarball"

    bool operator==(const NpmPackageDistribution&) const = default;
};

struct NpmPackageVersion {
    std::optional<NpmPackageDistribution> dist; // "dist"

    bool operator==(const NpmPackageVersion&) const = default;
};

// Every version object is read, so one malformed version fails the whole document.
struct NpmPackage {
    std::map<std::string, std::string> distTags;       // "dist-tags", required
    std::map<std::string, NpmPackageVersion> versions; // "versions", required

    bool operator==(const NpmPackage&) const = default;
};

struct PyPIProjectInfo {
    std::optional<std::string> version; // "version"

    bool operator==(const PyPIProjectInfo&) const = default;
};

struct PyPIProjectFile {
    std::string filename;   // "filename", required
    std::optional<URL> url; // "url"

    bool operator==(const PyPIProjectFile&) const = default;
};

struct PyPIProject {
    PyPIProjectInfo info;              // "info", required
    std::vector<PyPIProjectFile> urls; // "urls", required: the files of the current release

    bool operator==(const PyPIProject&) const = default;
};

struct CuratedAppStoreLookupResult {
    std::optional<std::string> kind;         // "kind"
    std::optional<std::string> version;      // "version"
    std::optional<URL> trackViewURL;         // "trackViewUrl", spelt so by the service
    std::optional<std::string> releaseNotes; // "releaseNotes"

    bool operator==(const CuratedAppStoreLookupResult&) const = default;
};

struct CuratedAppStoreLookupResponse {
    std::vector<CuratedAppStoreLookupResult> results; // "results", required

    bool operator==(const CuratedAppStoreLookupResponse&) const = default;
};

[[nodiscard]] GitHubRelease decodeJSON(const JSONReader& reader, std::type_identity<GitHubRelease>);
[[nodiscard]] NpmPackageDistribution decodeJSON(const JSONReader& reader,
                                                std::type_identity<NpmPackageDistribution>);
[[nodiscard]] NpmPackageVersion decodeJSON(const JSONReader& reader,
                                           std::type_identity<NpmPackageVersion>);
[[nodiscard]] NpmPackage decodeJSON(const JSONReader& reader, std::type_identity<NpmPackage>);
[[nodiscard]] PyPIProjectInfo decodeJSON(const JSONReader& reader,
                                         std::type_identity<PyPIProjectInfo>);
[[nodiscard]] PyPIProjectFile decodeJSON(const JSONReader& reader,
                                         std::type_identity<PyPIProjectFile>);
[[nodiscard]] PyPIProject decodeJSON(const JSONReader& reader, std::type_identity<PyPIProject>);
[[nodiscard]] CuratedAppStoreLookupResult
decodeJSON(const JSONReader& reader, std::type_identity<CuratedAppStoreLookupResult>);
[[nodiscard]] CuratedAppStoreLookupResponse
decodeJSON(const JSONReader& reader, std::type_identity<CuratedAppStoreLookupResponse>);

} // namespace veltrane
