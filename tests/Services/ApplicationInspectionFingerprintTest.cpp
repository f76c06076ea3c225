#include "Veltrane/Services/ApplicationInspectionFingerprint.h"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Veltrane/Support/Digests.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using Fingerprint = ApplicationInspectionFingerprint;

class ApplicationInspectionFingerprintTest : public ::testing::Test {
protected:
    ApplicationInspectionFingerprintTest() {
        testing::writeInfoPlist(sandbox, "Example.app/Contents/Info.plist",
                                {{"CFBundleExecutable", "Example"}});
        sandbox.writeFile("Example.app/Contents/MacOS/Example", "binary");
        sandbox.writeFile("Example.app/Contents/_CodeSignature/CodeResources", "seal");
        sandbox.writeFile("Example.app/Contents/Resources/Icon.icns", "icon");
        root = fs::canonical(sandbox.path());
        bundle = testing::folderURL(root / "Example.app");
    }

    [[nodiscard]] Fingerprint capture(bool all = false, bool links = false) const {
        return Fingerprint::capture(bundle, all, links);
    }
    [[nodiscard]] std::string path(const char* relative) const {
        return (root / "Example.app" / relative).string();
    }
    // A different modification time, so a change shows whatever the clock's resolution.
    void touch(const char* relative) const {
        const struct timespec times[2] = {{1, 0}, {1000000000, 123}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    testing::Sandbox sandbox;
    fs::path root;
    URL bundle = testing::folderURL("/");
};

TEST_F(ApplicationInspectionFingerprintTest, KeyFilesAreCapturedWithAndWithoutFollowingLinks) {
    const Fingerprint first = capture();
    EXPECT_TRUE(first.isComplete());
    for (const char* relative : {"Contents/Info.plist", "Contents/_CodeSignature/CodeResources",
                                 "Contents/MacOS/Example"}) {
        EXPECT_TRUE(first.entries.contains(path(relative))) << relative;
        EXPECT_TRUE(first.entries.contains(path(relative) + ":link")) << relative;
    }
    EXPECT_TRUE(first.entries.contains((root / "Example.app").string()));
    EXPECT_FALSE(first.entries.contains(path("Contents/Resources/Icon.icns")));
    EXPECT_TRUE(Fingerprint::matches(first, capture()));

    struct stat status {};
    ASSERT_EQ(::stat(path("Contents/MacOS/Example").c_str(), &status), 0);
    const auto& values = first.entries.at(path("Contents/MacOS/Example"));
    EXPECT_EQ(values[1], static_cast<std::int64_t>(status.st_ino));
    EXPECT_EQ(values[2], 6);
    EXPECT_EQ(values[7], static_cast<std::int64_t>(status.st_mode));
}

TEST_F(ApplicationInspectionFingerprintTest, ChangesToKeyFilesShow) {
    for (const char* relative : {"Contents/Info.plist", "Contents/MacOS/Example",
                                 "Contents/_CodeSignature/CodeResources"}) {
        const Fingerprint before = capture();
        touch(relative);
        EXPECT_NE(before, capture()) << relative;
    }
    Fingerprint before = capture();
    fs::permissions(path("Contents/MacOS/Example"), fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_NE(before, capture());

    // Replacing a file by an identical copy gives it a new inode.
    before = capture();
    fs::copy_file(path("Contents/MacOS/Example"), path("Contents/MacOS/Copy"));
    fs::rename(path("Contents/MacOS/Copy"), path("Contents/MacOS/Example"));
    EXPECT_NE(before, capture());

    // Other files count only in the deep mode.
    before = capture();
    Fingerprint deepBefore = capture(true);
    touch("Contents/Resources/Icon.icns");
    EXPECT_EQ(before, capture());
    EXPECT_NE(deepBefore, capture(true));
    deepBefore = capture(true);
    sandbox.writeFile("Example.app/Contents/Resources/.hidden", "");
    EXPECT_NE(deepBefore, capture(true));
}

TEST_F(ApplicationInspectionFingerprintTest, AMissingSealIsAbsentNotIncomplete) {
    fs::remove_all(path("Contents/_CodeSignature"));
    const Fingerprint unsigned_ = capture();
    EXPECT_TRUE(unsigned_.isComplete());
    EXPECT_FALSE(unsigned_.entries.contains(path("Contents/_CodeSignature/CodeResources")));
    sandbox.writeFile("Example.app/Contents/_CodeSignature/CodeResources", "seal");
    EXPECT_NE(unsigned_, capture());
}

TEST_F(ApplicationInspectionFingerprintTest, IncompleteCapturesNeverMatchAnother) {
    // The seal's folder is a file, so examining the seal fails with something other than ENOENT.
    fs::remove_all(path("Contents/_CodeSignature"));
    sandbox.writeFile("Example.app/Contents/_CodeSignature", "not a folder");
    const Fingerprint first = capture();
    EXPECT_FALSE(first.isComplete());
    EXPECT_NE(first, capture());
    EXPECT_TRUE(Fingerprint::matches(first, first));
}

TEST_F(ApplicationInspectionFingerprintTest, LinksLeavingTheBundleAreCheckedOnRequest) {
    sandbox.writeFile("elsewhere/Example", "binary");
    fs::remove(path("Contents/MacOS/Example"));
    fs::create_symlink(root / "elsewhere/Example", path("Contents/MacOS/Example"));
    const Fingerprint unchecked = capture(false, false);
    EXPECT_TRUE(unchecked.isComplete());
    struct stat target {};
    ASSERT_EQ(::stat((root / "elsewhere/Example").c_str(), &target), 0);
    EXPECT_EQ(unchecked.entries.at(path("Contents/MacOS/Example"))[1],
              static_cast<std::int64_t>(target.st_ino));
    EXPECT_FALSE(capture(false, true).isComplete());

    // A link to a file inside is fine; the bundle reached through a link is not.
    fs::remove(path("Contents/MacOS/Example"));
    sandbox.writeFile("Example.app/Contents/MacOS/Real", "binary");
    fs::create_symlink("Real", path("Contents/MacOS/Example"));
    EXPECT_TRUE(capture(true, true).isComplete());
    fs::create_directory_symlink(root / "Example.app", root / "Alias.app");
    EXPECT_FALSE(
        Fingerprint::capture(testing::folderURL(root / "Alias.app"), false, true).isComplete());
    EXPECT_TRUE(
        Fingerprint::capture(testing::folderURL(root / "Alias.app"), false, false).isComplete());
}

TEST_F(ApplicationInspectionFingerprintTest, ABrokenLinkKeepsOnlyItsOwnEntry) {
    fs::create_symlink(root / "gone", path("Contents/Resources/Broken"));
    const Fingerprint deep = capture(true, false);
    EXPECT_TRUE(deep.isComplete());
    EXPECT_TRUE(deep.entries.contains(path("Contents/Resources/Broken") + ":link"));
    EXPECT_FALSE(deep.entries.contains(path("Contents/Resources/Broken")));
}

TEST_F(ApplicationInspectionFingerprintTest, TheRealExecutableBehindAReviewedScriptCounts) {
    const std::string script = "#!/bin/sh\nexec ./sniffnet\n";
    testing::writeInfoPlist(
        sandbox, "Monitor.app/Contents/Info.plist",
        {{"CFBundleIdentifier", "org.example.monitor"}, {"CFBundleExecutable", "wrapper.sh"}});
    sandbox.writeFile("Monitor.app/Contents/MacOS/wrapper.sh", script);
    sandbox.writeFile("Monitor.app/Contents/MacOS/sniffnet", "binary");
    const ReviewedWrapperScriptPins pins{"org.example.monitor", sha256HexDigest(sha256(script))};
    const Fingerprint fingerprint =
        Fingerprint::capture(testing::folderURL(root / "Monitor.app"), false, false, pins);
    EXPECT_TRUE(
        fingerprint.entries.contains((root / "Monitor.app/Contents/MacOS/sniffnet").string()));
}

} // namespace
} // namespace veltrane
