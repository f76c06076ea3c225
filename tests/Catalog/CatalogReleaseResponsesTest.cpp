#include "Veltrane/Catalog/CatalogReleaseResponses.h"

#include <string_view>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

template <class T>
JSONDecodingError::Kind failureKind(std::string_view json) {
    try {
        (void)decodeFromString<T>(json);
    } catch (const JSONDecodingError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "decoded: " << json;
    return JSONDecodingError::Kind::dataCorrupted;
}

TEST(CatalogReleaseResponses, GitHubRelease) {
    const auto release = decodeFromString<GitHubRelease>(R"({
        "tag_name": "v2.0", "prerelease": null, "html_url": "https://github.com/o/r/releases/v2.0",
        "body": "Notes", "draft": false,
        "assets": [{"name": "R-2.0.dmg", "digest": "sha256:ab",
                    "browser_download_url": "https://github.com/o/r/releases/download/v2.0/R.dmg"},
                   {"name": "R-2.0.zip"}]})");
    EXPECT_EQ(release.tagName, "v2.0");
    EXPECT_EQ(release.prerelease, std::nullopt);
    EXPECT_EQ(release.body, std::optional<std::string>("Notes"));
    ASSERT_EQ(release.assets.size(), 2U);
    EXPECT_EQ(release.assets[0].digest, std::optional<std::string>("sha256:ab"));
    EXPECT_EQ(release.assets[1].browserDownloadURL, std::nullopt);

    using enum JSONDecodingError::Kind;
    EXPECT_EQ(failureKind<GitHubRelease>(R"({"assets": []})"), keyNotFound);
    EXPECT_EQ(failureKind<GitHubRelease>(R"({"tag_name": "v1"})"), keyNotFound);
    // One asset without a name fails the whole release; so does a mistyped optional value.
    EXPECT_EQ(failureKind<GitHubRelease>(R"({"tag_name": "v1", "assets": [{"digest": "x"}]})"),
              keyNotFound);
    EXPECT_EQ(failureKind<GitHubRelease>(R"({"tag_name": "v1", "prerelease": "no", "assets": []})"),
              typeMismatch);
}

TEST(CatalogReleaseResponses, NpmPackage) {
    const auto package = decodeFromString<NpmPackage>(R"({
        "name": "tool", "dist-tags": {"latest": "2.0.0", "next": "3.0.0-beta.1"},
        "versions": {"2.0.0": {"dist": {"tarball": "https://registry.example/tool-2.0.0.tgz"}},
                     "1.0.0": {}}})");
    EXPECT_EQ(package.distTags.at("latest"), "2.0.0");
    EXPECT_EQ(package.versions.at("2.0.0").dist->tarball,
              URL::fromString("https://registry.example/tool-2.0.0.tgz"));
    EXPECT_EQ(package.versions.at("1.0.0").dist, std::nullopt);
    EXPECT_TRUE(
        decodeFromString<NpmPackage>(R"({"dist-tags": {}, "versions": {}})").distTags.empty());

    using enum JSONDecodingError::Kind;
    EXPECT_EQ(failureKind<NpmPackage>(R"({"versions": {}})"), keyNotFound);
    // One malformed version fails the document, even when it is not the one wanted.
    EXPECT_EQ(failureKind<NpmPackage>(R"({"dist-tags": {}, "versions": {"1.0.0": {"dist": "x"}}})"),
              typeMismatch);
    EXPECT_EQ(failureKind<NpmPackage>(
                  R"({"dist-tags": {}, "versions": {"1.0.0": {"dist": {"tarball": "a b"}}}})"),
              dataCorrupted);
    EXPECT_EQ(failureKind<NpmPackage>(R"({"dist-tags": {"latest": 2}, "versions": {}})"),
              typeMismatch);
}

TEST(CatalogReleaseResponses, PyPIProject) {
    const auto project = decodeFromString<PyPIProject>(R"({
        "info": {"version": "1.2.3", "summary": "x"},
        "urls": [{"filename": "tool-1.2.3.tar.gz", "url": "https://files.example/tool.tar.gz"}]})");
    EXPECT_EQ(project.info.version, "1.2.3");
    ASSERT_EQ(project.urls.size(), 1U);
    EXPECT_EQ(project.urls[0].filename, "tool-1.2.3.tar.gz");

    const auto bare = decodeFromString<PyPIProject>(R"({"info": {}, "urls": []})");
    EXPECT_EQ(bare.info.version, std::nullopt);
    EXPECT_TRUE(bare.urls.empty());

    using enum JSONDecodingError::Kind;
    EXPECT_EQ(failureKind<PyPIProject>(R"({"info": null, "urls": []})"), valueNotFound);
    EXPECT_EQ(failureKind<PyPIProject>(R"({"info": {}, "urls": [{"url": null}]})"), keyNotFound);
    EXPECT_EQ(failureKind<PyPIProject>(R"({"info": {"version": 3}, "urls": []})"), typeMismatch);
}

TEST(CatalogReleaseResponses, AppStoreLookup) {
    const auto response = decodeFromString<CuratedAppStoreLookupResponse>(R"({
        "resultCount": 2, "results": [
          {"kind": "mac-software", "version": "4.1", "trackViewUrl": "https://apps.example/id1",
           "releaseNotes": "Fixes."},
          {"kind": "mac-software", "trackViewURL": "https://apps.example/id2"}]})");
    ASSERT_EQ(response.results.size(), 2U);
    EXPECT_EQ(response.results[0].trackViewURL, URL::fromString("https://apps.example/id1"));
    EXPECT_EQ(response.results[0].releaseNotes, "Fixes.");
    // Only the service's own spelling of the key is read.
    EXPECT_EQ(response.results[1].trackViewURL, std::nullopt);
    EXPECT_TRUE(
        decodeFromString<CuratedAppStoreLookupResponse>(R"({"results": []})").results.empty());

    using enum JSONDecodingError::Kind;
    EXPECT_EQ(failureKind<CuratedAppStoreLookupResponse>(R"({"resultCount": 0})"), keyNotFound);
    EXPECT_EQ(failureKind<CuratedAppStoreLookupResponse>(R"([])"), typeMismatch);
    EXPECT_EQ(failureKind<CuratedAppStoreLookupResponse>("<html>"), dataCorrupted);
}

} // namespace
} // namespace veltrane
