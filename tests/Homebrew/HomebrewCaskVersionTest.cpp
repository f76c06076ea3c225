#include "Veltrane/Homebrew/HomebrewCaskVersion.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Text = std::optional<std::string>;

HomebrewCatalogCask caskWith(Text version, Text shortVersion = std::nullopt,
                             Text bundleVersion = std::nullopt, std::string token = "app") {
    HomebrewCatalogCask cask;
    cask.token = std::move(token);
    cask.version = std::move(version);
    cask.bundleShortVersion = std::move(shortVersion);
    cask.bundleVersion = std::move(bundleVersion);
    return cask;
}

TEST(HomebrewCaskVersion, NormalisesCaskVersions) {
    const std::pair<Text, Text> cases[] = {
        {"1.2.3,456", "1.2.3"}, {"5.0-1234", "5.0"},  {"2.0-beta1", "2.0-beta1"},
        {"2.0-RC2", "2.0-RC2"}, {"14-2", "14-2"},     {",7", "7"},
        {"latest", "latest"},   {" 3.1 , 9", "3.1"},  {"1.2-xrc", "1.2"},
        {",,", ",,"},           {"  ", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(normalizedCaskVersion(version), expected) << version.value_or("<none>");
        EXPECT_EQ(homebrewCaskDisplayVersion(version), expected);
    }
    EXPECT_TRUE(isPrereleaseLabel("rc1"));
    EXPECT_TRUE(isPrereleaseLabel("Beta-2"));
    EXPECT_FALSE(isPrereleaseLabel("xrc"));
    EXPECT_TRUE(isHyphenatedNumericVersion(" 1.2.3-455 "));
    EXPECT_FALSE(isHyphenatedNumericVersion("1.2.3-45a"));
    EXPECT_FALSE(isHyphenatedNumericVersion("12-455"));
}

TEST(HomebrewCaskVersion, HyphenatedBuildNeedsEvidence) {
    // Evidence A: the short version spells the candidate.
    EXPECT_EQ(homebrewCaskLatestVersion(std::nullopt, caskWith("1.2.3,456", "1.2.3-456")),
              "1.2.3-456");
    // Evidence B: an installed hyphenated version and the download URL carrying the candidate.
    auto viaURL = caskWith("1.2.3,456");
    viaURL.url = "https://example.com/dl/App%201.2.3-456.dmg";
    EXPECT_EQ(homebrewCaskLatestVersion("1.2.3-455", viaURL), "1.2.3-456");
    EXPECT_EQ(homebrewCaskLatestVersion("1.2.3", viaURL), "1.2.3");
    EXPECT_EQ(homebrewCaskLatestVersion(std::nullopt, viaURL), "1.2.3");
    auto badEscape = viaURL;
    badEscape.url = "https://example.com/dl/%ZZ1.2.3-456.dmg";
    EXPECT_EQ(homebrewCaskLatestVersion("1.2.3-455", badEscape), "1.2.3");
    // The build must be numeric; the short version then reads as its dotted part.
    EXPECT_EQ(homebrewCaskLatestVersion(std::nullopt, caskWith("1.2.3,abc", "1.2.3-abc")), "1.2.3");
    EXPECT_EQ(hyphenatedCaskBuildVersion("1.2.3,abc", "1.2.3-abc", std::nullopt, std::nullopt),
              std::nullopt);
}

TEST(HomebrewCaskVersion, ChoosesBetweenShortVersionAndVersion) {
    struct Case {
        Text version;
        Text shortVersion;
        Text expected;
    };
    const Case cases[] = {
        {"6.1.0", "6.0.9", "6.1.0"},
        {"6.1.0", "6.0.9 (5)", "6.0.9 (5)"}, // not a dotted number: the short version as it is
        {"6.0", "6.0.1", "6.0.1"},
        {"latest", "3.4", "3.4"},
        {"latest", "latest", "latest"},
        {"2.0", std::nullopt, "2.0"},
        {std::nullopt, std::nullopt, std::nullopt},
        {" ", "  ", "  "}, // both blank: the raw short version
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("<none>"));
        EXPECT_EQ(homebrewCaskLatestVersion(std::nullopt, caskWith(c.version, c.shortVersion)),
                  c.expected);
    }
    // The Creative Cloud cask prefers its normalised version.
    EXPECT_EQ(homebrewCaskLatestVersion(std::nullopt,
                                        caskWith("6.0,1", "6.1", "9", "Adobe-Creative-Cloud")),
              "6.0");
}

