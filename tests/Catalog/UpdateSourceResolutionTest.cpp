#include "Veltrane/Catalog/UpdateSourceResolution.h"

#include <functional>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/AppStoreLookupCatalogResolver.h"
#include "Veltrane/Catalog/AppcastCatalogResolver.h"
#include "Veltrane/Catalog/BraveCatalogResolver.h"
#include "Veltrane/Catalog/BuildinCatalogResolver.h"
#include "Veltrane/Catalog/ConsulCatalogResolver.h"
#include "Veltrane/Catalog/GitHubReleaseCatalogResolver.h"
#include "Veltrane/Catalog/HomebrewCaskCatalogResolver.h"
#include "Veltrane/Catalog/InstallomatorCatalogResolver.h"
#include "Veltrane/Catalog/LMStudioCatalogResolver.h"
#include "Veltrane/Catalog/PCloudCatalogResolver.h"
#include "Veltrane/Catalog/PackageRegistryCatalogResolvers.h"
#include "Veltrane/Support/Error.h"

#include "tests/Catalog/CatalogResolverTestSupport.h"

namespace veltrane {
namespace {

using testing::catalogURL;
using testing::RecordedCatalogFetch;
using SourceType = CuratedCatalogUpdateSource::SourceType;
using Resolver = std::function<std::optional<ResolvedCatalogMetadata>(
    const CuratedCatalogUpdateSource&, const CatalogMetadataFetch&)>;

constexpr auto arch = VeltraneArchitecture::arm64;

const std::string appcastBody =
    R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
    R"(<item><sparkle:version>100</sparkle:version><sparkle:shortVersionString>1.0</sparkle:shortVersionString>)"
    R"(<enclosure url="https://cdn.example.com/App-100.zip"/></item></channel></rss>)";

const std::string propertyListBody = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SUFeedEntries</key><array>
<dict><key>SUFeedEntryVersion</key><string>120</string>
<key>SUFeedEntryShortVersionString</key><string>1.2</string>
<key>SUFeedEntryDownloadURL</key><string>https://cdn.example.com/App-1.2.zip</string></dict>
</array></dict></plist>)";

// What one resolution did: its answer or its error, and the addresses it asked for.
std::string outcome(const std::function<std::optional<ResolvedCatalogMetadata>()>& resolve,
                    const RecordedCatalogFetch& fetch) {
    std::string text;
    try {
        const auto metadata = resolve();
        text = metadata ? "version " + metadata->latestVersion.value_or("-") : "none";
    } catch (const std::exception& error) {
        text = std::string("error ") + error.what();
    }
    for (const auto& request : fetch.requests()) {
        text += " | " + request;
    }
    return text;
}

CuratedCatalogUpdateSource source(SourceType type, const std::string& address) {
    CuratedCatalogUpdateSource result;
    result.type = type;
    result.url = catalogURL(address);
    return result;
}

// Each type reaches the resolver of its own: same answer, same error, same requests as calling
// that resolver directly. Every source's address serves a feed, so resolvers that read the
// address itself still answer differently (the property-list resolver refuses an appcast).
TEST(UpdateSourceResolution, EachTypeReachesItsResolver) {
    struct Case {
        SourceType type;
        std::function<void(CuratedCatalogUpdateSource&)> setUp;
        std::string body;
        Resolver direct;
    };
    const std::vector<Case> cases = {
        {SourceType::githubReleases,
         [](auto& s) {
             s.owner = "owner";
             s.repo = "repo";
         },
         appcastBody,
         [](const auto& s, const auto& f) { return resolveGitHubReleases(s, arch, f); }},
        {SourceType::sparkleAppcast,
         {},
         appcastBody,
         [](const auto& s, const auto& f) { return resolveSparkleAppcast(s, arch, f); }},
        {SourceType::softwareUpdatePropertyList,
         {},
         propertyListBody,
         [](const auto& s, const auto& f) {
             return resolveSoftwareUpdatePropertyList(s, arch, f);
         }},
        {SourceType::softwareUpdatePropertyList,
         {},
         appcastBody,
         [](const auto& s, const auto& f) {
             return resolveSoftwareUpdatePropertyList(s, arch, f);
         }},
        {SourceType::npmPackage, [](auto& s) { s.packageName = "left-pad"; }, appcastBody,
         [](const auto& s, const auto& f) { return resolveNpmPackage(s, f); }},
        {SourceType::pypiProject, [](auto& s) { s.projectName = "requests"; }, appcastBody,
         [](const auto& s, const auto& f) { return resolvePyPIProject(s, f); }},
        {SourceType::installomatorLabel, [](auto& s) { s.label = "someapp"; }, appcastBody,
         [](const auto& s, const auto& f) { return resolveInstallomatorLabel(s, f); }},
        {SourceType::appStoreLookup, [](auto& s) { s.appID = "123456789"; }, appcastBody,
         [](const auto& s, const auto& f) { return resolveAppStoreLookup(s, f); }},
        {SourceType::homebrewCask, [](auto& s) { s.packageName = "some-cask"; }, appcastBody,
         [](const auto& s, const auto& f) { return resolveHomebrewCask(s, arch, f); }},
        {SourceType::braveVersions, [](auto& s) { s.channel = "release"; }, appcastBody,
         [](const auto& s, const auto& f) { return resolveBraveVersions(s, arch, f, {}); }},
        {SourceType::lmStudioDownloadPage,
         {},
         appcastBody,
         [](const auto& s, const auto& f) { return resolveLMStudioDownloadPage(s, arch, f, {}); }},
        {SourceType::consulDownloadPage,
         {},
         appcastBody,
         [](const auto& s, const auto& f) { return resolveConsulDownloadPage(s, f, {}); }},
        {SourceType::buildinDownloadPage,
         {},
         appcastBody,
         [](const auto& s, const auto& f) { return resolveBuildinDownloadPage(s, arch, f, {}); }},
        {SourceType::pCloudReleaseNotes,
         {},
         appcastBody,
         [](const auto& s, const auto& f) { return resolvePCloudReleaseNotes(s, f, {}); }},
    };
    for (const auto& c : cases) {
        const std::string address = "https://feeds.example.com/" + std::string(caseName(c.type));
        auto updateSource = source(c.type, address);
        if (c.setUp) {
            c.setUp(updateSource);
        }
        RecordedCatalogFetch routed;
        routed.serve(address, c.body);
        RecordedCatalogFetch direct;
        direct.serve(address, c.body);
        const auto expected =
            outcome([&] { return c.direct(updateSource, direct.fetch()); }, direct);
        EXPECT_EQ(
            outcome([&] { return resolveCuratedUpdateSource(updateSource, arch, routed.fetch()); },
                    routed),
            expected)
            << caseName(c.type);
    }

    // The two feed resolvers answer differently for the same appcast, so the table tells them
    // apart.
    RecordedCatalogFetch fetch;
    fetch.serve("https://feeds.example.com/feed", appcastBody);
    EXPECT_EQ(outcome(
                  [&] {
                      return resolveCuratedUpdateSource(
                          source(SourceType::sparkleAppcast, "https://feeds.example.com/feed"),
                          arch, fetch.fetch());
                  },
                  fetch),
              "version 1.0 | https://feeds.example.com/feed");
}

TEST(UpdateSourceResolution, SourcesWithoutAResolverAnswerNoneWithoutFetching) {
    for (const auto type : {SourceType::vendorDownloadArtifact, SourceType::unsupported}) {
        RecordedCatalogFetch fetch;
        fetch.serve("https://feeds.example.com/feed", appcastBody);
        EXPECT_EQ(resolveCuratedUpdateSource(source(type, "https://feeds.example.com/feed"), arch,
                                             fetch.fetch()),
                  std::nullopt);
        EXPECT_TRUE(fetch.requests().empty()) << caseName(type);
    }
}

TEST(UpdateSourceResolution, ResolverErrorsPassThroughUnchanged) {
    RecordedCatalogFetch fetch; // serves nothing: every request fails with the loader's 404
    EXPECT_EQ(testing::commandFailedMessage([&] {
                  (void)resolveCuratedUpdateSource(
                      source(SourceType::sparkleAppcast, "https://feeds.example.com/missing"), arch,
                      fetch.fetch());
              }),
              "Catalog request returned HTTP 404.");
    const CatalogMetadataFetch cancelled = [](const URL&, std::stop_token) -> Data {
        throw CancellationError();
    };
    EXPECT_THROW((void)resolveCuratedUpdateSource(
                     source(SourceType::tauriUpdater, "https://feeds.example.com/latest.json"),
                     arch, cancelled),
                 CancellationError);
}

TEST(UpdateSourceResolution, TauriManifestGivesVersionAndNotesOnly) {
    const std::string address = "https://releases.example.com/latest.json";
    const std::string manifest = R"({"version":" 2.3.1 ","notes":"  <p>Fixes &amp; more</p> ",
        "platforms":{"darwin-aarch64":{"url":"https://releases.example.com/App.app.tar.gz",
        "signature":"c2lnbmF0dXJl"},"darwin-x86_64":{"url":"https://releases.example.com/App-x64.app.tar.gz",
        "signature":"c2lnbmF0dXJl"}}})";
    for (const auto architecture : {VeltraneArchitecture::arm64, VeltraneArchitecture::x86_64,
                                    VeltraneArchitecture::unknown}) {
        RecordedCatalogFetch fetch;
        fetch.serve(address, manifest);
        const auto metadata = resolveCuratedUpdateSource(source(SourceType::tauriUpdater, address),
                                                         architecture, fetch.fetch());
        ResolvedCatalogMetadata expected;
        expected.latestVersion = "2.3.1";
        expected.releaseNotesSummary = "Fixes & more";
        EXPECT_EQ(metadata, expected);
    }

    struct Case {
        const char* name;
        std::optional<std::string> address;
        std::string body;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {"no address", std::nullopt, manifest, 0},
        {"plain http", "http://releases.example.com/latest.json", manifest, 0},
        {"no version", address, R"({"notes":"only notes"})", 1},
        {"blank version", address, R"({"version":"  ","notes":"x"})", 1},
        {"not a manifest", address, "<html></html>", 1},
    };
    for (const auto& c : cases) {
        RecordedCatalogFetch fetch;
        fetch.serve(c.address.value_or(address), c.body);
        CuratedCatalogUpdateSource tauri;
        tauri.type = SourceType::tauriUpdater;
        if (c.address) {
            tauri.url = catalogURL(*c.address);
        }
        EXPECT_EQ(resolveCuratedUpdateSource(tauri, arch, fetch.fetch()), std::nullopt) << c.name;
        EXPECT_EQ(fetch.requests().size(), c.requests) << c.name;
    }
}

