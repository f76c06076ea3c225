#include <gtest/gtest.h>

#include "Veltrane/Catalog/BuildinCatalogResolver.h"
#include "Veltrane/Catalog/PCloudCatalogResolver.h"
#include "Veltrane/Model/UpdateArtifact.h"

#include "tests/Catalog/ScriptedCatalogFetch.h"

namespace veltrane {
namespace {

CuratedCatalogUpdateSource pageSource(CuratedCatalogUpdateSource::SourceType type,
                                      std::optional<std::string> url = std::nullopt) {
    CuratedCatalogUpdateSource source;
    source.type = type;
    if (url) {
        source.url = URL::fromString(*url);
    }
    return source;
}

const std::string buildinPage =
    R"(<a href="https://cdn.buildin.ai/website-oversea/download/Buildin-1.4.2.dmg">Intel</a>)"
    R"(<a href='https://cdn.buildin.ai/website-oversea/download/Buildin-1.4.2-arm64.dmg'>M</a>)";

TEST(BuildinCatalogResolver, ChoosesTheImageOfTheHostArchitecture) {
    struct Case {
        VeltraneArchitecture host;
        const char* url;
        UpdateArtifactArchitecture artifactArchitecture;
    };
    const Case cases[] = {
        {VeltraneArchitecture::arm64,
         "https://cdn.buildin.ai/website-oversea/download/Buildin-1.4.2-arm64.dmg",
         UpdateArtifactArchitecture::arm64},
        {VeltraneArchitecture::x86_64,
         "https://cdn.buildin.ai/website-oversea/download/Buildin-1.4.2.dmg",
         UpdateArtifactArchitecture::x86_64},
    };
    for (const auto& c : cases) {
        testing::ScriptedCatalogFetch pages;
        pages.serve("https://buildin.ai/download", buildinPage);
        const auto metadata = resolveBuildinDownloadPage(
            pageSource(CuratedCatalogUpdateSource::SourceType::buildinDownloadPage), c.host,
            pages.fetch(), {});
        ASSERT_TRUE(metadata) << c.url;
        EXPECT_EQ(metadata->latestVersion, "1.4.2");
        EXPECT_EQ(metadata->latestBuild, "1.4.2");
        EXPECT_EQ(metadata->downloadURL, URL::fromString(c.url));
        EXPECT_EQ(metadata->homepageURL, URL::fromString("https://buildin.ai/download"));
        EXPECT_EQ(metadata->releaseNotesSummary, std::string(buildinApprovalNotice));
        EXPECT_EQ(metadata->releaseNotesURL, std::nullopt);
        ASSERT_EQ(metadata->updateArtifacts.size(), 1U);
        const UpdateArtifact& artifact = metadata->updateArtifacts.front();
        EXPECT_EQ(artifact.architecture, c.artifactArchitecture);
        EXPECT_EQ(artifact.downloadURL, URL::fromString(c.url));
        EXPECT_EQ(artifact.version, "1.4.2");
        EXPECT_TRUE(artifact.requiresAssistedInstall);
        EXPECT_EQ(artifact.notarizationStatus, ArtifactNotarizationStatus::failed);
        EXPECT_EQ(artifact.disposition, UpdateArtifactDisposition::automatic);
        EXPECT_EQ(artifact.evidence, (std::set<UpdateArtifactEvidence>{
                                         UpdateArtifactEvidence::reviewedCatalog,
                                         UpdateArtifactEvidence::notarizationAssessment}));
        EXPECT_EQ(artifact.expectedSHA256, std::nullopt);
    }
}

TEST(BuildinCatalogResolver, LinksMustBeOnTheDownloadHost) {
    const auto link = buildinPackageLink(
        R"(<a href="https://cdn.example.com/website-oversea/download/Buildin-2.0-arm64.dmg">)"
        R"(<A HREF="HTTPS://CDN.BUILDIN.AI/WEBSITE-OVERSEA/DOWNLOAD/BUILDIN-1.9.1-ARM64.DMG">)",
        VeltraneArchitecture::arm64);
    ASSERT_TRUE(link) << "links are matched in any letter case";
    EXPECT_EQ(link->first, "1.9.1");
    EXPECT_EQ(link->second.host(), "CDN.BUILDIN.AI");
    EXPECT_EQ(buildinPackageLink(buildinPage, VeltraneArchitecture::unknown), std::nullopt);
}

TEST(BuildinCatalogResolver, PagesOffTheSiteOrAnUnknownHostAreNotRequested) {
    testing::ScriptedCatalogFetch pages;
    pages.serve("https://www.buildin.ai/get", buildinPage);
    EXPECT_TRUE(resolveBuildinDownloadPage(
        pageSource(CuratedCatalogUpdateSource::SourceType::buildinDownloadPage,
                   "https://www.buildin.ai/get"),
        VeltraneArchitecture::x86_64, pages.fetch(), {}));

    for (const char* url : {"https://downloads.buildin.ai/download", "http://buildin.ai/download",
                            "https://buildin.ai.example.com/download"}) {
        EXPECT_EQ(resolveBuildinDownloadPage(
                      pageSource(CuratedCatalogUpdateSource::SourceType::buildinDownloadPage, url),
                      VeltraneArchitecture::arm64, pages.fetch(), {}),
                  std::nullopt)
            << url;
    }
    EXPECT_EQ(resolveBuildinDownloadPage(
                  pageSource(CuratedCatalogUpdateSource::SourceType::buildinDownloadPage,
                             "https://www.buildin.ai/get"),
                  VeltraneArchitecture::unknown, pages.fetch(), {}),
              std::nullopt);
    EXPECT_EQ(pages.requested().size(), 1U) << "only the first, accepted page was fetched";

    EXPECT_EQ(testing::commandFailureMessage([&] {
                  return resolveBuildinDownloadPage(
                      pageSource(CuratedCatalogUpdateSource::SourceType::buildinDownloadPage),
                      VeltraneArchitecture::arm64, pages.fetch(), {});
              }),
              "Catalog request returned HTTP 404.");
}

const std::string releaseNotesURL = "https://www.pcloud.com/release-notes/mac-os.html";

std::string releaseNote(const std::string& version, const std::string& description,
                        const std::string& code) {
    return R"(<div class="release-note-item"><span class="release-note-version">)" + version +
           R"(</span><div class="release-note-description">)" + description +
           R"(</div><a href="https://u.pcloud.link/publink/show?code=)" + code + R"(">Get</a>)";
}

std::string sharePage(const std::string& fileName) {
    return R"(<script>var publinkData = {"name": "x", "downloadlink": "https:\/\/p-def8.pcloud.com\/cBZ\/)" +
           fileName + R"("};</script>)";
}

