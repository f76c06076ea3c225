#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ScanRoots.h"
#include "Veltrane/Support/PathResolution.h"
#include "Veltrane/Support/Text.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

TEST(ScanRootCoverage, ComparesPathsWithRootsByCanonicalKey) {
    struct Case {
        std::string path;
        std::vector<std::string> roots;
        bool covered;
    };
    // None of these folders exist here, so the keys are the lower-cased standardized paths.
    const Case cases[] = {
        {"/Applications/Example.app", {"/applications"}, true},
        {"/Applications/Example.app", {"/Applications/"}, true},
        {"/Applications", {"/Applications"}, true},
        {"/Applications/Tools/../Example.app", {"/Applications"}, true},
        {"/Applications Old/Example.app", {"/Applications"}, false},
        {"/ApplicationsExtra/Example.app", {"/Applications"}, false},
        {"/Volumes/Data/Example.app", {"/Applications", "/Volumes/Data"}, true},
        {"Applications/Example.app", {"/Applications"}, false},
        {"/Applications/Example.app", {}, false},
        {"/Applications/Example.app", {"/"}, true},
        {"/", {"/Applications"}, false},
        {"/", {"/"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPathCoveredByRoots(c.path, c.roots), c.covered) << c.path;
    }
}

TEST(ScanRootCoverage, SeesThroughSymbolicLinks) {
    testing::Sandbox sandbox;
    const auto real = sandbox.makeDirectory("Real Apps");
    const auto elsewhere = sandbox.makeDirectory("Elsewhere/Linked.app");
    std::filesystem::create_directory_symlink(real, sandbox / "Link");
    std::filesystem::create_directory_symlink(elsewhere, real / "Linked.app");

    // A root written through a link covers the real folder and the other way round, also for
    // paths below folders that do not exist yet.
    EXPECT_TRUE(isPathCoveredByRoots((real / "A.app").string(), {(sandbox / "Link").string()}));
    EXPECT_TRUE(isPathCoveredByRoots((sandbox / "Link/New/B.app").string(),
                                     {(sandbox / "real apps").string()}));
    // The bundle itself resolves out of the root, but its parent folder lies inside it.
    EXPECT_TRUE(isPathCoveredByRoots((real / "Linked.app").string(), {real.string()}));
    // Resolving the root does not make a sibling folder covered.
    EXPECT_FALSE(isPathCoveredByRoots((sandbox / "Elsewhere/Other.app").string(), {real.string()}));
}

TEST(ScanRootCoverage, CanonicalKeyResolvesTheReadablePartAndKeepsTheRest) {
    testing::Sandbox sandbox;
    const auto real = sandbox.makeDirectory("Real");
    std::filesystem::create_directory_symlink(real, sandbox / "Link");
    const auto key = canonicalPathKey(URL::fileURL(sandbox / "Link/Missing/./Deeper/", true));
    EXPECT_EQ(key, text::lowercased(std::filesystem::canonical(real).string() + "/Missing/Deeper"));
}

URL folderURL(const std::filesystem::path& path) {
    return URL::fileURL(path, true);
}

std::vector<std::string> pathsOf(const std::vector<URL>& urls) {
    std::vector<std::string> paths;
    for (const auto& url : urls) {
        paths.push_back(url.path());
    }
    return paths;
}

// A home folder in the sandbox and a machine with no further volumes.
ScanRootEnvironment sandboxEnvironment(const std::filesystem::path& home) {
    ScanRootEnvironment environment;
    environment.home = folderURL(home);
    environment.volumes = std::make_shared<FakeVolumeEnumerator>(std::vector<MountedVolume>{});
    return environment;
}

TEST(DefaultScanRoots, ListsTheFixedFoldersVolumesScriptsAndHermesOnceEach) {
    testing::Sandbox sandbox;
    const auto home = sandbox.makeDirectory("home");
    const auto userApplications = sandbox.makeDirectory("home/Applications");
    const auto volumeApplications = sandbox.makeDirectory("Data/Applications");
    std::filesystem::create_directory_symlink(userApplications, sandbox / "Shortcut");

    auto environment = sandboxEnvironment(home);
    std::vector<URL> askedHomes;
    environment.hermesAgentReleaseFolder = [&](const URL& given) -> std::optional<URL> {
        askedHomes.push_back(given);
        return given.appendingPathComponent(".hermes/hermes-agent/apps/desktop/release", true);
    };
    // The second volume root reaches the user's Applications folder through a link: it is
    // dropped, the first spelling is kept.
    const auto roots = defaultScanRoots(
        folderURL(home),
        std::vector<URL>{folderURL(volumeApplications), folderURL(sandbox / "Shortcut")},
        environment);

    const auto h = home.string();
    const std::vector<std::string> expected = {
        "/Applications",
        h + "/Applications",
        "/opt/Synology/C2IdentityAgent/bin",
        volumeApplications.string(),
        "/Library/Music/Scripts",
        h + "/Library/Music/Scripts",
        "/Library/Apple TV/Scripts",
        h + "/Library/Apple TV/Scripts",
        "/Library/iTunes/Scripts",
        h + "/Library/iTunes/Scripts",
        h + "/.hermes/hermes-agent/apps/desktop/release",
    };
    EXPECT_EQ(pathsOf(roots), expected);
    EXPECT_EQ(askedHomes, std::vector<URL>{folderURL(home)});
    for (const auto& root : roots) {
        EXPECT_TRUE(root.hasDirectoryPath()) << root.absoluteString();
    }

    // Without given volume roots the environment's volumes are asked; without a Hermes finder
    // nothing is added.
    environment.hermesAgentReleaseFolder = nullptr;
    environment.volumes = std::make_shared<FakeVolumeEnumerator>(std::vector<MountedVolume>{
        {folderURL(sandbox / "Data"), VolumeResourceValues{true, true, false, true}}});
    auto withoutHermes = expected;
    withoutHermes.pop_back();
    EXPECT_EQ(pathsOf(defaultScanRoots(folderURL(home), std::nullopt, environment)), withoutHermes);
    EXPECT_EQ(defaultScanRootPaths(environment), withoutHermes);
}

TEST(DefaultScanRoots, TakesApplicationsFoldersOnlyFromInternalLocalWritableVolumes) {
    testing::Sandbox sandbox;
    struct Case {
        const char* name;
        std::optional<VolumeResourceValues> values;
        bool hasApplications;
        bool contributes;
    };
    const VolumeResourceValues good{true, true, false, true};
    const Case cases[] = {
        {"good", good, true, true},
        {"readOnly", VolumeResourceValues{true, true, true, true}, true, false},
        {"readOnlyUnknown", VolumeResourceValues{true, true, std::nullopt, true}, true, false},
        {"external", VolumeResourceValues{false, true, false, true}, true, false},
        {"network", VolumeResourceValues{true, false, false, true}, true, false},
        {"hiddenView", VolumeResourceValues{true, true, false, false}, true, false},
        {"internalUnknown", VolumeResourceValues{std::nullopt, true, false, true}, true, false},
        {"unreadableValues", std::nullopt, true, false},
        {"noApplications", good, false, false},
    };
    std::vector<MountedVolume> volumes;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const auto volume = sandbox.makeDirectory(c.name);
        if (c.hasApplications) {
            sandbox.makeDirectory(std::filesystem::path(c.name) / "Applications");
        }
        volumes.push_back({folderURL(volume), c.values});
        if (c.contributes) {
            expected.push_back((volume / "Applications").string());
        }
    }
    // "Applications" as a plain file is no folder of applications.
    sandbox.writeFile("fileVolume/Applications", "not a folder");
    volumes.push_back({folderURL(sandbox / "fileVolume"), good});

    EXPECT_EQ(pathsOf(mountedVolumeApplicationRoots(FakeVolumeEnumerator(volumes))), expected);
    EXPECT_TRUE(mountedVolumeApplicationRoots(FakeVolumeEnumerator(std::nullopt)).empty());
}

