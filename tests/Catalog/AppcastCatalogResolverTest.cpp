#include "Veltrane/Catalog/AppcastCatalogResolver.h"

#include <gtest/gtest.h>

#include "Veltrane/Sources/SparkleAppcastParser.h"

#include "tests/Catalog/CatalogResolverTestSupport.h"

namespace veltrane {
namespace {

using testing::absoluteText;
using testing::catalogURL;
using testing::commandFailedMessage;
using testing::RecordedCatalogFetch;

constexpr const char* feedAddress = "https://updates.example.com/appcast.xml";

std::string appcast(const std::string& items) {
    return R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)" +
           items + "</channel></rss>";
}

// An item with a build, a short version, a download and anything else `extra` adds.
std::string item(const std::string& build, const std::string& shortVersion,
                 const std::string& extra = "", const std::string& enclosureExtra = "") {
    return "<item><sparkle:version>" + build + "</sparkle:version><sparkle:shortVersionString>" +
           shortVersion + "</sparkle:shortVersionString>" + extra +
           R"(<enclosure url="https://cdn.example.com/App-)" + build + R"(.zip" )" +
           enclosureExtra + "/></item>";
}

CuratedCatalogUpdateSource feedSource(const std::string& address = feedAddress) {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::sparkleAppcast;
    source.url = catalogURL(address);
    return source;
}

std::optional<ResolvedCatalogMetadata>
resolveFeed(const std::string& body,
            VeltraneArchitecture architecture = VeltraneArchitecture::arm64,
            OperatingSystemVersion system = {14, 5, 0}) {
    RecordedCatalogFetch fetch;
    fetch.serve(feedAddress, body);
    return resolveSparkleAppcast(feedSource(), architecture, fetch.fetch(), {}, system);
}

TEST(AppcastCatalogResolver, FiltersItemsThisMacCannotInstallAsAStableRelease) {
    // A stable 1.0 stays in every feed; the case's 2.0 wins only when it is kept.
    const std::string baseline = item("100", "1.0");
    struct Case {
        const char* name;
        std::string candidate;
        bool kept;
        VeltraneArchitecture architecture = VeltraneArchitecture::arm64;
    };
    const Case cases[] = {
        {"plain", item("200", "2.0"), true},
        {"placeholder", item("200", "$(MARKETING_VERSION)"), false},
        {"informational", item("200", "2.0", "<sparkle:informationalUpdate/>"), false},
        {"beta channel", item("200", "2.0", "<sparkle:channel>beta</sparkle:channel>"), false},
        {"Stable with blanks", item("200", "2.0", "<sparkle:channel> Stable </sparkle:channel>"),
         true},
        {"pre-release label", item("200", "2.0 Beta 3"), false},
        {"release candidate label", item("200", "2.0-rc1"), false},
        {"needs a newer system",
         item("200", "2.0", "<sparkle:minimumSystemVersion>15.0</sparkle:minimumSystemVersion>"),
         false},
        {"system too new",
         item("200", "2.0", "<sparkle:maximumSystemVersion>13.9</sparkle:maximumSystemVersion>"),
         false},
        {"system within maximum",
         item("200", "2.0", "<sparkle:maximumSystemVersion>14.6</sparkle:maximumSystemVersion>"),
         true},
        {"updates only some versions",
         item("200", "2.0", "<sparkle:minimumUpdateVersion>150</sparkle:minimumUpdateVersion>"),
         false},
        {"windows enclosure", item("200", "2.0", "", R"(sparkle:os="windows")"), false},
        {"macOS enclosure", item("200", "2.0", "", R"(sparkle:os="MacOS")"), true},
        {"Intel hardware on Apple silicon",
         item("200", "2.0", "<sparkle:hardwareRequirements>x86_64</sparkle:hardwareRequirements>"),
         false},
        {"Apple silicon hardware",
         item("200", "2.0", "<sparkle:hardwareRequirements>arm64</sparkle:hardwareRequirements>"),
         true},
        {"universal file on an unknown host",
         "<item><sparkle:version>200</sparkle:version><sparkle:shortVersionString>2.0</"
         "sparkle:shortVersionString><enclosure url=\"https://cdn.example.com/App-universal.zip\"/>"
         "</item>",
         false, VeltraneArchitecture::unknown},
        {"unspecified file on an unknown host", item("200", "2.0"), true,
         VeltraneArchitecture::unknown},
        {"Intel-only file on Apple silicon",
         "<item><sparkle:version>200</sparkle:version><sparkle:shortVersionString>2.0</"
         "sparkle:shortVersionString><enclosure url=\"https://cdn.example.com/App-x86_64.zip\"/>"
         "</item>",
         false},
    };
    for (const Case& testCase : cases) {
        const auto metadata =
            resolveFeed(appcast(baseline + testCase.candidate), testCase.architecture);
        ASSERT_TRUE(metadata.has_value()) << testCase.name;
        EXPECT_EQ(metadata->latestVersion, testCase.kept ? "2.0" : "1.0") << testCase.name;
    }
}

TEST(AppcastCatalogResolver, ReportsTheNewestItemWithItsDownloadAndNotes) {
    const auto metadata = resolveFeed(
        appcast(item("100", "1.0") +
                item("300", "3.0",
                     "<sparkle:releaseNotesLink>https://updates.example.com/3.0.html</"
                     "sparkle:releaseNotesLink><description><![CDATA[<p>Faster <b>sync</b></p>]]></"
                     "description>",
                     "sparkle:sha256=\"" + std::string(64, 'c') + "\"") +
                item("200", "2.0")));
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->latestVersion, "3.0");
    EXPECT_EQ(metadata->latestBuild, "300");
    EXPECT_EQ(absoluteText(metadata->downloadURL), "https://cdn.example.com/App-300.zip");
    EXPECT_EQ(metadata->expectedSHA256, std::string(64, 'c'));
    EXPECT_EQ(absoluteText(metadata->releaseNotesURL), "https://updates.example.com/3.0.html");
    ASSERT_TRUE(metadata->releaseNotesSummary.has_value());
    EXPECT_EQ(metadata->releaseNotesSummary->find('<'), std::string::npos);
    EXPECT_NE(metadata->releaseNotesSummary->find("sync"), std::string::npos);
    EXPECT_TRUE(metadata->updateArtifacts.empty());
    EXPECT_FALSE(metadata->versionMetadata.has_value());
    EXPECT_FALSE(metadata->homepageURL.has_value());
}

