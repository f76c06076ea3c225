#include "Veltrane/Homebrew/HomebrewCatalogCask.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using Kind = JSONDecodingError::Kind;

HomebrewCatalogCask cask(const std::string& text, std::optional<std::string> tag = std::nullopt) {
    return decodeHomebrewCatalogCask(text, tag);
}

JSONDecodingError catalogError(const std::string& text) {
    try {
        (void)decodeHomebrewCatalog(text, std::nullopt);
    } catch (const JSONDecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded: " << text;
    return JSONDecodingError(Kind::dataCorrupted, "", "");
}

const std::string fullCask = R"({
  "token": "firefox", "full_token": "homebrew/cask/firefox", "tap": "homebrew/cask",
  "name": ["Mozilla Firefox", "Firefox"], "homepage": "https://www.mozilla.org/firefox/",
  "url": "https://download.example.org/Firefox%20128.0.dmg", "sha256": " ABC ",
  "version": "128.0", "installed": null, "bundle_version": "12824.7.1",
  "bundle_short_version": "128.0", "outdated": false, "pinned": true, "auto_updates": true,
  "deprecated": false, "disabled": false, "desc": "ignored",
  "artifacts": [
    {"app": ["Firefox.app", {"target": "Other.app"}], "target": "Firefox.app"},
    {"uninstall": [{"quit": "org.mozilla.firefox", "signal": ["TERM", "org.mozilla.plugin"],
                    "delete": "/Library/A", "trash": ["~/Library/B", 3]}]},
    {"zap": [{"trash": "~/Library/Caches/Firefox", "quit": "org.mozilla.zap"}]},
    {"pkg": ["x.pkg"]}
  ],
  "depends_on": {"macos": {">=": ["12"]}, "arch": [{"type": "arm", "bits": 64}], "cask": ["x"]}
})";

TEST(HomebrewCatalogCask, DecodesEveryFieldOfACask) {
    const HomebrewCatalogCask decoded = cask(fullCask);
    EXPECT_EQ(decoded.token, "firefox");
    EXPECT_EQ(decoded.fullToken, "homebrew/cask/firefox");
    EXPECT_EQ(decoded.tap, "homebrew/cask");
    EXPECT_EQ(decoded.names, (std::vector<std::string>{"Mozilla Firefox", "Firefox"}));
    EXPECT_EQ(decoded.sha256, " ABC "); // kept as written
    EXPECT_EQ(decoded.installedVersion, std::nullopt);
    EXPECT_EQ(decoded.bundleVersion, "12824.7.1");
    EXPECT_TRUE(decoded.pinned);
    EXPECT_TRUE(decoded.autoUpdates);
    ASSERT_EQ(decoded.artifacts.size(), 4u);
    EXPECT_EQ(decoded.artifacts[0].appNames, std::vector<std::string>{"Firefox.app"});
    EXPECT_EQ(decoded.artifacts[0].target, "Firefox.app");
    const HomebrewCatalogActionRecord uninstall = decoded.artifacts[1].uninstallRecords.at(0);
    EXPECT_EQ(uninstall.deletePaths, (std::vector<std::string>{"/Library/A", "~/Library/B"}));
    EXPECT_EQ(uninstall.processIdentifiers,
              (std::vector<std::string>{"org.mozilla.firefox", "org.mozilla.plugin"}));
    EXPECT_EQ(decoded.artifacts[3], HomebrewCatalogArtifact{});
    ASSERT_TRUE(decoded.dependencies.macOSRequirements);
    EXPECT_EQ(decoded.dependencies.macOSRequirements->constraints,
              (std::vector<HomebrewCatalogMacOSConstraint>{{">=", {"12"}}}));
    EXPECT_EQ(decoded.dependencies.architectureRequirements,
              (std::vector<HomebrewCatalogArchitectureRequirement>{{"arm", 64}}));
    EXPECT_EQ(decoded.quitProcessIdentifiers(),
              (std::set<std::string>{"org.mozilla.firefox", "org.mozilla.plugin"}));
}