TEST(HomebrewCaskVersion, BuildBelongsToTheShortVersionOnly) {
    EXPECT_EQ(homebrewCaskLatestBuild(std::nullopt, caskWith("4.2,812", "4.2", " 812 ")), "812");
    EXPECT_EQ(homebrewCaskLatestBuild(std::nullopt, caskWith("4.3", "4.2", "812")), std::nullopt);
    EXPECT_EQ(homebrewCaskLatestBuild(std::nullopt, caskWith("4.2", "4.2", "  ")), std::nullopt);
    EXPECT_EQ(homebrewCaskLatestBuild(std::nullopt, caskWith("4.2", std::nullopt, "812")),
              std::nullopt);
    EXPECT_EQ(homebrewCaskLatestBuild(std::nullopt,
                                      caskWith("4.2", "4.2", "812", "adobe-creative-cloud")),
              std::nullopt);
}

TEST(HomebrewCaskVersion, MetadataAndDisplayPolicy) {
    const AppVersionMetadata metadata =
        homebrewCaskVersionMetadata(std::nullopt, caskWith("4.2,812", "4.2", "812", "foo@nightly"));
    EXPECT_EQ(metadata.marketingVersion, "4.2");
    EXPECT_EQ(metadata.build, "812");
    EXPECT_EQ(metadata.packageRevision, "812");
    EXPECT_EQ(metadata.releaseChannel, AppReleaseChannel::beta);
    EXPECT_EQ(metadata.rawSourceValue, "4.2,812");
    EXPECT_EQ(metadata.componentVersion, std::nullopt);
    EXPECT_TRUE(metadata.isActionable);
    EXPECT_EQ(homebrewCaskVersionMetadata(std::nullopt, caskWith("4.2", {}, {}, "foo@esr"))
                  .releaseChannel,
              AppReleaseChannel::stable);
    EXPECT_EQ(homebrewCaskVersionMetadata(std::nullopt, caskWith("2.0-beta1")).releaseChannel,
              AppReleaseChannel::beta);

    const auto creativeCloud = caskWith("6.0.0.1,x", "6.1.0.2", "9", "adobe-creative-cloud");
    const AppVersionMetadata ccMetadata = homebrewCaskVersionMetadata(std::nullopt, creativeCloud);
    EXPECT_EQ(ccMetadata.marketingVersion, "6.0.0.1");
    EXPECT_EQ(ccMetadata.componentVersion, "6.1.0.2");
    EXPECT_EQ(creativeCloud.creativeCloudDisplayVersion("6.1.0.2"), std::nullopt);
    EXPECT_EQ(caskWith("1", "2").creativeCloudDisplayVersion(std::nullopt), std::nullopt);
    const auto policy = homebrewCaskVersionDisplayPolicy(creativeCloud);
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->installedVersionSource,
              AppVersionDisplayPolicy::VersionSource::bundleShortVersion);
    EXPECT_EQ(policy->latestVersionSource,
              AppVersionDisplayPolicy::VersionSource::marketingVersion);
    EXPECT_EQ(policy->buildVersionRole, AppVersionDisplayPolicy::BuildVersionRole::vendorBuild);
    EXPECT_TRUE(policy->latestVersionUsesIndependentProductAxis);
    EXPECT_EQ(homebrewCaskVersionDisplayPolicy(caskWith("1")), std::nullopt);
}

TEST(HomebrewCaskVersion, CatalogFacingMembersNeverOfferTheWordLatest) {
    EXPECT_EQ(caskWith("latest").latestVersion(std::nullopt), std::nullopt);
    EXPECT_EQ(caskWith("latest", "3.4").latestVersion(std::nullopt), "3.4");
    // A build that only repeats the offered version is not reported.
    EXPECT_EQ(caskWith("812", "812", "812").latestBuild(std::nullopt), std::nullopt);
    EXPECT_EQ(caskWith("4.2,812", "4.2", "812").latestBuild(std::nullopt), "812");
    EXPECT_EQ(caskWith("4.2,812", "4.2", "812").versionMetadata(std::nullopt),
              homebrewCaskVersionMetadata(std::nullopt, caskWith("4.2,812", "4.2", "812")));
}

} // namespace
} // namespace veltrane
