#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScanRoots.h"
#include "Veltrane/Support/Text.h"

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

} // namespace
} // namespace veltrane
