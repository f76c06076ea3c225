#include <gtest/gtest.h>

#include "Veltrane/Catalog/AppStoreLookupCatalogResolver.h"
#include "Veltrane/Catalog/HomebrewCaskCatalogResolver.h"
#include "Veltrane/Homebrew/HomebrewCatalogCask.h"

#include "tests/Catalog/CatalogResolverTestSupport.h"

namespace veltrane {
namespace {

using testing::absoluteText;
using testing::RecordedCatalogFetch;

constexpr const char* usLookup =
    "https://itunes.apple.com/lookup?id=123456789&country=us&entity=macSoftware";

TEST(AppStoreLookupCatalogResolver, FindsTheMacProduct) {
    RecordedCatalogFetch fetch;
    fetch.serve(usLookup, R"({"resultCount":2,"results":[
        {"kind":"software","version":"9.9"},
        {"kind":" Mac-Software ","version":"5.1","trackViewUrl":"https://apps.apple.com/app/id123456789",
         "releaseNotes":"Fixes:\n\n\n  -   crash   on   launch\n  "}]})");
    fetch.serve("https://itunes.apple.com/lookup?id=123456789&country=de&entity=macSoftware",
                R"({"results":[{"kind":"software","version":"9.9"}]})");

    CuratedCatalogUpdateSource source;
    source.appID = " 123456789 ";
    const auto metadata = resolveAppStoreLookup(source, fetch.fetch());
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->latestVersion, "5.1");
    EXPECT_EQ(absoluteText(metadata->releaseNotesURL), "https://apps.apple.com/app/id123456789");
    EXPECT_EQ(metadata->homepageURL, metadata->releaseNotesURL);
    EXPECT_EQ(metadata->releaseNotesSummary, "Fixes:\n- crash on launch");
    EXPECT_FALSE(metadata->downloadURL.has_value());

    // Only an iOS product in the answer: nothing.
    source.country = "DE";
    EXPECT_EQ(resolveAppStoreLookup(source, fetch.fetch()), std::nullopt);
    EXPECT_EQ(fetch.requests().back(),
              "https://itunes.apple.com/lookup?id=123456789&country=de&entity=macSoftware");

    EXPECT_EQ(resolveAppStoreLookup(CuratedCatalogUpdateSource{}, fetch.fetch()), std::nullopt);
    EXPECT_EQ(fetch.requests().size(), 2U);

    RecordedCatalogFetch malformed;
    malformed.serve(usLookup, R"({"results":[{"kind":"mac-software","trackViewUrl":5}]})");
    source.country.reset();
    EXPECT_THROW((void)resolveAppStoreLookup(source, malformed.fetch()), JSONDecodingError);
}

constexpr const char* caskDocument = "https://formulae.brew.sh/api/cask/tool.json";

const std::string caskBody = R"({"token":"tool","homepage":"https://tool.example.com/",
    "url":"https://downloads.example.com/Tool-2.0.dmg","sha256":")" +
                             std::string(64, 'b') + R"(",
    "version":"2.0,200","installed":null,"outdated":false,"auto_updates":true,"deprecated":true,
    "disabled":false,"depends_on":{"macos":{">=":["13"]}},
    "variations":{"sequoia":{"url":"https://downloads.example.com/Tool-2.0-intel.dmg",
                             "sha256":"no_check"}}})";

std::optional<ResolvedCatalogMetadata> resolveCask(const std::string& body,
                                                   const CuratedCatalogUpdateSource& source,
                                                   VeltraneArchitecture architecture,
                                                   RecordedCatalogFetch fetch = {}) {
    fetch.serve(caskDocument, body);
    return resolveHomebrewCask(source, architecture, fetch.fetch(), {}, {15, 1, 0});
}

CuratedCatalogUpdateSource caskSource() {
    CuratedCatalogUpdateSource source;
    source.packageName = " ";
    source.projectName = "tool";
    return source;
}

TEST(HomebrewCaskCatalogResolver, ResolvesTheCaskForThisMac) {
    const auto arm = resolveCask(caskBody, caskSource(), VeltraneArchitecture::arm64);
    ASSERT_TRUE(arm.has_value()); // deprecated casks still resolve
    EXPECT_EQ(arm->latestVersion, "2.0");
    // Version, build and metadata are the cask version rules' reading of the document.
    const auto decoded = decodeHomebrewCatalogCask(caskBody, "arm64_sequoia");
    EXPECT_EQ(arm->latestBuild, decoded.latestBuild(std::nullopt));
    EXPECT_EQ(arm->versionMetadata, decoded.versionMetadata(std::nullopt));
    EXPECT_EQ(absoluteText(arm->downloadURL), "https://downloads.example.com/Tool-2.0.dmg");
    EXPECT_EQ(arm->expectedSHA256, "sha256:" + std::string(64, 'b'));
    EXPECT_EQ(absoluteText(arm->releaseNotesURL), "https://formulae.brew.sh/cask/tool");
    EXPECT_EQ(absoluteText(arm->homepageURL), "https://tool.example.com/");
    EXPECT_EQ(arm->homebrewCaskToken, "tool");
    EXPECT_EQ(arm->homebrewCaskVersion, "2.0,200");
    EXPECT_EQ(arm->homebrewCaskOutdated, false);
    EXPECT_EQ(arm->homebrewCaskAutoUpdates, true);

    // The Intel Mac's variation brings its own download, whose digest is unchecked.
    const auto intel = resolveCask(caskBody, caskSource(), VeltraneArchitecture::x86_64);
    ASSERT_TRUE(intel.has_value());
    EXPECT_EQ(absoluteText(intel->downloadURL), "https://downloads.example.com/Tool-2.0-intel.dmg");
    EXPECT_FALSE(intel->expectedSHA256.has_value());
}

TEST(HomebrewCaskCatalogResolver, RefusesOtherCasksAndUnusableTokens) {
    auto document = nlohmann::json::parse(caskBody);
    struct Case {
        const char* name;
        std::string key;
        nlohmann::json value;
    };
    const Case cases[] = {
        {"token in other letter case", "token", "Tool"},
        {"disabled", "disabled", true},
        {"needs a newer macOS", "depends_on", nlohmann::json::parse(R"({"macos":{">=":["26"]}})")},
    };
    for (const Case& testCase : cases) {
        auto changed = document;
        changed[testCase.key] = testCase.value;
        EXPECT_EQ(resolveCask(changed.dump(), caskSource(), VeltraneArchitecture::arm64),
                  std::nullopt)
            << testCase.name;
    }

    RecordedCatalogFetch fetch;
    auto spaced = caskSource();
    spaced.projectName = "tool name";
    EXPECT_EQ(resolveCask(caskBody, spaced, VeltraneArchitecture::arm64, fetch), std::nullopt);
    EXPECT_TRUE(fetch.requests().empty());

    EXPECT_THROW((void)resolveCask("[1,", caskSource(), VeltraneArchitecture::arm64),
                 JSONDecodingError);
}

} // namespace
} // namespace veltrane
