#include "Veltrane/Catalog/JavaRuntimeVersion.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::Sandbox;

std::string describe(const std::optional<JavaRuntimeVersion>& version) {
    if (!version) {
        return "none";
    }
    std::string text = "core";
    for (const std::uint64_t component : version->core) {
        text += " " + std::to_string(component);
    }
    text += " prerelease " + version->prerelease.value_or("none");
    text += " build " + (version->build ? std::to_string(*version->build) : "none");
    return text;
}

TEST(JavaRuntimeVersion, Parse) {
    struct Case {
        std::string text;
        std::optional<JavaRuntimeVersion> expected;
    };
    const std::string longest = "1-" + std::string(126, 'a');
    const std::vector<Case> cases = {
        {"17.0.2", JavaRuntimeVersion{{17, 0, 2}, std::nullopt, std::nullopt}},
        {"21", JavaRuntimeVersion{{21}, std::nullopt, std::nullopt}},
        {"17.0.2+8", JavaRuntimeVersion{{17, 0, 2}, std::nullopt, 8}},
        {"17.0.2+8-LTS", JavaRuntimeVersion{{17, 0, 2}, std::nullopt, 8}},
        {"17-ea", JavaRuntimeVersion{{17}, "ea", std::nullopt}},
        {"21.0.1-ea.beta+35-x.y-z", JavaRuntimeVersion{{21, 0, 1}, "ea.beta", 35}},
        // Trailing zeros go, but never the first component.
        {"11.0.0", JavaRuntimeVersion{{11}, std::nullopt, std::nullopt}},
        {"0.0", JavaRuntimeVersion{{0}, std::nullopt, std::nullopt}},
        {"0.1.0", JavaRuntimeVersion{{0, 1}, std::nullopt, std::nullopt}},
        {"007.01", JavaRuntimeVersion{{7, 1}, std::nullopt, std::nullopt}},
        {"18446744073709551615+18446744073709551615",
         JavaRuntimeVersion{{UINT64_MAX}, std::nullopt, UINT64_MAX}},
        {longest, JavaRuntimeVersion{{1}, std::string(126, 'a'), std::nullopt}},
        {longest + "a", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"17+18446744073709551616", std::nullopt},
        {"1.8.0_392", std::nullopt},
        {"", std::nullopt},
        {"17.", std::nullopt},
        {".17", std::nullopt},
        {"17..1", std::nullopt},
        {"17-", std::nullopt},
        {"17+", std::nullopt},
        {"17+ab", std::nullopt},
        {"17-ea_1", std::nullopt},
        {"17-ea-1", std::nullopt},
        {"v17", std::nullopt},
        {" 17", std::nullopt},
        {"17\n", std::nullopt},         // "$" alone would let a final line break through
        {"\u0661\u0667", std::nullopt}, // Arabic-Indic digits are no version numbers
        {"17+\u0668", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(JavaRuntimeVersion::parse(c.text)), describe(c.expected))
            << "text: " << c.text;
    }
}

TEST(JavaRuntimeVersion, CompareOrdersBothWays) {
    struct Case {
        std::string lower;
        std::string higher; // equal to `lower` when `same`
        bool same;
    };
    const std::vector<Case> cases = {
        {"17", "17.0", true},
        {"17", "17.0.1", false},
        {"11.0.3", "11.0.20", false}, // by value, not by text
        {"18446744073709551614", "18446744073709551615", false},
        {"17-ea", "17", false},
        {"17.0.1-ea", "17.0.1", false},
        {"17-1", "17-ea", false}, // numeric pre-releases come first
        {"17-2", "17-10", false},
        {"17-0", "17-00", true},
        {"17-01", "17-1", true},
        {"17-01+3", "17-1+4", false}, // equal pre-releases leave it to the builds
        {"17-99999999999999999999", "17-100000000000000000000", false},
        {"17-EA", "17-ea", false}, // by character code, no case folding
        {"17-ea.1", "17-ea.10", false},
        {"17-a10", "17-b", false},
        {"17-ea", "17.0.1-ea", false},
        {"17+5", "17+7", false},
        {"17-ea+3", "17-ea+5", false},
        {"17", "17+7", true},
        {"17-ea", "17-ea+7", true},
    };
    for (const Case& c : cases) {
        const auto lower = JavaRuntimeVersion::parse(c.lower);
        const auto higher = JavaRuntimeVersion::parse(c.higher);
        ASSERT_TRUE(lower && higher) << c.lower << " / " << c.higher;
        const auto forward =
            c.same ? ComparisonResult::orderedSame : ComparisonResult::orderedAscending;
        const auto backward =
            c.same ? ComparisonResult::orderedSame : ComparisonResult::orderedDescending;
        EXPECT_EQ(lower->compare(*higher), forward) << c.lower << " vs " << c.higher;
        EXPECT_EQ(higher->compare(*lower), backward) << c.higher << " vs " << c.lower;
    }
}

