#include "Veltrane/Catalog/CorroboratedArtifacts.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Arch = UpdateArtifactArchitecture;
using Evidence = UpdateArtifactEvidence;

const std::string digest(64, 'a');

URL url(std::string_view text) {
    return *URL::fromString(text);
}

UpdateArtifact artifactAt(std::string_view address, Arch architecture) {
    UpdateArtifact artifact;
    artifact.downloadURL = url(address);
    artifact.architecture = architecture;
    return artifact;
}

CatalogEntry witnessFor(std::string_view address) {
    CatalogEntry witness;
    witness.updateDownloadURL = url(address);
    witness.expectedUpdateSHA256 = digest;
    return witness;
}

TEST(CorroboratedArtifactsTest, NothingWithoutDownloadAndDigest) {
    CatalogEntry witness = witnessFor("https://github.com/o/r/releases/download/v1/App.zip");
    witness.expectedUpdateSHA256.reset();
    EXPECT_TRUE(corroboratedArtifacts(witness, CatalogEntry{}).empty());
    witness = witnessFor("https://github.com/o/r/releases/download/v1/App.zip");
    witness.updateDownloadURL.reset();
    EXPECT_TRUE(corroboratedArtifacts(witness, CatalogEntry{}).empty());
}

TEST(CorroboratedArtifactsTest, BaseWithoutArtifactsGetsTheWitnessDownload) {
    CatalogEntry base;
    base.latestVersion = " 2.0 ";
    base.latestBuild = "  ";
    const auto artifacts = corroboratedArtifacts(
        witnessFor("https://github.com/o/r/releases/download/v2/App-arm64-x86_64.zip"), base);
    ASSERT_EQ(artifacts.size(), 1U);
    const UpdateArtifact& artifact = artifacts.front();
    EXPECT_EQ(artifact.architecture, Arch::unspecified);
    EXPECT_EQ(artifact.expectedSHA256, digest);
    EXPECT_EQ(artifact.version, "2.0");
    EXPECT_EQ(artifact.build, std::nullopt);
    EXPECT_TRUE(artifact.isGitHubReleaseSource);
    EXPECT_EQ(artifact.disposition, UpdateArtifactDisposition::automatic);
    EXPECT_FALSE(artifact.requiresAssistedInstall);
    EXPECT_EQ(artifact.evidence,
              (std::set{Evidence::reviewedCatalog, Evidence::githubPublishedDigest}));
}

TEST(CorroboratedArtifactsTest, ReplacesEverySameNamedArtifactAndKeepsWhatWasKnown) {
    const std::string witnessURL = "https://github.com/o/r/releases/download/v2/App.zip";
    CatalogEntry base;
    UpdateArtifact mirror = artifactAt("https://mirror.example.com/App.zip", Arch::arm64);
    mirror.publisherChecksum = " sum ";
    mirror.evidence = {Evidence::vendorArchiveSignature};
    const UpdateArtifact other = artifactAt("https://example.com/Other.zip", Arch::x86_64);
    const UpdateArtifact second = artifactAt("https://cdn.example.com/App.zip", Arch::x86_64);
    base.updateArtifacts = {mirror, other, second};

    CatalogEntry witness = witnessFor(witnessURL);
    witness.expectedUpdateSHA256 = "  SHA256:" + std::string(64, 'B') + " ";
    witness.artifactNotarizationStatus = ArtifactNotarizationStatus::notNotarized;
    UpdateArtifact own = artifactAt(witnessURL, Arch::universal);
    own.evidence = {Evidence::immutableRepositoryIdentity};
    witness.updateArtifacts = {own};

    const auto artifacts = corroboratedArtifacts(witness, base);
    ASSERT_EQ(artifacts.size(), 3U);
    EXPECT_EQ(artifacts[1], other);
    EXPECT_EQ(artifacts[0], artifacts[2]);
    const UpdateArtifact& merged = artifacts[0];
    EXPECT_EQ(merged.downloadURL, url(witnessURL));
    EXPECT_EQ(merged.architecture, Arch::arm64);
    EXPECT_EQ(merged.publisherChecksum, "sum");
    EXPECT_EQ(merged.expectedSHA256, "SHA256:" + std::string(64, 'B'));
    EXPECT_EQ(merged.disposition, UpdateArtifactDisposition::reviewFirst);
    EXPECT_TRUE(merged.requiresAssistedInstall);
    EXPECT_EQ(merged.evidence,
              (std::set{Evidence::immutableRepositoryIdentity, Evidence::vendorArchiveSignature}));
}

TEST(CorroboratedArtifactsTest, MalformedDigestAndFileNameArchitectures) {
    CatalogEntry base;
    base.updateArtifacts = {artifactAt("https://example.com/Other.zip", Arch::x86_64)};
    CatalogEntry witness =
        witnessFor("https://github.com/o/r/releases/download/v2/App-universal.zip");
    witness.expectedUpdateSHA256 = std::string(63, 'a');
    const auto artifacts = corroboratedArtifacts(witness, base);
    ASSERT_EQ(artifacts.size(), 2U);
    EXPECT_EQ(artifacts[1].expectedSHA256, std::nullopt);
    EXPECT_EQ(artifacts[1].architecture, Arch::universal);
}

} // namespace
} // namespace veltrane