TEST(PCloudCatalogResolver, FirstReleaseNoteWithItsSharedPackage) {
    testing::ScriptedCatalogFetch pages;
    pages.serve(releaseNotesURL,
                releaseNote("3.15.4", "<p>Faster <b>sync</b>\n  and   fixes</p>", "XZabc_1") +
                    releaseNote("3.15.3", "Older", "XZold"));
    pages.serve("https://u.pcloud.link/publink/show?code=XZabc_1",
                sharePage("pCloud%20Drive%203.15.4%20UNIVERSAL.pkg"));

    const auto metadata = resolvePCloudReleaseNotes(
        pageSource(CuratedCatalogUpdateSource::SourceType::pCloudReleaseNotes), pages.fetch(), {});
    ASSERT_TRUE(metadata);
    const auto packageURL =
        URL::fromString("https://p-def8.pcloud.com/cBZ/pCloud%20Drive%203.15.4%20UNIVERSAL.pkg");
    EXPECT_EQ(metadata->latestVersion, "3.15.4");
    EXPECT_EQ(metadata->latestBuild, std::nullopt);
    EXPECT_EQ(metadata->downloadURL, packageURL);
    EXPECT_EQ(metadata->releaseNotesURL, URL::fromString(releaseNotesURL));
    EXPECT_EQ(metadata->homepageURL, URL::fromString(releaseNotesURL));
    EXPECT_EQ(metadata->releaseNotesSummary, "Faster sync and fixes");
    ASSERT_EQ(metadata->updateArtifacts.size(), 1U);
    const UpdateArtifact& artifact = metadata->updateArtifacts.front();
    EXPECT_EQ(artifact.architecture, UpdateArtifactArchitecture::universal);
    EXPECT_EQ(artifact.downloadURL, packageURL);
    EXPECT_EQ(artifact.version, "3.15.4");
    EXPECT_FALSE(artifact.requiresAssistedInstall);
    EXPECT_EQ(artifact.notarizationStatus, std::nullopt);
    EXPECT_EQ(artifact.evidence,
              std::set<UpdateArtifactEvidence>{UpdateArtifactEvidence::reviewedCatalog});
}