TEST(HomebrewCatalogCask, UnreadableFieldsBecomeAbsentOnTheirOwn) {
    const HomebrewCatalogCask decoded =
        cask(R"({"name":["A",1],"outdated":"yes","url":5,"artifacts":[{"app":"A.app"},7],)"
             R"("depends_on":null,"variations":"x"})");
    EXPECT_EQ(decoded.token, "");
    EXPECT_TRUE(decoded.names.empty());
    EXPECT_FALSE(decoded.outdated);
    EXPECT_EQ(decoded.url, std::nullopt);
    EXPECT_TRUE(decoded.artifacts.empty());
    EXPECT_EQ(decoded.dependencies, HomebrewCatalogDependencies{});
    EXPECT_EQ(cask("{}"), HomebrewCatalogCask{});

    // One action element that is not an object empties that list only.
    const HomebrewCatalogCask actions =
        cask(R"({"artifacts":[{"uninstall":[{"quit":"com.example.a"},"x"],)"
             R"("zap":[{"quit":["com.example.b"]}]}]})");
    EXPECT_TRUE(actions.artifacts.at(0).uninstallRecords.empty());
    EXPECT_EQ(actions.quitProcessIdentifiers(), std::set<std::string>{"com.example.b"});
}

TEST(HomebrewCatalogCask, FiltersProcessIdentifiers) {
    const HomebrewCatalogCask decoded =
        cask(R"({"artifacts":[{"uninstall":[)"
             R"({"quit":["com.example.App","com.apple.Safari","Foo","com..foo","com.foo bar",)"
             R"(".com.foo","com.foo.","com.ex_ample-1.x"]},)"
             R"({"signal":["term","KILL","com.example.agent",["USR1","com.example.nested"]]}]}]})");
    const auto& records = decoded.artifacts.at(0).uninstallRecords;
    EXPECT_EQ(records.at(0).processIdentifiers,
              (std::vector<std::string>{"com.example.App", "com.ex_ample-1.x"}));
    EXPECT_EQ(records.at(1).processIdentifiers, std::vector<std::string>{"com.example.agent"});
    EXPECT_EQ(decoded.quitProcessIdentifiers(),
              (std::set<std::string>{"com.example.app", "com.ex_ample-1.x", "com.example.agent"}));
}

TEST(HomebrewCatalogCask, AppliesTheVariationForTheTag) {
    const std::string text = R"({"token":"app","url":"https://example.com/base.dmg",
        "sha256":"base","version":"1.0","depends_on":{"macos":{">=":"12"}},
        "variations":{
          "arm64_sonoma":{"url":null,"depends_on":{"arch":[{"type":"arm"}]},"unknown":1},
          "sequoia":{"sha256":"other"}}})";
    const HomebrewCatalogCask base = cask(text);
    EXPECT_EQ(base.url, "https://example.com/base.dmg");

    const HomebrewCatalogCask sonoma = cask(text, "arm64_sonoma");
    EXPECT_EQ(sonoma.url, std::nullopt); // overridden with null
    EXPECT_EQ(sonoma.sha256, "base");
    EXPECT_EQ(sonoma.dependencies.macOSRequirements, std::nullopt);
    EXPECT_EQ(sonoma.dependencies.architectureRequirements.size(), 1u);

    const HomebrewCatalogCask sequoia = cask(text, "sequoia");
    EXPECT_EQ(sequoia.sha256, "other");
    auto expected = base;
    expected.sha256 = "other";
    EXPECT_EQ(sequoia, expected);
    EXPECT_EQ(cask(text, "ventura"), base);

    // One unreadable variation drops the whole map, never the cask.
    const std::string broken = R"({"token":"app","url":"https://example.com/base.dmg",
        "variations":{"sonoma":{"url":"https://example.com/v.dmg"},
                      "ventura":{"depends_on":{"arch":[{"bits":64}]}}}})";
    EXPECT_EQ(cask(broken, "sonoma").url, "https://example.com/base.dmg");
    const std::string notAnObject =
        R"({"url":"https://a/b.dmg","variations":{"sonoma":{"url":"https://a/c.dmg"},"x":3}})";
    EXPECT_EQ(cask(notAnObject, "sonoma").url, "https://a/b.dmg");
}