TEST(AppcastCatalogResolver, AddressRulesAndMetadataOnlySources) {
    RecordedCatalogFetch fetch;
    fetch.serve("HTTPS://updates.example.com/appcast.xml", appcast(item("100", "1.0")));
    // The scheme may be written in capitals.
    EXPECT_TRUE(resolveSparkleAppcast(feedSource("HTTPS://updates.example.com/appcast.xml"),
                                      VeltraneArchitecture::arm64, fetch.fetch())
                    .has_value());

    EXPECT_EQ(commandFailedMessage([&] {
                  (void)resolveSparkleAppcast(feedSource("http://updates.example.com/appcast.xml"),
                                              VeltraneArchitecture::arm64, fetch.fetch());
              }),
              "Sparkle appcast metadata must use HTTPS.");
    EXPECT_EQ(commandFailedMessage([&] {
                  (void)resolveSoftwareUpdatePropertyList(
                      feedSource("http://updates.example.com/appcast.xml"),
                      VeltraneArchitecture::arm64, fetch.fetch());
              }),
              "Software update property-list metadata must use HTTPS.");
    CuratedCatalogUpdateSource noAddress;
    EXPECT_EQ(resolveSparkleAppcast(noAddress, VeltraneArchitecture::arm64, fetch.fetch()),
              std::nullopt);
    EXPECT_EQ(fetch.requests().size(), 1U) << "refused addresses are never requested";

    RecordedCatalogFetch inferred;
    inferred.serve(feedAddress, appcast(item("100", "1.0", "",
                                             "sparkle:sha256=\"" + std::string(64, 'd') + "\"")));
    auto source = feedSource();
    source.isMetadataOnlyInference = true;
    const auto metadata =
        resolveSparkleAppcast(source, VeltraneArchitecture::arm64, inferred.fetch());
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->latestVersion, "1.0");
    EXPECT_FALSE(metadata->downloadURL.has_value());
    EXPECT_FALSE(metadata->expectedSHA256.has_value());
}

TEST(AppcastCatalogResolver, FetchAndParserErrorsPassAndEmptyFeedsGiveNothing) {
    RecordedCatalogFetch missing;
    EXPECT_EQ(commandFailedMessage([&] {
                  (void)resolveSparkleAppcast(feedSource(), VeltraneArchitecture::arm64,
                                              missing.fetch());
              }),
              "Catalog request returned HTTP 404.");
    EXPECT_THROW((void)resolveFeed("<rss><channel><item></channel></rss>"), XMLParserError);
    EXPECT_EQ(resolveFeed(appcast("")), std::nullopt);
    EXPECT_EQ(resolveFeed(appcast(item("200", "2.0", "<sparkle:channel>beta</sparkle:channel>"))),
              std::nullopt);
}

