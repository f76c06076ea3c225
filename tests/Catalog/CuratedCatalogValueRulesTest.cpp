#include "Veltrane/Catalog/CuratedCatalogValueRules.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

const std::string digits(64, 'a');

TEST(CuratedCatalogValueRules, NormalizedDigest) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {" SHA256:" + std::string(64, 'A') + "\n", digits},
        {"sha256:sha256:" + digits, digits},
        {digits, digits},
        {std::string(63, 'a'), std::nullopt},
        {"md5:" + digits, std::nullopt},
        {std::string(32, 'a') + " " + std::string(32, 'a'), std::nullopt},
        {std::string(63, 'a') + "g", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CuratedCatalog::normalizedDigest(c.text), c.expected)
            << c.text.value_or("<none>");
    }
}

TEST(CuratedCatalogValueRules, RepositorySlug) {
    CuratedCatalogUpdateSource source;
    source.owner = "  acme ";
    source.repo = "MixedCase";
    EXPECT_EQ(CuratedCatalog::repositorySlug(source), "acme/MixedCase");
    source.repo = " ";
    EXPECT_EQ(CuratedCatalog::repositorySlug(source), std::nullopt);
    EXPECT_EQ(CuratedCatalog::repositorySlug(std::nullopt), std::nullopt);
}

TEST(CuratedCatalogValueRules, FileBotPackageAddress) {
    const std::optional<std::string> host = "get.filebot.example";
    const auto accepts = [&](const char* text, VeltraneArchitecture architecture,
                             const std::optional<std::string>& configured) {
        return isFileBotPackageURL(*URL::fromString(text), "5.1.7", architecture, configured);
    };
    using enum VeltraneArchitecture;
    EXPECT_TRUE(accepts("https://get.filebot.example/filebot/FileBot_5.1.7/FileBot_5.1.7_arm64.pkg",
                        arm64, host));
    EXPECT_TRUE(accepts("https://GET.FILEBOT.EXAMPLE/filebot/FileBot_5.1.7/FileBot_5.1.7_x64.pkg",
                        x86_64, host));
    EXPECT_TRUE(accepts("https://get.filebot.example/filebot/FileBot_5.1.7/FileBot_5.1.7_x64.pkg",
                        unknown, host));
    EXPECT_FALSE(accepts(
        "https://get.filebot.example/filebot/FileBot_5.1.7/FileBot_5.1.7_arm64.pkg", x86_64, host));
    EXPECT_FALSE(
        accepts("https://get.filebot.example/filebot/FileBot_5.1.7/FileBot_5.1.7_arm64.pkg?x=1",
                arm64, host));
    EXPECT_FALSE(accepts(
        "https://get.filebot.example/filebot/filebot_5.1.7/FileBot_5.1.7_arm64.pkg", arm64, host));
    EXPECT_FALSE(accepts("http://get.filebot.example/filebot/FileBot_5.1.7/FileBot_5.1.7_arm64.pkg",
                         arm64, host));
    EXPECT_FALSE(
        accepts("https://get.filebot.example/filebot/FileBot_5.1.7/FileBot_5.1.7_arm64.pkg", arm64,
                std::nullopt));
}

TEST(CuratedCatalogValueRules, BundleIdentifierOfBundle) {
    const testing::Sandbox sandbox;
    testing::writeInfoPlist(
        sandbox, "Tool.app/Contents/Info.plist",
        {{"CFBundleIdentifier", PropertyListValue(std::string("com.example.tool"))}});
    testing::writeInfoPlist(sandbox, "Bare.app/Contents/Info.plist",
                            {{"CFBundleName", PropertyListValue(std::string("Bare"))}});
    (void)sandbox.makeDirectory("Empty.app");
    EXPECT_EQ(bundleIdentifierOfBundle(testing::folderURL(sandbox / "Tool.app")),
              "com.example.tool");
    EXPECT_EQ(bundleIdentifierOfBundle(testing::folderURL(sandbox / "Bare.app")), std::nullopt);
    EXPECT_EQ(bundleIdentifierOfBundle(testing::folderURL(sandbox / "Empty.app")), std::nullopt);
    EXPECT_EQ(bundleIdentifierOfBundle(testing::folderURL(sandbox / "Missing.app")), std::nullopt);
}

} // namespace
} // namespace veltrane
