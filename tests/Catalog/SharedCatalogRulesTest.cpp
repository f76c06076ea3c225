#include "Veltrane/Catalog/SharedCatalogRules.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(SharedCatalogRules, NormalizedTeamIdentifier) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {" abcde12345\n", "ABCDE12345"},
        {"ABCDE12345", "ABCDE12345"},
        {"\xC2\xA0"
         "aBcDe12345\t",
         "ABCDE12345"},
        {"ABCDE1234", std::nullopt},
        {"ABCDE123456", std::nullopt},
        {"ABCD-12345", std::nullopt},
        {"ABCD 12345", std::nullopt},
        {"\xC3\x84"
         "BCDE12345",
         std::nullopt}, // Ä: ten characters, not ASCII
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedTeamIdentifier(c.text), c.expected) << c.text.value_or("<none>");
    }
}

TEST(SharedCatalogRules, CompareVersionComponents) {
    struct Case {
        std::vector<long long> lhs;
        std::vector<long long> rhs;
        int expected;
    };
    const Case cases[] = {
        {{1, 2}, {1, 2, 0, 0}, 0}, {{1, 2}, {1, 2, 1}, -1}, {{2}, {1, 9, 9}, 1}, {{}, {0}, 0},
        {{1, 2, -1}, {1, 2}, -1},  {{1, 10}, {1, 9}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersionComponents(c.lhs, c.rhs), c.expected);
        EXPECT_EQ(compareVersionComponents(c.rhs, c.lhs), -c.expected);
    }
}

TEST(SharedCatalogRules, HomebrewBottleTag) {
    using enum VeltraneArchitecture;
    EXPECT_EQ(homebrewBottleTag(arm64, 15, 0), "arm64_sequoia");
    EXPECT_EQ(homebrewBottleTag(x86_64, 14, 3), "sonoma");
    EXPECT_EQ(homebrewBottleTag(arm64, 27, 0), "arm64_golden_gate");
    EXPECT_EQ(homebrewBottleTag(x86_64, 10, 15), "catalina");
    EXPECT_EQ(homebrewBottleTag(x86_64, 10, 14), std::nullopt);
    EXPECT_EQ(homebrewBottleTag(unknown, 15, 0), std::nullopt);
    EXPECT_EQ(homebrewBottleTag(x86_64, 16, 0), std::nullopt);
}

TEST(SharedCatalogRules, NormalizedNameKey) {
    EXPECT_EQ(normalizedNameKey("Android Studio"), "androidstudio");
    EXPECT_EQ(normalizedNameKey(" android-studio\n"), "androidstudio");
    EXPECT_EQ(normalizedNameKey("Caf\u00E9 2"), "caf\u00E92");
    EXPECT_EQ(normalizedNameKey(" - -  "), std::nullopt);
}

TEST(SharedCatalogRules, HomebrewArtifactApplicationURLs) {
    const std::filesystem::path home = "/home/someone";
    const auto paths = [&](std::vector<std::string> names, std::optional<std::string> target) {
        std::vector<std::string> result;
        for (const URL& url : homebrewArtifactApplicationURLs(names, target, home)) {
            result.push_back(url.absoluteString());
        }
        return result;
    };
    EXPECT_EQ(paths({"Foo.app"}, "Bar.app"),
              (std::vector<std::string>{"file:///Applications/Bar.app/",
                                        "file:///Applications/Foo.app/"}));
    EXPECT_EQ(paths({"Foo.app"}, "~/Apps"),
              (std::vector<std::string>{"file:///home/someone/Apps/Foo.app/"}));
    EXPECT_EQ(paths({"Foo.app", "README"}, std::nullopt),
              (std::vector<std::string>{"file:///Applications/Foo.app/"}));
    EXPECT_EQ(
        paths({"/Opt/Tool.app", "~/Tools/X.app"}, std::nullopt),
        (std::vector<std::string>{"file:///Opt/Tool.app/", "file:///home/someone/Tools/X.app/"}));
}

TEST(SharedCatalogRules, GroupingAndMatching) {
    EXPECT_EQ(lowercasedMatches({"Alpha.Beta", "Gamma"}, {"alpha.beta"}),
              (std::vector<std::string>{"Alpha.Beta"}));
    EXPECT_TRUE(lowercasedMatches({"Alpha.Beta"}, {"alphabeta"}).empty());

    struct Identity {
        std::string bundleIdentifier;
        int order;
    };
    const auto groups = groupedByLowercasedBundleIdentifier(
        std::vector<Identity>{{"Com.A", 1}, {"com.b", 2}, {"com.a", 3}});
    ASSERT_EQ(groups.size(), 2U);
    ASSERT_EQ(groups.at("com.a").size(), 2U);
    EXPECT_EQ(groups.at("com.a")[0].order, 1);
    EXPECT_EQ(groups.at("com.a")[1].order, 3);

    EXPECT_EQ(groupedByValue({"a", "b", "a"}).at("a").size(), 2U);
    const auto byPath =
        groupedByPath({*URL::fromString("file:///x/A.app"), *URL::fromString("file:///x/A.app/")});
    EXPECT_EQ(byPath.at("/x/A.app").size(), 2U);
}

} // namespace
} // namespace veltrane
