#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogResolverTestSupport.h"

namespace veltrane {
namespace {

using testing::absoluteText;
using testing::commandFailedMessage;
using testing::RecordedCatalogFetch;

constexpr const char* latestAddress = "https://api.github.com/repos/Acme/Tool/releases/latest";

std::string asset(const std::string& name, const std::string& digest = "",
                  const std::string& repository = "Acme/Tool") {
    std::string json = R"({"name":")" + name + R"(","browser_download_url":"https://github.com/)" +
                       repository + "/releases/download/v2.1.0/" + name + "\"";
    if (!digest.empty()) {
        json += R"(,"digest":")" + digest + "\"";
    }
    return json + "}";
}

std::string release(const std::vector<std::string>& assets, const std::string& body = "Notes") {
    std::string joined;
    for (const auto& one : assets) {
        joined += (joined.empty() ? "" : ",") + one;
    }
    return R"({"tag_name":"v2.1.0","prerelease":false,"html_url":"https://github.com/Acme/Tool/releases/tag/v2.1.0","body":)" +
           nlohmann::json(body).dump() + R"(,"assets":[)" + joined + "]}";
}

CuratedCatalogUpdateSource repositorySource() {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::githubReleases;
    source.owner = "Acme";
    source.repo = "Tool";
    return source;
}

struct Resolution {
    std::optional<ResolvedCatalogMetadata> metadata;
    std::vector<std::string> requests;
};

Resolution resolve(const CuratedCatalogUpdateSource& source, const std::string& body,
                   VeltraneArchitecture architecture = VeltraneArchitecture::arm64) {
    RecordedCatalogFetch fetch;
    fetch.serve(latestAddress, body);
    auto metadata = resolveGitHubReleases(source, architecture, fetch.fetch());
    return {std::move(metadata), fetch.requests()};
}

const std::string upperDigest = "SHA256:" + std::string(64, 'A');

TEST(GitHubReleaseCatalogResolver, RankedDownloadArtifactsVersionAndNotes) {
    const auto result =
        resolve(repositorySource(),
                release({asset("Tool-2.1.0-x86_64.dmg"), asset("Tool-2.1.0-arm64.dmg", upperDigest),
                         asset("Tool-2.1.0.tar.gz")},
                        "## Changes\n\n  *  faster   start\n\n\n"));
    ASSERT_TRUE(result.metadata.has_value());
    const auto& metadata = *result.metadata;
    EXPECT_EQ(result.requests, std::vector<std::string>{latestAddress});
    EXPECT_EQ(metadata.latestVersion, "2.1.0");
    ASSERT_TRUE(metadata.versionMetadata.has_value());
    EXPECT_EQ(metadata.versionMetadata->marketingVersion, "2.1.0");
    EXPECT_EQ(absoluteText(metadata.downloadURL),
              "https://github.com/Acme/Tool/releases/download/v2.1.0/Tool-2.1.0-arm64.dmg");
    EXPECT_EQ(metadata.expectedSHA256, "sha256:" + std::string(64, 'a'));
    ASSERT_FALSE(metadata.updateArtifacts.empty());
    const UpdateArtifact& best = metadata.updateArtifacts.front();
    EXPECT_EQ(best.architecture, UpdateArtifactArchitecture::arm64);
    EXPECT_EQ(best.disposition, UpdateArtifactDisposition::automatic);
    EXPECT_EQ(best.evidence, (std::set{UpdateArtifactEvidence::githubPublishedDigest,
                                       UpdateArtifactEvidence::reviewedCatalog}));
    EXPECT_FALSE(best.requiresAssistedInstall);
    EXPECT_TRUE(best.isGitHubReleaseSource);
    EXPECT_EQ(best.version, "2.1.0");
    for (const auto& artifact : metadata.updateArtifacts) {
        if (!artifact.expectedSHA256) {
            EXPECT_EQ(artifact.disposition, UpdateArtifactDisposition::informational);
            EXPECT_EQ(artifact.evidence, std::set{UpdateArtifactEvidence::reviewedCatalog});
        }
    }
    EXPECT_EQ(absoluteText(metadata.releaseNotesURL),
              "https://github.com/Acme/Tool/releases/tag/v2.1.0");
    ASSERT_TRUE(metadata.releaseNotesSummary.has_value());
    EXPECT_NE(metadata.releaseNotesSummary->find("faster start"), std::string::npos);

    // A digest one digit short is no digest.
    const auto shortDigest =
        resolve(repositorySource(),
                release({asset("Tool-2.1.0-arm64.dmg", "sha256:" + std::string(63, 'a'))}));
    ASSERT_TRUE(shortDigest.metadata.has_value());
    EXPECT_FALSE(shortDigest.metadata->expectedSHA256.has_value());
    EXPECT_EQ(shortDigest.metadata->updateArtifacts.at(0).disposition,
              UpdateArtifactDisposition::informational);

    // Blank release notes give no summary.
    EXPECT_FALSE(resolve(repositorySource(), release({}, "\n  \n"))
                     .metadata.value_or(ResolvedCatalogMetadata{})
                     .releaseNotesSummary.has_value());
}

TEST(GitHubReleaseCatalogResolver, ReviewedSelectors) {
    auto byName = repositorySource();
    byName.downloadAssetName = "Tool.dmg";
    byName.downloadAssetPattern = "*.zip"; // ignored when a name is given
    const auto named =
        resolve(byName, release({asset("tool.dmg"), asset("Tool.zip"), asset("Tool.dmg")}));
    EXPECT_EQ(absoluteText(named.metadata->downloadURL),
              "https://github.com/Acme/Tool/releases/download/v2.1.0/Tool.dmg");
    EXPECT_EQ(named.metadata->updateArtifacts.size(), 1U);

    auto pattern = repositorySource();
    pattern.downloadAssetPattern = "tool-*.dmg";
    const std::string split = release({asset("Tool-arm64.dmg"), asset("Tool-x86_64.dmg")});
    EXPECT_EQ(absoluteText(resolve(pattern, split).metadata->downloadURL),
              "https://github.com/Acme/Tool/releases/download/v2.1.0/Tool-arm64.dmg");
    const auto unknownHost = resolve(pattern, split, VeltraneArchitecture::unknown);
    EXPECT_FALSE(unknownHost.metadata->downloadURL.has_value());
    EXPECT_TRUE(unknownHost.metadata->updateArtifacts.empty());

    // Two compatible candidates: the first without eligibility, an error with it.
    auto loose = repositorySource();
    loose.downloadAssetPattern = "tool*.dmg";
    const std::string two = release({asset("Tool-universal.dmg"), asset("Tool.dmg")});
    EXPECT_EQ(absoluteText(resolve(loose, two).metadata->downloadURL),
              "https://github.com/Acme/Tool/releases/download/v2.1.0/Tool-universal.dmg");
    auto reviewed = loose;
    reviewed.automaticUpdateEligible = true;
    EXPECT_EQ(commandFailedMessage([&] { (void)resolve(reviewed, two); }),
              gitHubAssetSelectorMessage);

    // A pattern too long to search finds nothing, which a reviewed source may not accept.
    auto tooLong = repositorySource();
    tooLong.downloadAssetPattern = std::string(255, '*') + "x";
    tooLong.reviewFirstEligible = true;
    EXPECT_EQ(commandFailedMessage([&] { (void)resolve(tooLong, two); }),
              gitHubAssetSelectorMessage);

    // Another repository's file is never selected, whatever its name.
    auto exact = repositorySource();
    exact.downloadAssetName = "Tool.dmg";
    const auto foreign = resolve(exact, release({asset("Tool.dmg", "", "Other/Tool")}));
    EXPECT_FALSE(foreign.metadata->downloadURL.has_value());
    exact.automaticUpdateEligible = true;
    EXPECT_EQ(commandFailedMessage(
                  [&] { (void)resolve(exact, release({asset("Tool.dmg", "", "Other/Tool")})); }),
              gitHubAssetSelectorMessage);
}

TEST(GitHubReleaseCatalogResolver, AddressesMetadataOnlyAndStrictDocuments) {
    auto emptyOwner = repositorySource();
    emptyOwner.owner = "";
    EXPECT_EQ(resolve(emptyOwner, release({})).metadata, std::nullopt);
    EXPECT_TRUE(resolve(emptyOwner, release({})).requests.empty());

    // Owner and repository go in untrimmed: a blank makes the address invalid, so nothing is
    // requested rather than a trimmed name.
    auto spaced = repositorySource();
    spaced.repo = "Tool ";
    const auto spacedResult = resolve(spaced, release({}));
    EXPECT_EQ(spacedResult.metadata, std::nullopt);
    EXPECT_TRUE(spacedResult.requests.empty());

    auto inferred = repositorySource();
    inferred.isMetadataOnlyInference = true;
    const auto metadataOnly =
        resolve(inferred, release({asset("Tool-2.1.0-arm64.dmg", upperDigest)}));
    EXPECT_EQ(metadataOnly.metadata->latestVersion, "2.1.0");
    EXPECT_FALSE(metadataOnly.metadata->downloadURL.has_value());
    EXPECT_FALSE(metadataOnly.metadata->expectedSHA256.has_value());
    EXPECT_TRUE(metadataOnly.metadata->updateArtifacts.empty());
    EXPECT_TRUE(metadataOnly.metadata->releaseNotesSummary.has_value());

    for (const std::string& bad :
         {std::string(R"({"assets":[]})"), std::string(R"({"tag_name":"v1"})"),
          std::string(
              R"({"tag_name":"v1","assets":[{"browser_download_url":"https://x.example/a"}]})"),
          std::string(R"({"tag_name":"v1","assets":[],"prerelease":"no"})"),
          std::string("<html>")}) {
        EXPECT_THROW((void)resolve(repositorySource(), bad), JSONDecodingError) << bad;
    }
}

TEST(GitHubReleaseCatalogResolver, AssetNamePatternsAndArchitectureWords) {
    struct Case {
        const char* name;
        std::string pattern;
        bool matches;
    };
    const Case cases[] = {
        {"App-2.1-universal.dmg", "app-*.dmg", true},
        {"app-2.1.dmg.zip", "app-*.dmg", false},
        {"App.DMG", "app.dmg", true},
        {"abab", "ab", false},
        {"Tool.dmg", "*", true},
        {"Tool.dmg", "", false},
        {"Tool.dmg", "*tool*", true},
        {"x-tool.dmg", "tool*", false},
        {"a", "a*a", false},
        {"Tool.dmg", std::string(256, '*'), false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(assetNameMatchesPattern(testCase.name, testCase.pattern), testCase.matches)
            << testCase.name << " / " << testCase.pattern;
    }

    EXPECT_TRUE(gitHubAssetNameAdmitsHost("Tool-Silicon.zip", VeltraneArchitecture::arm64));
    EXPECT_FALSE(gitHubAssetNameAdmitsHost("Tool-Silicon.zip", VeltraneArchitecture::x86_64));
    EXPECT_TRUE(gitHubAssetNameAdmitsHost("Siliconvalley.zip", VeltraneArchitecture::x86_64));
    EXPECT_TRUE(gitHubAssetNameAdmitsHost("Tool-arm64-x86_64.zip", VeltraneArchitecture::unknown));
    EXPECT_FALSE(gitHubAssetNameAdmitsHost("Tool-x64.zip", VeltraneArchitecture::unknown));
}

} // namespace
} // namespace veltrane
