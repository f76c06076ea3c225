#include "Veltrane/Catalog/InstallomatorCatalogResolver.h"

#include <gtest/gtest.h>

#include "tests/Catalog/CatalogResolverTestSupport.h"

namespace veltrane {
namespace {

using testing::absoluteText;
using testing::catalogURL;
using testing::RecordedCatalogFetch;

const std::string labelBase =
    "https://raw.githubusercontent.com/Installomator/Installomator/main/fragments/labels/";
constexpr const char* feedAddress = "https://updates.example.com/appcast.xml";

CuratedCatalogUpdateSource labelSource(const std::string& label) {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::installomatorLabel;
    source.label = label;
    return source;
}

std::string feed() {
    const auto one = [](const char* build, const char* version) {
        return std::string("<item><sparkle:version>") + build +
               "</sparkle:version><sparkle:shortVersionString>" + version +
               "</sparkle:shortVersionString><sparkle:releaseNotesLink>https://"
               "updates.example.com/" +
               version +
               ".html</sparkle:releaseNotesLink><enclosure url=\"https://cdn.example.com/Tool-" +
               version + ".dmg\"/></item>";
    };
    return std::string(
               R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)") +
           one("600", "6.0") + one("520", "5.2") + one("710", "7.1") + one("530", "5.10") +
           "</channel></rss>";
}

const std::string feedLabel = R"(tool)
    name="Tool"
    type="dmg"
    xmlData=$(curl -fsL "https://updates.example.com/appcast.xml")
    otherData=$(curl -fsL "https://ignored.example.com/other.xml")
    appNewVersion=$(echo "$xmlData" | xpath '(//item/enclosure/@sparkle:shortVersionString)[1]' 2>/dev/null)
    expectedTeamID="ABCDE12345"
    ;;
)";

struct Resolution {
    std::optional<ResolvedCatalogMetadata> metadata;
    std::vector<std::string> requests;
};

Resolution resolve(const CuratedCatalogUpdateSource& source, const std::string& label,
                   const std::string& name = "tool") {
    RecordedCatalogFetch fetch;
    fetch.serve(labelBase + name + ".sh", label);
    fetch.serve(feedAddress, feed());
    auto metadata = resolveInstallomatorLabel(source, fetch.fetch());
    return {std::move(metadata), fetch.requests()};
}

TEST(InstallomatorCatalogResolver, LiteralAssignmentsNeedNoFeed) {
    const auto result =
        resolve(labelSource(" google-chrome "),
                "google-chrome)\n  appNewVersion=\"2.4.1\"\n"
                "  downloadURL='https://dl.example.com/chrome.dmg' # universal\n;;\n",
                "google-chrome");
    EXPECT_EQ(result.requests, std::vector<std::string>{labelBase + "google-chrome.sh"});
    ASSERT_TRUE(result.metadata.has_value());
    EXPECT_EQ(result.metadata->latestVersion, "2.4.1");
    EXPECT_EQ(absoluteText(result.metadata->downloadURL), "https://dl.example.com/chrome.dmg");
    EXPECT_FALSE(result.metadata->latestBuild.has_value());
    EXPECT_FALSE(result.metadata->releaseNotesURL.has_value());

    // Only a version and no feed: the version alone. Nothing at all: no result.
    EXPECT_EQ(resolve(labelSource("tool"), "appNewVersion=3.0;\n").metadata->latestVersion, "3.0");
    EXPECT_EQ(resolve(labelSource("tool"), "name=\"Tool\"\n").metadata, std::nullopt);
    EXPECT_EQ(resolve(labelSource("tool"), std::string("appNewVersion=\"1\xff\"\n")).metadata,
              std::nullopt);
}

TEST(InstallomatorCatalogResolver, LabelAddresses) {
    for (const char* bad : {"a/b", "tool name", "..//x", "   "}) {
        const auto result = resolve(labelSource(bad), "appNewVersion=1\n");
        EXPECT_EQ(result.metadata, std::nullopt) << bad;
        EXPECT_TRUE(result.requests.empty()) << bad;
    }
    auto fallback = labelSource(" ");
    fallback.packageName = "tool";
    fallback.repo = "ignored";
    EXPECT_EQ(resolve(fallback, "appNewVersion=1\n").requests.front(), labelBase + "tool.sh");
    CuratedCatalogUpdateSource repoOnly;
    repoOnly.repo = "tool";
    EXPECT_EQ(resolve(repoOnly, "appNewVersion=1\n").requests.front(), labelBase + "tool.sh");

    auto explicitAddress = labelSource("other");
    explicitAddress.url = catalogURL("https://mirror.example.com/labels/tool.sh");
    RecordedCatalogFetch fetch;
    fetch.serve("https://mirror.example.com/labels/tool.sh", "appNewVersion=4\n");
    EXPECT_EQ(resolveInstallomatorLabel(explicitAddress, fetch.fetch())->latestVersion, "4");
}

TEST(InstallomatorCatalogResolver, FeedFillsWhatTheLabelLeavesOpen) {
    const auto result = resolve(labelSource("tool"), feedLabel);
    EXPECT_EQ(result.requests, (std::vector<std::string>{labelBase + "tool.sh", feedAddress}));
    ASSERT_TRUE(result.metadata.has_value());
    // Without a prefix the feed's first item is taken.
    EXPECT_EQ(result.metadata->latestVersion, "6.0");
    EXPECT_EQ(result.metadata->latestBuild, "600");
    EXPECT_EQ(absoluteText(result.metadata->downloadURL), "https://cdn.example.com/Tool-6.0.dmg");
    EXPECT_EQ(absoluteText(result.metadata->releaseNotesURL),
              "https://updates.example.com/6.0.html");

    // A starts-with prefix keeps the highest matching item; literals still win.
    std::string prefixed = feedLabel;
    prefixed.replace(prefixed.find("(//item"), 0, "starts-with(., '5.')");
    prefixed += "downloadURL=\"https://dl.example.com/fixed.dmg\"\n";
    const auto withPrefix = resolve(labelSource("tool"), prefixed).metadata;
    ASSERT_TRUE(withPrefix.has_value());
    EXPECT_EQ(withPrefix->latestVersion, "5.10");
    EXPECT_EQ(withPrefix->latestBuild, "530");
    EXPECT_EQ(absoluteText(withPrefix->downloadURL), "https://dl.example.com/fixed.dmg");

    // No item begins with the prefix: the label's own values, without the item's fields.
    std::string unmatched = prefixed;
    unmatched.replace(unmatched.find("'5.'"), 4, "'8.'");
    const auto fallback = resolve(labelSource("tool"), unmatched).metadata;
    ASSERT_TRUE(fallback.has_value());
    EXPECT_FALSE(fallback->latestVersion.has_value());
    EXPECT_EQ(absoluteText(fallback->downloadURL), "https://dl.example.com/fixed.dmg");
    EXPECT_FALSE(fallback->latestBuild.has_value());
    EXPECT_FALSE(fallback->releaseNotesURL.has_value());

    // A prefix of 65 characters is no prefix.
    std::string longPrefix = feedLabel;
    longPrefix.replace(longPrefix.find("(//item"), 0,
                       "starts-with(., '" + std::string(65, '5') + "')");
    EXPECT_EQ(resolve(labelSource("tool"), longPrefix).metadata->latestVersion, "6.0");
}

TEST(InstallomatorCatalogResolver, FeedErrorsPassUnchanged) {
    RecordedCatalogFetch fetch;
    fetch.serve(labelBase + "tool.sh", feedLabel);
    EXPECT_EQ(testing::commandFailedMessage(
                  [&] { (void)resolveInstallomatorLabel(labelSource("tool"), fetch.fetch()); }),
              "Catalog request returned HTTP 404.");
    fetch.serve(feedAddress, "<rss><channel><item></rss>");
    EXPECT_ANY_THROW((void)resolveInstallomatorLabel(labelSource("tool"), fetch.fetch()));
    fetch.serve(feedAddress, "<rss><channel></channel></rss>");
    EXPECT_EQ(resolveInstallomatorLabel(labelSource("tool"), fetch.fetch()), std::nullopt);
}

TEST(InstallomatorCatalogResolver, LiteralValuesAndFeedLines) {
    struct Case {
        const char* rightHandSide;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"\"2.4.1\"", "2.4.1"},    {"'2.4' # comment", "2.4"}, {"2.4;", "2.4"},
        {"2.4 extra", "2.4"},      {"\"2.4", std::nullopt},    {"$(curl x)", std::nullopt},
        {"\"a$b\"", std::nullopt}, {"`date`", std::nullopt},   {"a\\b", std::nullopt},
        {"\"\"", std::nullopt},    {"  ", std::nullopt},       {";x", std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(installomatorLiteralValue(testCase.rightHandSide), testCase.value)
            << testCase.rightHandSide;
    }
    // A refused assignment does not hide a later plain one.
    EXPECT_EQ(shellAssignmentValue("appNewVersion",
                                   "appNewVersion=$(curl -s x)\n  appNewVersion=\"1.2\"\n"),
              "1.2");
    EXPECT_EQ(shellAssignmentValue("appNewVersion", "myappNewVersion=1\n"), std::nullopt);

    // A curl line counts only when its variable feeds an xpath assignment.
    EXPECT_EQ(absoluteText(installomatorCurlFeedURL(feedLabel)), feedAddress);
    EXPECT_EQ(installomatorCurlFeedURL("data=$(curl -s \"https://a.example/f.xml\")\n"
                                       "appNewVersion=$(echo \"$data\" | grep x)\n"),
              std::nullopt);
    EXPECT_EQ(absoluteText(firstQuotedWebURL("x=$(curl 'http://plain.example/f.xml')")),
              "http://plain.example/f.xml");
    EXPECT_EQ(firstQuotedWebURL("x=$(curl ftp://a.example/f)"), std::nullopt);
    EXPECT_EQ(
        installomatorVersionPrefix("  appNewVersion=$(x | xpath 'starts-with( . , \" 7. \")')"),
        "7.");
}

} // namespace
} // namespace veltrane