TEST(AppcastCatalogResolver, PropertyListResolverReadsOnlyPropertyListFeeds) {
    const std::string propertyList = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SUFeedEntries</key><array>
<dict><key>SUFeedEntryVersion</key><string>120</string>
<key>SUFeedEntryShortVersionString</key><string>1.2</string>
<key>SUFeedEntryDownloadURL</key><string>https://cdn.example.com/App-1.2.zip</string></dict>
</array></dict></plist>)";
    RecordedCatalogFetch fetch;
    fetch.serve(feedAddress, propertyList);
    fetch.serve("https://updates.example.com/other.xml", appcast(item("100", "1.0")));
    auto source = feedSource();
    source.isMetadataOnlyInference = true; // the property-list resolver reports downloads anyway

    const auto fromPropertyList =
        resolveSoftwareUpdatePropertyList(source, VeltraneArchitecture::arm64, fetch.fetch());
    ASSERT_TRUE(fromPropertyList.has_value());
    EXPECT_EQ(fromPropertyList->latestVersion, "1.2");
    EXPECT_EQ(absoluteText(fromPropertyList->downloadURL), "https://cdn.example.com/App-1.2.zip");

    // The appcast resolver accepts a property-list feed; the property-list resolver no appcast.
    source.isMetadataOnlyInference = false;
    EXPECT_EQ(resolveSparkleAppcast(source, VeltraneArchitecture::arm64, fetch.fetch())
                  .value_or(ResolvedCatalogMetadata{})
                  .latestVersion,
              "1.2");
    EXPECT_EQ(resolveSoftwareUpdatePropertyList(feedSource("https://updates.example.com/other.xml"),
                                                VeltraneArchitecture::arm64, fetch.fetch()),
              std::nullopt);
}

SparkleAppcastItem feedItem(std::string version, std::string shortVersion) {
    SparkleAppcastItem item;
    item.version = std::move(version);
    item.shortVersion = std::move(shortVersion);
    return item;
}

TEST(AppcastCatalogResolver, NewestItemChoices) {
    EXPECT_EQ(newestAppcastItem({}), std::nullopt);
    // Equal builds: the newer short version decides; identical items keep the first.
    EXPECT_EQ(newestAppcastItem({feedItem("7", "1.1"), feedItem("7", "1.2")})->shortVersion, "1.2");
    const auto first = feedItem("7", "1.1");
    auto twin = first;
    twin.sourceItemIndex = 1;
    EXPECT_EQ(newestAppcastItem({first, twin})->sourceItemIndex, 0);
    // Builds decide before labels; without a build on one side the labels do.
    EXPECT_EQ(newestAppcastItem({feedItem("10", "9.0"), feedItem("11", "1.0")})->version, "11");
    EXPECT_EQ(newestAppcastItem({feedItem("", "2.0"), feedItem("50", "1.0")})->shortVersion, "2.0");

    EXPECT_EQ(appcastItemDisplayVersion(feedItem("5", "")), "5");
    EXPECT_EQ(appcastItemDisplayVersion(feedItem("", "")), std::nullopt);

    const std::vector<SparkleAppcastItem> items = {feedItem("1", "5.2"), feedItem("2", "6.0"),
                                                   feedItem("3", "5.10")};
    EXPECT_EQ(newestAppcastItemWithVersionPrefix(items, "5.")->shortVersion, "5.10");
    EXPECT_EQ(newestAppcastItemWithVersionPrefix(items, "7."), std::nullopt);
    EXPECT_EQ(newestAppcastItemWithVersionPrefix(items, std::nullopt)->shortVersion, "5.2");
    EXPECT_EQ(newestAppcastItemWithVersionPrefix({}, std::nullopt), std::nullopt);
}

TEST(AppcastCatalogResolver, HardwareRequirementWords) {
    struct Case {
        std::optional<std::string> requirements;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {std::nullopt, "arm64", true},  {"  ", "x86_64", true},      {"--", "arm64", true},
        {"ARM64", "arm64", true},       {"aarch64", "arm64", true},  {"x86_64", "arm64", false},
        {"amd64, x64", "x86_64", true}, {"arm64", "unknown", false}, {"unknown", "unknown", true},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(sparkleHardwareRequirementsAllow(testCase.requirements, testCase.host),
                  testCase.allowed)
            << testCase.requirements.value_or("<none>") << " on " << testCase.host;
    }
}

} // namespace
} // namespace veltrane
