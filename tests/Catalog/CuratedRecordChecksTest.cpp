#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"

namespace veltrane {
namespace {

using enum VeltraneArchitecture;
using SourceType = CuratedCatalogUpdateSource::SourceType;

const std::set<std::string> archiveExtensions{"zip", "dmg", "7z"};

CuratedCatalogUpdateSource sourceFor(std::vector<std::string> architectures,
                                     std::optional<std::string> minimumSystem = std::nullopt) {
    CuratedCatalogUpdateSource source;
    source.supportedArchitectures = std::move(architectures);
    source.minimumSystemVersion = std::move(minimumSystem);
    return source;
}

TEST(CuratedRecordChecks, ArchitecturesAndMinimumSystem) {
    const auto reviews = unreviewedCuratedRecordReviews();
    EXPECT_TRUE(sourceFor({}).isCompatible(arm64, "15.0", reviews));
    EXPECT_TRUE(sourceFor({}).isCompatible(unknown, "15.0", reviews));
    EXPECT_TRUE(sourceFor({"ARM64"}).isCompatible(arm64, "15.0", reviews));
    EXPECT_FALSE(sourceFor({"arm64e"}).isCompatible(arm64, "15.0", reviews));
    EXPECT_FALSE(sourceFor({"x86_64"}).isCompatible(arm64, "15.0", reviews));
    EXPECT_TRUE(sourceFor({"unknown"}).isCompatible(unknown, "15.0", reviews));
    EXPECT_FALSE(sourceFor({}, "14.0").isCompatible(x86_64, "13.6", reviews));
    EXPECT_TRUE(sourceFor({}, "14.0").isCompatible(x86_64, "14.0", reviews));
    EXPECT_TRUE(sourceFor({}, "14.0").isCompatible(x86_64, "14.10.1", reviews));
}

TEST(CuratedRecordChecks, ReviewedIntelDownloadsRunUnderRosettaUntilItEnds) {
    auto source = sourceFor({"x86_64"});
    source.type = SourceType::vendorDownloadArtifact;
    source.rosettaCompatibility = "through_macos_27";
    auto reviewed = unreviewedCuratedRecordReviews();
    reviewed.isReviewedRosettaSource = [](const CuratedCatalogUpdateSource&) { return true; };

    EXPECT_TRUE(source.isCompatible(arm64, "15.4", reviewed));
    EXPECT_TRUE(source.isCompatible(arm64, "27.9", reviewed));
    EXPECT_FALSE(source.isCompatible(arm64, "28.0", reviewed));
    EXPECT_FALSE(source.isCompatible(arm64, "14.7", reviewed));
    EXPECT_TRUE(source.isCompatible(x86_64, "28.0", reviewed));
    EXPECT_FALSE(source.isCompatible(arm64, "15.4", unreviewedCuratedRecordReviews()));

    auto otherMarking = source;
    otherMarking.rosettaCompatibility = "through_macos_28";
    EXPECT_FALSE(otherMarking.isCompatible(arm64, "15.4", reviewed));
    auto twoArchitectures = source;
    twoArchitectures.supportedArchitectures = {"x86_64", "x86_64"};
    EXPECT_FALSE(twoArchitectures.isCompatible(arm64, "15.4", reviewed));
}

TEST(CuratedRecordChecks, DirectDownloads) {
    const auto reviews = unreviewedCuratedRecordReviews();
    const CuratedCatalogRecord record;
    const URL zip = *URL::fromString("https://example.com/App.ZIP");
    const URL package = *URL::fromString("https://example.com/App.pkg");
    EXPECT_TRUE(record.acceptsDirectDownload(zip, archiveExtensions, "com.example.app",
                                             "ABCDE12345", reviews));
    EXPECT_FALSE(record.acceptsDirectDownload(zip, archiveExtensions, "com.example.app",
                                              std::nullopt, reviews));
    EXPECT_FALSE(record.acceptsDirectDownload(package, archiveExtensions, "com.example.app",
                                              "ABCDE12345", reviews));
}

TEST(CuratedRecordChecks, OnlyTheReviewedNetBirdPackage) {
    const URL package = *URL::fromString("https://pkgs.netbird.example/macos/netbird_0.30.0.pkg");
    CuratedRecordReviews reviews{
        .isReviewedRosettaSource = noReviewedRosettaSource,
        .netBirdPackage =
            {
                .netBirdTeamIdentifier = "NETBIRD001",
                .netBirdReleasePackageURL =
                    [&](const std::optional<std::string>& version) -> std::optional<URL> {
                    if (version == "0.30.0") {
                        return package;
                    }
                    return std::nullopt;
                },
            },
        .netBirdRepositoryID = 12345,
        .hostedVendors = {},
    };
    CuratedCatalogRecord record;
    record.latestVersion = "0.30.0";
    record.latestBuild = "0.30.0";
    record.updateSource = CuratedCatalogUpdateSource{};
    record.updateSource->githubRepositoryID = 12345;
    const auto accepts = [&](const CuratedCatalogRecord& r, const URL& url, std::string_view bundle,
                             std::optional<std::string> team,
                             const CuratedRecordReviews& withReviews) {
        return r.acceptsDirectDownload(url, archiveExtensions, bundle, team, withReviews);
    };
    EXPECT_TRUE(accepts(record, package, "io.netbird.client", "NETBIRD001", reviews));
    EXPECT_FALSE(accepts(record, package, "io.netbird.client", "OTHERTEAM1", reviews));
    EXPECT_FALSE(accepts(record, package, "io.netbird.other", "NETBIRD001", reviews));
    EXPECT_FALSE(accepts(record, *URL::fromString("https://pkgs.netbird.example/other.pkg"),
                         "io.netbird.client", "NETBIRD001", reviews));

    auto otherRepository = record;
    otherRepository.updateSource->githubRepositoryID = 1;
    EXPECT_FALSE(accepts(otherRepository, package, "io.netbird.client", "NETBIRD001", reviews));
    auto ownBuild = record;
    ownBuild.latestBuild = "1234";
    EXPECT_FALSE(accepts(ownBuild, package, "io.netbird.client", "NETBIRD001", reviews));

    // Without the reviewed values nothing is accepted.
    EXPECT_FALSE(accepts(record, package, "io.netbird.client", "NETBIRD001",
                         unreviewedCuratedRecordReviews()));
    auto noTeam = reviews;
    noTeam.netBirdPackage.netBirdTeamIdentifier.clear();
    EXPECT_FALSE(accepts(record, package, "io.netbird.client", "", noTeam));
}

} // namespace
} // namespace veltrane
