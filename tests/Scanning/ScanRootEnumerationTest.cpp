#include <cerrno>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScanRootEnumeration.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

URL folderURL(const std::filesystem::path& path) {
    return URL::fileURL(path, true);
}

ApplicationScanRoot rootAt(const std::filesystem::path& path, std::string identifier = "root-1") {
    return ApplicationScanRoot{std::move(identifier), ApplicationScanRootKind::explicit_, "other",
                               folderURL(path)};
}

std::vector<std::string> relativeCandidates(const ApplicationScanRootEnumerationResult& result,
                                            const std::filesystem::path& base) {
    std::vector<std::string> paths;
    for (const auto& url : result.candidateURLs) {
        paths.push_back(std::filesystem::path(url.path()).lexically_relative(base).string());
    }
    return paths;
}

TEST(ScanRootEnumeration, FindsBundlesButNotNestedHiddenOrShortcutOnes) {
    testing::Sandbox sandbox;
    const auto root = sandbox.makeDirectory("root");
    sandbox.makeDirectory("root/Outer.app/Contents/Helpers/Inner.app");
    sandbox.makeDirectory("root/Folder/Deeper/Deep.app/Contents");
    sandbox.makeDirectory("root/Installer.pkg/Contents/Packaged.app");
    sandbox.makeDirectory("root/.hidden/Hidden.app");
    sandbox.makeDirectory("root/Chrome Apps.localized/Shortcut.app");
    sandbox.makeDirectory("root/Vivaldi Apps/Shortcut.app");
    sandbox.makeDirectory("root/vivaldi apps/Lowercase.app");
    sandbox.makeDirectory("root/Capitals.APP");
    sandbox.makeDirectory("root/.Hidden.app");
    sandbox.writeFile("root/Plain.app", "a file named like a bundle");
    const auto elsewhere = sandbox.makeDirectory("elsewhere/Linked.app");
    std::filesystem::create_directory_symlink(sandbox / "elsewhere", root / "LinkedFolder");

    const auto result = enumerateScanRoot(rootAt(root));
    EXPECT_EQ(
        relativeCandidates(result, root),
        (std::vector<std::string>{"Folder/Deeper/Deep.app", "Installer.pkg/Contents/Packaged.app",
                                  "Outer.app", "Plain.app", "vivaldi apps/Lowercase.app"}));
    EXPECT_TRUE(result.errorDescriptions.empty());
    EXPECT_EQ(result.root, rootAt(root));
    // Folders come back as directory URLs under the root as configured.
    EXPECT_EQ(result.candidateURLs.front(), folderURL(root / "Folder/Deeper/Deep.app"));

    // A root that is itself a bundle is walked, never listed.
    const auto bundleRoot = enumerateScanRoot(rootAt(root / "Outer.app"));
    EXPECT_EQ(relativeCandidates(bundleRoot, root / "Outer.app"),
              std::vector<std::string>{"Contents/Helpers/Inner.app"});
}

TEST(ScanRootEnumeration, RecordsRootsThatCannotBeWalked) {
    testing::Sandbox sandbox;
    sandbox.writeFile("file", "x");
    struct Case {
        URL url;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {folderURL(sandbox / "missing"),
         {"domain=NSPOSIXErrorDomain code=" + std::to_string(ENOENT)}},
        {folderURL(sandbox / "file"),
         {"domain=NSPOSIXErrorDomain code=" + std::to_string(ENOTDIR)}},
        // No walk can be made of a URL that names no file.
        {*URL::fromString("https://example.com/Applications/"), {}},
    };
    for (const auto& c : cases) {
        ApplicationScanRoot root{"root-1", ApplicationScanRootKind::additional, "other", c.url};
        const auto result = enumerateScanRoot(root);
        EXPECT_TRUE(result.candidateURLs.empty()) << c.url.absoluteString();
        EXPECT_EQ(result.errorDescriptions, c.errors) << c.url.absoluteString();
    }
}

TEST(ScanRootEnumeration, WalksThePlanInOrderAndStopsWhenAsked) {
    testing::Sandbox sandbox;
    const auto first = sandbox.makeDirectory("first");
    const auto second = sandbox.makeDirectory("second");
    sandbox.makeDirectory("first/A.app");
    sandbox.makeDirectory("second/B.app");
    const std::vector<ApplicationScanRoot> plan = {
        rootAt(first, "root-1"), rootAt(second, "root-2"), rootAt(sandbox / "gone", "root-4")};

    const auto results = enumerateScanRoots(plan);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].root.identifier, "root-1");
    EXPECT_EQ(results[0].candidateURLs, std::vector<URL>{folderURL(first / "A.app")});
    EXPECT_EQ(results[1].candidateURLs, std::vector<URL>{folderURL(second / "B.app")});
    EXPECT_EQ(results[2].errorDescriptions.size(), 1u);
    EXPECT_EQ(enumerateScanRootsInBackground(plan), results);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(enumerateScanRoots(plan, stopped.get_token()).empty());
    EXPECT_TRUE(enumerateScanRootsInBackground(plan, stopped.get_token()).empty());
    EXPECT_TRUE(enumerateScanRoot(plan[0], stopped.get_token()).candidateURLs.empty());
}

} // namespace
} // namespace veltrane