TEST(ScanFolderPaths, NormalizesTypedFolders) {
    const URL home = folderURL("/Users/example");
    struct Case {
        std::string raw;
        std::string normalized;
    };
    const Case cases[] = {
        {"~/Tools", "/Users/example/Tools"},
        {"  ~/Tools/ \n", "/Users/example/Tools"},
        {"~", "/Users/example"},
        {"/Volumes/Data/Apps/../Tools/./", "/Volumes/Data/Tools"},
        {"", ""},
        {" \t\n ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedScanFolderPath(c.raw, home), c.normalized) << c.raw;
    }
    EXPECT_EQ(normalizeAdditionalScanFolderPaths(
                  {"~/Tools", "/Applications/", " ", "/Users/example/Tools/", "/Opt", "~/Other"},
                  {"/Applications", "~/Other/"}, home),
              (std::vector<std::string>{"/Users/example/Tools", "/Opt"}));
    EXPECT_EQ(fixedScanFolderPaths(folderURL("/Users/example/./")),
              (std::vector<std::string>{"/Applications", "/Users/example/Applications"}));
}

struct SnapshotCall {
    std::string bundleIdentifier;
    Date now;
};

TEST(ScanFolderPaths, AddsRemovesAndReadsBackTheStoredFolders) {
    testing::Sandbox sandbox;
    const auto home = sandbox.makeDirectory("home");
    auto defaults = UserDefaults::inMemory();
    std::vector<SnapshotCall> snapshots;
    ScanFolderSaveContext context;
    context.roots = sandboxEnvironment(home);
    context.writeSnapshot = [&](UserDefaults& written, const std::string& bundle, Date now) {
        EXPECT_EQ(&written, defaults.get());
        snapshots.push_back({bundle, now});
    };
    const Date fixedNow = Date{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    const TestClock clock(fixedNow);
    context.clock = clock;
    const auto h = home.string();

    // A default root and a repeated folder add nothing; the tilde spelling is stored once.
    auto saved = addAdditionalScanFolders(
        {folderURL("/Applications"), folderURL(home / "Tools"), folderURL(home / "Tools/./")},
        *defaults, false, context);
    EXPECT_EQ(saved, (std::vector<std::string>{h + "/Tools"}));
    saved = addAdditionalScanFolders({folderURL("/opt/apps")}, *defaults, true, context);
    EXPECT_EQ(saved, (std::vector<std::string>{h + "/Tools", "/opt/apps"}));
    EXPECT_EQ(defaults->stringArrayForKey(additionalApplicationScanFolderPathsKey), saved);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].bundleIdentifier, "com.zantiva-technologies.Veltrane");
    EXPECT_EQ(snapshots[0].now, fixedNow);

    EXPECT_EQ(pathsOf(readAdditionalScanFolderURLs(*defaults, context.roots)), saved);
    EXPECT_TRUE(readAdditionalScanFolderURLs(*defaults, context.roots)[0].hasDirectoryPath());

    // Removal compares normalized paths; a blank path removes nothing but rewrites the list.
    context.mainBundleIdentifier = "com.example.build";
    saved = removeAdditionalScanFolder(" ~/Tools/ ", *defaults, true, context);
    EXPECT_EQ(saved, (std::vector<std::string>{"/opt/apps"}));
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].bundleIdentifier, "com.example.build");

    defaults->set(additionalApplicationScanFolderPathsKey,
                  PropertyListValue::Array{"  /opt/apps/ ", "", "/opt/apps", "~/Later"});
    saved = removeAdditionalScanFolder("   ", *defaults, false, context);
    EXPECT_EQ(saved, (std::vector<std::string>{"/opt/apps", h + "/Later"}));
    EXPECT_EQ(defaults->stringArrayForKey(additionalApplicationScanFolderPathsKey), saved);
    EXPECT_EQ(snapshots.size(), 2u);
}