TEST(HomebrewCatalogCask, CatalogFormsAndFailures) {
    const std::string casks = R"([{"token":"a"},{"token":"b"},{"token":"a"}])";
    const HomebrewCatalog bare = decodeHomebrewCatalog(casks, std::nullopt);
    EXPECT_EQ(bare.casks.size(), 3u);
    EXPECT_EQ(decodeHomebrewCatalog(R"({"casks":)" + casks + "}", std::nullopt), bare);

    struct Case {
        const char* text;
        Kind kind;
        const char* path;
    };
    const Case cases[] = {
        {R"({"casks":[{"token":"a"},{"depends_on":{"arch":[{"bits":64}]}}]})", Kind::keyNotFound,
         "casks[1].depends_on.arch[0].type"},
        {R"({"casks":[{"depends_on":{"arch":[{"type":"arm","bits":"64"}]}}]})", Kind::typeMismatch,
         "casks[0].depends_on.arch[0].bits"},
        {R"({"casks":[{"depends_on":{"arch":{"type":"arm"}}}]})", Kind::typeMismatch,
         "casks[0].depends_on.arch"},
        {R"({"casks":[{"depends_on":"macos"}]})", Kind::typeMismatch, "casks[0].depends_on"},
        {R"({"casks":[{"depends_on":{"macos":["12"]}}]})", Kind::typeMismatch,
         "casks[0].depends_on.macos"},
        {R"({"casks":[{"depends_on":{"macos":{">=":[12]}}}]})", Kind::typeMismatch,
         "casks[0].depends_on.macos[\">=\"][0]"},
        {R"({"casks":[{"depends_on":{"macos":{">=":[]}}}]})", Kind::dataCorrupted,
         "casks[0].depends_on.macos[\">=\"]"},
        {R"({"casks":["firefox"]})", Kind::typeMismatch, "casks[0]"},
        {R"({"items":[]})", Kind::keyNotFound, "casks"},
        // In the bare form the failing cask's own error is reported.
        {R"([{"token":"a"},{"depends_on":7}])", Kind::typeMismatch, "[1].depends_on"},
        {R"("casks")", Kind::typeMismatch, ""},
        {"[{", Kind::dataCorrupted, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const JSONDecodingError error = catalogError(c.text);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.codingPath(), c.path);
    }
    EXPECT_EQ(catalogError(R"({"casks":[{"depends_on":{"macos":{">=":[]}}}]})").detail(),
              "Homebrew macOS constraints must declare at least one version.");
}