CuratedCatalogRecord recordWithSource(const std::string& address) {
    CuratedCatalogRecord record;
    record.name = "App";
    record.updateSource = source(SourceType::sparkleAppcast, address);
    return record;
}

TEST(UpdateSourceResolution, RecordMapResolvesOnlyWhenAskedAndNeverForHostedEntries) {
    const std::string feed = "https://feeds.example.com/appcast.xml";
    std::map<std::string, CuratedCatalogRecord> records = {
        {"com.example.feed", recordWithSource(feed)},
        {"com.example.plain", CuratedCatalogRecord{}},
    };
    records["com.example.plain"].name = "Plain";
    const auto reviews = unreviewedCuratedRecordReviews();

    struct Case {
        CatalogEntry::Provider provider;
        bool resolves;
        std::size_t requests;
    };
    for (const auto& c : {Case{CatalogEntry::Provider::curated, true, 1},
                          Case{CatalogEntry::Provider::curated, false, 0},
                          Case{CatalogEntry::Provider::hosted, true, 0},
                          Case{CatalogEntry::Provider::hosted, false, 0}}) {
        RecordedCatalogFetch fetch;
        fetch.serve(feed, appcastBody);
        FakeSystemLog log;
        const auto entries = catalogEntries(records, c.provider, c.resolves, arch, "15.2",
                                            fetch.fetch(), reviews, &log);
        ASSERT_EQ(entries.size(), 2U);
        EXPECT_EQ(fetch.requests().size(), c.requests);
        EXPECT_EQ(entries.at("com.example.feed").provider, c.provider);
        EXPECT_EQ(entries.at("com.example.feed").latestVersion,
                  c.requests == 1 ? std::optional<std::string>("1.0") : std::nullopt);
        EXPECT_TRUE(log.entries().empty());
    }
}

TEST(UpdateSourceResolution, RecordMapKeepsEntriesWhoseResolutionFails) {
    std::map<std::string, CuratedCatalogRecord> records = {
        {"com.example.broken", recordWithSource("https://feeds.example.com/missing.xml")},
        {"com.example.working", recordWithSource("https://feeds.example.com/appcast.xml")},
    };
    RecordedCatalogFetch fetch;
    fetch.serve("https://feeds.example.com/appcast.xml", appcastBody);
    FakeSystemLog log;
    const auto entries =
        catalogEntries(records, CatalogEntry::Provider::curated, true, arch, "15.2", fetch.fetch(),
                       unreviewedCuratedRecordReviews(), &log);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries.at("com.example.broken").latestVersion, std::nullopt);
    EXPECT_EQ(entries.at("com.example.working").latestVersion, "1.0");
    const auto lines = log.entries();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].level, LogLevel::error);
    EXPECT_EQ(lines[0].message, "Hosted metadata lookup failed for com.example.broken: "
                                "Catalog request returned HTTP 404.");
}

} // namespace
} // namespace veltrane