TEST(ScanFolderPaths, WronglyTypedPreferenceReadsAsEmpty) {
    testing::Sandbox sandbox;
    const auto environment = sandboxEnvironment(sandbox.makeDirectory("home"));
    auto defaults = UserDefaults::inMemory();
    for (const auto& value :
         {PropertyListValue("/opt/apps"), PropertyListValue(PropertyListValue::Array{"/a", 3})}) {
        defaults->set(additionalApplicationScanFolderPathsKey, value);
        EXPECT_TRUE(readAdditionalScanFolderURLs(*defaults, environment).empty());
    }
}

TEST(ScanFolderPaths, ReportsASnapshotThatCouldNotBeWritten) {
    testing::Sandbox sandbox;
    testing::LogCapture log;
    auto defaults = UserDefaults::inMemory();
    ScanFolderSaveContext context;
    context.roots = sandboxEnvironment(sandbox.makeDirectory("home"));
    context.log = &log;
    context.writeSnapshot = [](UserDefaults&, const std::string&, Date) {
        throw std::runtime_error("disk full");
    };
    EXPECT_EQ(saveAdditionalScanFolderPaths({"/opt/apps"}, *defaults, true, context),
              (std::vector<std::string>{"/opt/apps"}));
    EXPECT_EQ(defaults->stringArrayForKey(additionalApplicationScanFolderPathsKey),
              (std::vector<std::string>{"/opt/apps"}));
    EXPECT_TRUE(log.contains("scan-root", "disk full"));
}