TEST(JavaRuntimeVersion, NormalizeJavaVersionString) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"17.0.2", "17.0.2"},
        {"17.0.2+8-LTS", "17.0.2+8-LTS"},
        {"1.8.0_392", "8.0.392"},
        {"1.8.0_392-b08", "8.0.392+08"},
        {"1.8.0", std::nullopt}, // a Java 8 text without its update is refused
        {"1.8.0_392-b", std::nullopt},
        {"1.8.0_392-b08\n", std::nullopt},
        {"1.7.0_80", std::nullopt},
        {"17.0.2 LTS", std::nullopt},
        {"1.8.0_\u0663\u0669\u0662", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeJavaVersionString(c.text), c.expected) << "text: " << c.text;
    }
}

// A JDK bundle folder in a sandbox, on a path without symbolic links.
class JavaReleaseFile : public ::testing::Test {
protected:
    Sandbox sandbox;
    std::filesystem::path root = std::filesystem::weakly_canonical(sandbox.path());

    URL bundle(const std::string& name) const {
        return URL::fileURL(root / name, /*isDirectory=*/true);
    }
    std::filesystem::path releasePath(const std::string& name) const {
        return root / name / "Contents" / "Home" / "release";
    }
    URL bundleWithRelease(const std::string& name, const std::string& contents) const {
        std::filesystem::create_directories(releasePath(name).parent_path());
        writeFileAtomically(releasePath(name), contents);
        return bundle(name);
    }
};

TEST_F(JavaReleaseFile, RefinesOnlyWithOneQuotedAgreeingLine) {
    struct Case {
        std::string release;
        std::string given;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"IMPLEMENTOR=\"Maker\"\nJAVA_RUNTIME_VERSION=\"17.0.2+8\"\nJAVA_VERSION=\"17.0.2\"\n",
         "17.0.2", "17.0.2+8"},
        // The runtime line disagrees on the core: the plain version line refines instead.
        {"JAVA_RUNTIME_VERSION=\"17.0.3+7\"\nJAVA_VERSION=\"17.0.2+8\"\n", "17.0.2", "17.0.2+8"},
        // The old Java 8 form is normalized before it is compared and returned.
        {"JAVA_RUNTIME_VERSION=\"1.8.0_392-b08\"\n", "8.0.392", "8.0.392+08"},
        // Builds are not compared; trailing zero components are.
        {"JAVA_RUNTIME_VERSION=\"17.0.0+35\"\n", "17+12", "17.0.0+35"},
        {"JAVA_RUNTIME_VERSION=\"21-ea+35\"\n", "21-ea", "21-ea+35"},
        {"JAVA_RUNTIME_VERSION=\"21+35\"\n", "21-ea", "21-ea"},
        {"JAVA_RUNTIME_VERSION=\"21-ea+35\"\n", "21", "21"},
        // Two lines for one key make it ambiguous.
        {"JAVA_RUNTIME_VERSION=\"17.0.2+8\"\nJAVA_RUNTIME_VERSION=\"17.0.2+9\"\n", "17.0.2",
         "17.0.2"},
        {"JAVA_RUNTIME_VERSION=\"17.0.2+8\"\nJAVA_RUNTIME_VERSION=\"17.0.2+9\"\n"
         "JAVA_VERSION=\"17.0.2+1\"\n",
         "17.0.2", "17.0.2+1"},
        {"JAVA_RUNTIME_VERSION=17.0.2+8\n", "17.0.2", "17.0.2"},
        {"JAVA_RUNTIME_VERSION=\"17.0.2+8\n", "17.0.2", "17.0.2"},
        {"JAVA_RUNTIME_VERSION=\"\n", "17.0.2", "17.0.2"},
        {"JAVA_RUNTIME_VERSION=\"17.0.2 LTS\"\n", "17.0.2", "17.0.2"},
        {" JAVA_RUNTIME_VERSION=\"17.0.2+8\"\n", "17.0.2", "17.0.2"},
        {"JAVA_RUNTIME_VERSION_TAG=\"17.0.2+8\"\n", "17.0.2", "17.0.2"},
        // White space around the quoted value and Windows line ends are trimmed; empty lines and
        // a missing final line break change nothing.
        {"\n\nJAVA_RUNTIME_VERSION=  \"17.0.2+8\" \r\n\n", "17.0.2", "17.0.2+8"},
        {"JAVA_VERSION=\"17.0.2+8\"", "17.0.2", "17.0.2+8"},
        // A given text that does not parse is never touched.
        {"JAVA_RUNTIME_VERSION=\"1.8.0_392-b08\"\n", "1.8.0_392", "1.8.0_392"},
        {"", "17.0.2", "17.0.2"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const URL url = bundleWithRelease("case" + std::to_string(index++) + ".jdk", c.release);
        EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion(c.given, url), c.expected)
            << "release file: " << c.release;
    }
}

