#include "Veltrane/Services/BundlePaths.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

TEST(BundlePaths, NormalizedApplicationBundleURLResolvesApplicationFolders) {
    const testing::Sandbox sandbox;
    const fs::path root = fs::canonical(sandbox.path());
    sandbox.makeDirectory("Applications/Real.app/Contents");
    fs::create_directory_symlink(root / "Applications", root / "Linked");
    fs::create_directory_symlink(root / "Applications/Real.app", root / "Applications/Alias.app");
    const std::string real = (root / "Applications/Real.app").string();

    // Blanks, "." components and a trailing "/" go; links are resolved.
    EXPECT_EQ(
        normalizedApplicationBundleURL("  " + (root / "Applications/./Real.app/").string() + "\n"),
        real);
    EXPECT_EQ(normalizedApplicationBundleURL((root / "Linked/Real.app").string()), real);
    EXPECT_EQ(normalizedApplicationBundleURL((root / "Applications/Alias.app").string()), real);
    EXPECT_EQ(normalizedApplicationBundleURL((root / "Linked/Other/../Real.app").string()), real);
    // The extension is read in any letter case; a missing application is standardized, as far as
    // its folders exist resolved.
    EXPECT_EQ(normalizedApplicationBundleURL((root / "Linked/Gone.APP").string()),
              (root / "Applications/Gone.APP").string());
}

TEST(BundlePaths, NormalizedApplicationBundleURLKeepsOtherPathsAsTyped) {
    const testing::Sandbox sandbox;
    const fs::path root = fs::canonical(sandbox.path());
    sandbox.writeFile("bin/tool", "#!/bin/sh\n");
    fs::create_directory_symlink(root / "bin", root / "linked-bin");
    const std::string tool = (root / "linked-bin/./tool").string();
    EXPECT_EQ(normalizedApplicationBundleURL(" " + tool + " "), tool);
    EXPECT_EQ(normalizedApplicationBundleURL("/Applications/.app"), "/Applications/.app");
    EXPECT_EQ(normalizedApplicationBundleURL("/Applications/App.application"),
              "/Applications/App.application");
    EXPECT_EQ(normalizedApplicationBundleURL(" \t"), "");
}

TEST(BundlePaths, BundleInstallationKeyStandardizesWithoutResolvingLinks) {
    const testing::Sandbox sandbox;
    const fs::path root = fs::canonical(sandbox.path());
    sandbox.makeDirectory("Applications/App.app");
    fs::create_directory_symlink(root / "Applications", root / "Linked");
    const std::string expected =
        std::string("com.example.app") + '\0' + (root / "Applications/App.app").string();
    const std::string key =
        bundleInstallationKey("com.example.app", (root / "Applications/./x/../App.app").string());
    EXPECT_EQ(key, expected);
    EXPECT_EQ(key.size(), expected.size());
    EXPECT_NE(bundleInstallationKey("com.example.app", (root / "Linked/App.app").string()),
              expected);
    EXPECT_NE(bundleInstallationKey("com.example.other", (root / "Applications/App.app").string()),
              expected);
}

} // namespace
} // namespace veltrane