TEST(PrivacyProtectedFolders, SeparatesRootsInsideTheUsersFolders) {
    testing::Sandbox sandbox;
    const auto documents = sandbox.makeDirectory("home/Documents");
    const auto downloads = sandbox.makeDirectory("home/Downloads");
    const auto linkedTools = sandbox.makeDirectory("home/Documents/Tools");
    std::filesystem::create_directory_symlink(linkedTools, sandbox / "ToolsLink");
    const FixedUserFolders userFolders(
        sandbox / "home", {{UserFolderKind::documents, {documents, sandbox / "iCloud Documents"}},
                           {UserFolderKind::downloads, {downloads}}});
    const auto folders = privacyProtectedUserFolderURLs(userFolders);
    EXPECT_EQ(pathsOf(folders),
              (std::vector<std::string>{downloads.string(), documents.string(),
                                        (sandbox / "iCloud Documents").string()}));

    const std::vector<URL> roots = {
        folderURL(documents),                      // the folder itself
        folderURL(documents / "Apps"),             // below it, not yet existing
        folderURL(sandbox / "home/Documents Old"), // a sibling whose name starts alike
        folderURL(sandbox / "ToolsLink"),          // a link into it
        folderURL(sandbox / "HOME/DOWNLOADS/x"),   // another case of the same spelling
        folderURL(sandbox / "home/Applications"),
    };
    EXPECT_EQ(rootsInsideFolders(roots, folders),
              (std::vector<URL>{roots[0], roots[1], roots[3], roots[4]}));
    EXPECT_EQ(rootsOutsideFolders(roots, folders), (std::vector<URL>{roots[2], roots[5]}));
    EXPECT_EQ(rootsOutsideFolders(roots, {}), roots);
}

TEST(ScanRootPathRules, RemovesURLsRepeatingAStandardizedPath) {
    const std::vector<URL> urls = {folderURL("/a/X.app"), URL::fileURL("/a/./X.app", false),
                                   folderURL("/b/X.app"), folderURL("/a/c/../X.app")};
    const auto unique = uniqueURLsByStandardizedPath(urls);
    EXPECT_EQ(unique.urls, (std::vector<URL>{urls[0], urls[2]}));
    EXPECT_EQ(unique.removedCount, 2u);
}

TEST(ScanRootPathRules, KeepsOnlyUnambiguousSizesByResolvedPath) {
    testing::Sandbox sandbox;
    const auto real = sandbox.makeDirectory("Apps/Real.app");
    std::filesystem::create_directory_symlink(real, sandbox / "Linked.app");
    auto item = [](std::filesystem::path path, std::optional<std::int64_t> size) {
        return testing::makeTestItem([&](AppInventoryItem& row) {
            row.path = path.string();
            row.fileSize = size;
        });
    };
    const auto resolved = std::filesystem::canonical(real).string();
    const auto sizes = fileSizesByResolvedBundlePath({
        item(real, 10),
        item(sandbox / "Linked.app", 12),
        item(real, 10), // conflict stays out
        item(sandbox / "Same.app", 10),
        item(sandbox / "Same.app/", 10),
        item(sandbox / "Unknown.app", std::nullopt),
    });
    EXPECT_FALSE(sizes.contains(resolved));
    EXPECT_EQ(sizes,
              (std::unordered_map<std::string, std::int64_t>{
                  {(std::filesystem::canonical(sandbox.path()) / "Same.app").string(), 10}}));
}

} // namespace
} // namespace veltrane