TEST(PCloudCatalogResolver, UnusableSharePageOnlyDropsTheDownload) {
    const std::string notes = releaseNote("3.15.4", "Fixes", "XZabc");
    const std::string shareURL = "https://u.pcloud.link/publink/show?code=XZabc";
    struct Case {
        const char* name;
        std::optional<std::string> share;
    };
    const Case cases[] = {
        {"share page missing", std::nullopt},
        {"package of another version", sharePage("pCloud%20Drive%203.15.3%20UNIVERSAL.pkg")},
        {"not UTF-8", std::string("\xff\xfe")},
        {"no download link", std::string("<html></html>")},
    };
    for (const auto& c : cases) {
        testing::ScriptedCatalogFetch pages;
        pages.serve(releaseNotesURL, notes);
        if (c.share) {
            pages.serve(shareURL, *c.share);
        }
        const auto metadata = resolvePCloudReleaseNotes(
            pageSource(CuratedCatalogUpdateSource::SourceType::pCloudReleaseNotes), pages.fetch(),
            {});
        ASSERT_TRUE(metadata) << c.name;
        EXPECT_EQ(metadata->latestVersion, "3.15.4") << c.name;
        EXPECT_EQ(metadata->releaseNotesSummary, "Fixes") << c.name;
        EXPECT_EQ(metadata->downloadURL, std::nullopt) << c.name;
        EXPECT_TRUE(metadata->updateArtifacts.empty()) << c.name;
        EXPECT_EQ(metadata->homepageURL, URL::fromString(releaseNotesURL)) << c.name;
    }
}

TEST(PCloudCatalogResolver, PageAndShareLinkChecks) {
    EXPECT_EQ(
        pCloudLatestReleaseNote(releaseNote("3.15", "x", "a")
                                    .replace(releaseNote("3.15", "x", "a").find("u.pcloud.link"),
                                             13, "u.example.link")),
        std::nullopt);
    EXPECT_EQ(pCloudLatestReleaseNote("<p>nothing</p>"), std::nullopt);

    testing::ScriptedCatalogFetch pages;
    for (const char* url : {"https://pcloud.com.example.net/release-notes/mac-os.html",
                            "http://www.pcloud.com/release-notes/mac-os.html",
                            "https://blog.pcloud.com/release-notes"}) {
        EXPECT_EQ(resolvePCloudReleaseNotes(
                      pageSource(CuratedCatalogUpdateSource::SourceType::pCloudReleaseNotes, url),
                      pages.fetch(), {}),
                  std::nullopt)
            << url;
    }
    EXPECT_TRUE(pages.requested().empty());
}

TEST(PCloudCatalogResolver, DrivePackageAddressRule) {
    struct Case {
        const char* url;
        const char* version;
        bool accepted;
    };
    const Case cases[] = {
        {"https://pcloud.com/pCloud%20Drive%203.15.4%20UNIVERSAL.pkg", "3.15.4", true},
        {"https://p-lux1.pcloud.com/x/pcloud%20drive%203.15.4%20universal.PKG", "3.15.4", true},
        {"https://p-lux1.pcloud.com/x/pCloud%20Drive%203x15x4%20UNIVERSAL.pkg", "3.15.4", false},
        {"https://evilpcloud.com/pCloud%20Drive%203.15.4%20UNIVERSAL.pkg", "3.15.4", false},
        {"http://pcloud.com/pCloud%20Drive%203.15.4%20UNIVERSAL.pkg", "3.15.4", false},
        {"https://pcloud.com/pCloud%20Drive%203.15.4%20UNIVERSAL.dmg", "3.15.4", false},
        {"https://pcloud.com/pCloud%20Drive%203%20UNIVERSAL.pkg", "3", false},
        {"https://pcloud.com/pCloud%20Drive%201.2.3.4.5%20UNIVERSAL.pkg", "1.2.3.4.5", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPCloudDrivePackageURL(*URL::fromString(c.url), c.version), c.accepted) << c.url;
    }
}

} // namespace
} // namespace veltrane