TEST_F(JavaReleaseFile, UnreadableFilesLeaveTheVersionUnchanged) {
    const std::string line = "JAVA_RUNTIME_VERSION=\"17.0.2+8\"\n";
    auto padded = [&](std::size_t size) { return line + std::string(size - line.size(), '#'); };

    const URL atLimit =
        bundleWithRelease("limit.jdk", padded(JavaRuntimeVersion::maximumReleaseFileSize));
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", atLimit), "17.0.2+8");

    const URL oversized =
        bundleWithRelease("large.jdk", padded(JavaRuntimeVersion::maximumReleaseFileSize + 1));
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", oversized), "17.0.2");

    const URL notUTF8 = bundleWithRelease("binary.jdk", line + "\xff\xfe\n");
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", notUTF8), "17.0.2");

    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", bundle("missing.jdk")), "17.0.2");

    // A folder where the file should be.
    std::filesystem::create_directories(releasePath("folder.jdk"));
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", bundle("folder.jdk")), "17.0.2");

    const URL remote = *URL::fromString("https://example.com/real.jdk/");
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", remote), "17.0.2");
}

TEST_F(JavaReleaseFile, NeverReadsThroughASymbolicLink) {
    const std::string contents = "JAVA_RUNTIME_VERSION=\"17.0.2+8\"\n";
    const URL real = bundleWithRelease("real.jdk", contents);
    ASSERT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", real), "17.0.2+8");

    // The release file itself is a link.
    std::filesystem::create_directories(releasePath("linkedfile.jdk").parent_path());
    std::filesystem::create_symlink(releasePath("real.jdk"), releasePath("linkedfile.jdk"));
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", bundle("linkedfile.jdk")), "17.0.2");

    // The bundle folder is a link.
    std::filesystem::create_directory_symlink(root / "real.jdk", root / "linkedbundle.jdk");
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", bundle("linkedbundle.jdk")),
              "17.0.2");

    // A folder inside the bundle is a link.
    std::filesystem::create_directories(root / "linkedhome.jdk" / "Contents");
    std::filesystem::create_directory_symlink(root / "real.jdk" / "Contents" / "Home",
                                              root / "linkedhome.jdk" / "Contents" / "Home");
    EXPECT_EQ(JavaRuntimeVersion::releaseFileVersion("17.0.2", bundle("linkedhome.jdk")), "17.0.2");
}

} // namespace
} // namespace veltrane
