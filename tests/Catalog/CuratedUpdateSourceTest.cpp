#include "Veltrane/Catalog/CuratedUpdateSource.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

using SourceType = CuratedCatalogUpdateSource::SourceType;

CuratedCatalogUpdateSource source(std::string_view json) {
    return decodeFromString<CuratedCatalogUpdateSource>(json);
}

TEST(CuratedUpdateSource, AcceptedTypeSpellings) {
    struct Case {
        const char* type;
        std::optional<SourceType> expected;
    };
    const Case cases[] = {
        {" NPM-Package ", SourceType::npmPackage},
        {"GitHub-Releases", SourceType::githubReleases},
        {"github_release", SourceType::githubReleases},
        {"GITHUB", SourceType::githubReleases},
        {"Software_Update_Plist", SourceType::softwareUpdatePropertyList},
        {"apps-apple", SourceType::appStoreLookup},
        {"pCloud-Drive", SourceType::pCloudReleaseNotes},
        {"git hub", std::nullopt},
        {"unsupported", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curatedSourceTypeFromSpelling(text::trimmed(c.type)), c.expected) << c.type;
    }
    const auto spelled = source(R"({"type": " NPM-Package ", "packageName": " tool "})");
    EXPECT_EQ(spelled.type, SourceType::npmPackage);
    EXPECT_FALSE(spelled.isMetadataOnlyInference);
    EXPECT_EQ(spelled.packageName, " tool "); // kept as written
    EXPECT_EQ(source(R"({"sourceType": "brew"})").type, SourceType::homebrewCask);
}

TEST(CuratedUpdateSource, TextValuesTakeNumbersAndSkipBlankAliases) {
    EXPECT_EQ(source(R"({"appId": 497799835})").appID, "497799835");
    EXPECT_EQ(source(R"({"id": "497799835"})").appID, "497799835");
    EXPECT_EQ(source(R"({"appID": "   ", "id": "497799835"})").appID, "497799835");
    EXPECT_EQ(source(R"({"arch": " arm64 ", "minimumSystemVersion": 14})").architecture, "arm64");
    EXPECT_EQ(source(R"({"minimumSystemVersion": 14})").minimumSystemVersion, "14");
    EXPECT_EQ(source(R"({"country": 1.5})").country, std::nullopt);
}

TEST(CuratedUpdateSource, MistypedValuesTakeDefaults) {
    const auto read = source(R"({"supportedArchitectures": "arm64", "automaticUpdateEligible": 1,
        "reviewFirstEligible": "true", "minimumConfidence": 2.5, "githubRepositoryID": null,
        "metadataOnly": true, "url": "http://example.com/appcast.xml"})");
    EXPECT_TRUE(read.supportedArchitectures.empty());
    EXPECT_FALSE(read.automaticUpdateEligible);
    EXPECT_FALSE(read.reviewFirstEligible);
    EXPECT_EQ(read.minimumConfidence, std::nullopt);
    EXPECT_EQ(read.githubRepositoryID, std::nullopt);
    EXPECT_TRUE(read.metadataOnly);
    EXPECT_EQ(read.url, std::nullopt);

    EXPECT_THROW((void)source(R"("github")"), JSONDecodingError);
    EXPECT_THROW((void)source("[]"), JSONDecodingError);
}

TEST(CuratedUpdateSource, TypeInference) {
    struct Case {
        const char* json;
        SourceType type;
        bool inferred;
        std::optional<std::string> owner;
        std::optional<std::string> repo;
        std::optional<std::string> appID;
    };
    const Case cases[] = {
        {R"({"url": "https://github.com/acme/tool/releases"})", SourceType::githubReleases, true,
         "acme", "tool", std::nullopt},
        {R"({"url": "https://example.com/updates/feed.xml"})", SourceType::sparkleAppcast, true,
         std::nullopt, std::nullopt, std::nullopt},
        {R"({"url": "https://example.com/App.dmg"})", SourceType::vendorDownloadArtifact, true,
         std::nullopt, std::nullopt, std::nullopt},
        {R"({"url": "https://example.com/get?format=dmg"})", SourceType::vendorDownloadArtifact,
         true, std::nullopt, std::nullopt, std::nullopt},
        {R"({"url": "https://example.com/"})", SourceType::unsupported, false, std::nullopt,
         std::nullopt, std::nullopt},
        {R"({"url": "https://example.com/", "id": "497799835"})", SourceType::appStoreLookup, true,
         std::nullopt, std::nullopt, "497799835"},
        {R"({"owner": "acme", "repo": "tool"})", SourceType::unsupported, false, "acme", "tool",
         std::nullopt},
        {R"({"appID": "mas 497799835"})", SourceType::appStoreLookup, true, std::nullopt,
         std::nullopt, "497799835"},
        {R"({"type": "unsupported", "url": "https://example.com/appcast.xml"})",
         SourceType::sparkleAppcast, true, std::nullopt, std::nullopt, std::nullopt},
        // The owner and repository texts decide which repository an address names.
        {R"({"owner": "other", "repo": "thing", "url": "https://github.com/acme/tool"})",
         SourceType::githubReleases, true, "other", "thing", std::nullopt},
        // A type spelling wins over the address and is not inferred.
        {R"({"type": "npm", "url": "https://github.com/acme/tool"})", SourceType::npmPackage, false,
         std::nullopt, std::nullopt, std::nullopt},
        {R"({"type": "github", "owner": "acme/tool"})", SourceType::githubReleases, false, "acme",
         "tool", std::nullopt},
        {R"({"type": "github", "owner": "acme", "repo": "tool.git"})", SourceType::githubReleases,
         false, "acme", "tool", std::nullopt},
        {R"({"type": "github", "owner": "ac me", "repo": "tool"})", SourceType::githubReleases,
         false, std::nullopt, std::nullopt, std::nullopt},
        {R"({"url": "http://apps.apple.com/us/app/x/id497799835"})", SourceType::unsupported, false,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = source(c.json);
        EXPECT_EQ(read.type, c.type) << c.json;
        EXPECT_EQ(read.isMetadataOnlyInference, c.inferred) << c.json;
        EXPECT_EQ(read.owner, c.owner) << c.json;
        EXPECT_EQ(read.repo, c.repo) << c.json;
        EXPECT_EQ(read.appID, c.appID) << c.json;
    }
    EXPECT_EQ(source(R"({"url": "http://apps.apple.com/us/app/x/id497799835"})").url, std::nullopt);
}

} // namespace
} // namespace veltrane
