#include "Veltrane/Catalog/ConsulCatalogResolver.h"

#include <gtest/gtest.h>

#include "Veltrane/Catalog/VendorPageResolverSupport.h"
#include "Veltrane/Support/Error.h"

#include "tests/Catalog/ScriptedCatalogFetch.h"

namespace veltrane {
namespace {

const URL pageURL = *URL::fromString("https://consul.app/");

CuratedCatalogUpdateSource consulSource(std::optional<std::string> url = std::nullopt) {
    CuratedCatalogUpdateSource source;
    source.type = CuratedCatalogUpdateSource::SourceType::consulDownloadPage;
    if (url) {
        source.url = URL::fromString(*url);
    }
    return source;
}

TEST(ConsulCatalogResolver, ReadsTheEscapedScriptLinkAndTheChangelogSection) {
    testing::ScriptedCatalogFetch pages;
    pages.serve(
        "https://consul.app/",
        R"(<script>self.__next_f.push("{\"href\":\"x\",)"
        R"(\"a\":\"<a href=\"https:\/\/consul.app\/releases\/Consul-1.2.3.dmg?src=web\">\"}")</script>)");
    pages.serve("https://consul.app/changelog",
                "<article>Version<!-- -->1.2.4<ul><li>Newer</li></ul></article>"
                "<article><h2>Version<!-- -->1.2.3</h2><ul>"
                "<li>Faster   sync</li><li> </li><li>Fixed &amp;quot;export&amp;quot;</li></ul>"
                "</article><article><ul><li>Older</li></ul></article>");

    const auto metadata = resolveConsulDownloadPage(consulSource(), pages.fetch(), {});
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->latestVersion, "1.2.3");
    EXPECT_EQ(metadata->downloadURL,
              URL::fromString("https://consul.app/releases/Consul-1.2.3.dmg?src=web"));
    EXPECT_EQ(metadata->releaseNotesURL, URL::fromString("https://consul.app/changelog"));
    EXPECT_EQ(metadata->homepageURL, pageURL);
    EXPECT_EQ(metadata->releaseNotesSummary, "Faster sync\nFixed \"export\"");
    EXPECT_TRUE(metadata->updateArtifacts.empty());
}

TEST(ConsulCatalogResolver, DiskImageLinkMustStayOnThePublisherSite) {
    struct Case {
        const char* page;
        std::optional<const char*> version;
        std::optional<const char*> url;
    };
    const Case cases[] = {
        {R"(<a href="/releases/Consul-1.2.3.dmg">)", "1.2.3",
         "https://consul.app/releases/Consul-1.2.3.dmg"},
        {R"(<a href='https://mirror.example.com/releases/Consul-1.2.3.dmg'>)", std::nullopt,
         std::nullopt},
        {R"(<a href="http://consul.app/releases/Consul-1.2.3.dmg">)", std::nullopt, std::nullopt},
        {R"(<a href="https://CONSUL.app/releases/Consul-2.0.dmg?a=1&b=2">)", "2.0",
         "https://CONSUL.app/releases/Consul-2.0.dmg?a=1&b=2"},
        {R"(<a href="/releases/Consul-3.0.1.dmg"> <a href="/releases/Consul-3.0.2.dmg">)", "3.0.1",
         "https://consul.app/releases/Consul-3.0.1.dmg"},
        {R"(<a href=\"\u002Freleases\u002FConsul-4.1.dmg\">)", "4.1",
         "https://consul.app/releases/Consul-4.1.dmg"},
        {R"(<a href="/releases/Consul-1.2.3.4.5.6.dmg">)", std::nullopt, std::nullopt},
        {R"(<a href="/releases/Consul-7.dmg">)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto link = consulDiskImageLink(c.page, pageURL);
        ASSERT_EQ(link.has_value(), c.version.has_value()) << c.page;
        if (link) {
            EXPECT_EQ(link->first, *c.version) << c.page;
            EXPECT_EQ(link->second.absoluteString(), *c.url) << c.page;
        }
    }
}

TEST(ConsulCatalogResolver, ChangelogSectionRules) {
    EXPECT_EQ(consulChangelogSummary("<h2>Version 1.2.3</h2><li>A</li></article>", "1.2.3"), "A");
    EXPECT_EQ(consulChangelogSummary("<h2>version 1.2.3</h2><li>A</li></article>", "1.2.3"),
              std::nullopt)
        << "the label is case-sensitive";
    EXPECT_EQ(consulChangelogSummary("Version 1x2x3<li>A</li>", "1.2.3"), std::nullopt)
        << "the version is matched literally";
    EXPECT_EQ(consulChangelogSummary("Version 1.2.3<li></li></ARTICLE><li>B</li>", "1.2.3"),
              std::nullopt)
        << "the section ends at the article in any case";

    // Without an end tag only the first 5000 characters after the heading are read.
    const std::string filler(consulChangelogSectionLimit - 20, 'x');
    const std::string page = "Version 9.0<li>Kept</li>" + filler + "<li>Beyond the limit</li>";
    EXPECT_EQ(consulChangelogSummary(page, "9.0"), "Kept");

    // Script escapes are undone before the items are read.
    EXPECT_EQ(
        consulChangelogSummary(R"(Version 1.0\u003cli\u003eA \u0026amp; B\u003c/li\u003e)", "1.0"),
        "A & B");
}

TEST(ConsulCatalogResolver, ListItemMarkupBecomesOneLineOfPlainText) {
    EXPECT_EQ(listItemPlainText("Fixed <b>sync</b>\n   with &amp;lt;tags&amp;gt; &#39;now&apos;"),
              "Fixed sync with <tags> 'now'");
    EXPECT_EQ(listItemPlainText("<img src=x>  \n "), "");
    EXPECT_EQ(unescapingScriptText(R"(a\\u003cb\u003e\\nc\n\"d\")"), "a<b>\nc\n\"d\"");
}

TEST(ConsulCatalogResolver, InsecureOrForeignPagesFailBeforeAnyRequest) {
    for (const char* url :
         {"http://consul.app/", "https://downloads.consul.app/", "https://example.com/"}) {
        testing::ScriptedCatalogFetch pages;
        EXPECT_EQ(testing::commandFailureMessage([&] {
                      return resolveConsulDownloadPage(consulSource(url), pages.fetch(), {});
                  }),
                  "Consul download metadata must use the Consul website over HTTPS.")
            << url;
        EXPECT_TRUE(pages.requested().empty()) << url;
    }
}

TEST(ConsulCatalogResolver, ChangelogIsOptionalButThePageIsNot) {
    testing::ScriptedCatalogFetch pages;
    EXPECT_EQ(testing::commandFailureMessage(
                  [&] { return resolveConsulDownloadPage(consulSource(), pages.fetch(), {}); }),
              "Catalog request returned HTTP 404.");

    pages.serve("https://consul.app/", R"(<a href="/releases/Consul-1.2.3.dmg">)");
    const auto metadata = resolveConsulDownloadPage(consulSource(), pages.fetch(), {});
    ASSERT_TRUE(metadata) << "an unreadable changelog leaves only the summary out";
    EXPECT_EQ(metadata->latestVersion, "1.2.3");
    EXPECT_EQ(metadata->releaseNotesURL, URL::fromString("https://consul.app/changelog"));
    EXPECT_EQ(metadata->releaseNotesSummary, std::nullopt);

    pages.serve("https://consul.app/", "no download here");
    EXPECT_EQ(resolveConsulDownloadPage(consulSource(), pages.fetch(), {}), std::nullopt);
    pages.serve("https://consul.app/", "\xff\xfe");
    EXPECT_EQ(resolveConsulDownloadPage(consulSource(), pages.fetch(), {}), std::nullopt);
}

TEST(ConsulCatalogResolver, StoppingDuringTheChangelogStopsTheResolution) {
    const CatalogMetadataFetch fetch = [](const URL& url, std::stop_token) -> Data {
        if (url.path() == "/changelog") {
            throw CancellationError();
        }
        return dataFromString(R"(<a href="/releases/Consul-1.2.3.dmg">)");
    };
    EXPECT_THROW((void)resolveConsulDownloadPage(consulSource(), fetch, {}), CancellationError)
        << "a stopped task is not an unreadable changelog";
}

} // namespace
} // namespace veltrane