TEST(HomebrewCatalogCask, ArchitectureRequirements) {
    using enum VeltraneArchitecture;
    struct Case {
        const char* kind;
        std::optional<std::int64_t> bits;
        VeltraneArchitecture host;
        bool expected;
    };
    const Case cases[] = {
        {"Intel ", 64, x86_64, true},          {"x86_64", std::nullopt, x86_64, true},
        {"amd64", std::nullopt, arm64, false}, {"arm", 32, arm64, false},
        {"ARM64", std::nullopt, arm64, true},  {"aarch64", 64, arm64, true},
        {"arm", std::nullopt, unknown, false}, {"ppc", std::nullopt, arm64, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((HomebrewCatalogArchitectureRequirement{c.kind, c.bits}.matches(c.host)),
                  c.expected)
            << c.kind;
    }
}

TEST(HomebrewCatalogCask, MacOSRequirements) {
    const OperatingSystemVersion system{14, 5, 0};
    struct Case {
        const char* comparison;
        std::vector<std::string> versions;
        bool expected;
    };
    const Case cases[] = {
        {"==", {"14"}, true},       {"==", {"14.5"}, true},
        {"==", {"14.4"}, false},    {"==", {"14.5.0.0"}, false},
        {">=", {"14.5.0.0"}, true}, {">", {"14.5"}, false},
        {"<", {"15"}, true},        {"<=", {"14.4.9"}, false},
        {"~>", {"14"}, false},      {">=", {":sonoma"}, false},
        {">=", {"14."}, false},     {">=", {"+14"}, true},
        {">=", {" 13 \n"}, true},   {">=", {"-1"}, true},
        {">=", {"15", "13"}, true}, {">=", {"99999999999999999999"}, false},
    };
    for (const auto& c : cases) {
        const HomebrewCatalogMacOSRequirements requirements{{{c.comparison, c.versions}}};
        EXPECT_EQ(requirements.isSatisfied(system), c.expected)
            << c.comparison << " " << c.versions.front();
    }
    EXPECT_TRUE(HomebrewCatalogMacOSRequirements{}.isSatisfied(system));
    // Every constraint must hold.
    EXPECT_FALSE(
        (HomebrewCatalogMacOSRequirements{{{">=", {"13"}}, {"<", {"14"}}}}.isSatisfied(system)));
    EXPECT_FALSE((HomebrewCatalogMacOSRequirements{{{">=", {}}}}.isSatisfied(system)));
}

TEST(HomebrewCatalogCask, SupportsHostAndDownload) {
    const HomebrewCatalogCask decoded = cask(fullCask);
    EXPECT_TRUE(decoded.supportsHost(VeltraneArchitecture::arm64, {14, 0, 0}));
    EXPECT_FALSE(decoded.supportsHost(VeltraneArchitecture::x86_64, {14, 0, 0}));
    EXPECT_FALSE(decoded.supportsHost(VeltraneArchitecture::arm64, {11, 7, 0}));
    EXPECT_TRUE(cask("{}").supportsHost(VeltraneArchitecture::unknown, {10, 0, 0}));

    const std::string digest(64, 'a');
    auto withDigest = decoded;
    withDigest.sha256 = std::string(64, 'A');
    const auto download = withDigest.download(VeltraneArchitecture::arm64);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->url.absoluteString(), "https://download.example.org/Firefox%20128.0.dmg");
    EXPECT_EQ(download->expectedSHA256, "sha256:" + digest);
    EXPECT_EQ(decoded.download(VeltraneArchitecture::arm64)->expectedSHA256, std::nullopt);

    const std::pair<const char*, bool> urls[] = {
        {"http://example.com/App.dmg", false},
        {"not a url", false},
        {"https://example.com/App-x86_64.dmg", false},
        {"https://example.com/App%2Darm64.dmg", true},
        {"https://example.com/App-universal.zip", true},
    };
    for (const auto& [url, expected] : urls) {
        auto candidate = decoded;
        candidate.url = url;
        EXPECT_EQ(candidate.download(VeltraneArchitecture::arm64).has_value(), expected) << url;
    }
}

TEST(HomebrewCatalogCask, TokenRankAndVersionBuild) {
    const std::pair<const char*, int> ranks[] = {
        {"firefox", 0},      {"firefox@esr", 20}, {"firefox@developer-edition", 30},
        {"firefox@128", 10}, {"firefox@", 10},    {"foo@Beta", 30},
    };
    for (const auto& [token, rank] : ranks) {
        HomebrewCatalogCask candidate;
        candidate.token = token;
        EXPECT_EQ(candidate.tokenPreferenceRank(), rank) << token;
        candidate.disabled = true;
        EXPECT_EQ(candidate.tokenPreferenceRank(), rank + 1000) << token;
    }
    const std::pair<std::optional<std::string>, std::optional<std::string>> builds[] = {
        {"1.2.3,456", "456"},    {"1.2.3,", std::nullopt}, {"1.2.3, ", std::nullopt},
        {"1.2.3", std::nullopt}, {"1,2,3", "2,3"},         {std::nullopt, std::nullopt},
    };
    for (const auto& [version, build] : builds) {
        HomebrewCatalogCask candidate;
        candidate.version = version;
        EXPECT_EQ(candidate.versionBuildComponent(), build) << version.value_or("<none>");
    }
}

TEST(HomebrewCatalogCask, ArtifactLocations) {
    const std::filesystem::path home = "/home/someone";
    struct Case {
        const char* path;
        const char* url;
        bool folder;
    };
    const Case cases[] = {
        {"Foo.app", "file:///Applications/Foo.app/", true},
        {"~/Applications/Foo.app", "file:///home/someone/Applications/Foo.app/", true},
        {"~", "file:///home/someone", false},
        {"/opt/tool", "file:///opt/tool", false},
        {"Sub Folder/Tool", "file:///Applications/Sub%20Folder/Tool", false},
    };
    for (const auto& c : cases) {
        const URL url = homebrewArtifactURL(c.path, home);
        EXPECT_EQ(url.absoluteString(), c.url) << c.path;
        EXPECT_EQ(url.hasDirectoryPath(), c.folder) << c.path;
    }
}

} // namespace
} // namespace veltrane
