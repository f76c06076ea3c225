#include "Veltrane/Packages/GoPackageVersion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

GoPackageVersion go(const std::string& text) {
    auto version = GoPackageVersion::parse(text);
    if (!version) {
        ADD_FAILURE() << "no Go version: " << text;
        return {};
    }
    return *version;
}

TEST(GoPackageVersion, Parsing) {
    struct Case {
        std::string text;
        std::vector<std::int64_t> core;
        std::vector<std::string> prerelease;
    };
    const std::vector<Case> accepted = {
        {"v1.4.2", {1, 4, 2}, {}},
        {"v2.0.0-rc.1", {2, 0, 0}, {"rc", "1"}},
        {"v3.1.0+incompatible", {3, 1, 0}, {}},
        {"v1.2.3-rc.0", {1, 2, 3}, {"rc", "0"}},
        {"v1.2.3-0a", {1, 2, 3}, {"0a"}},
        {"v0.0.0-20240101000000-abcdef123456", {0, 0, 0}, {"20240101000000-abcdef123456"}},
        {"v1.5.1-0.20240101000000-abcdef123456", {1, 5, 1}, {"0", "20240101000000-abcdef123456"}},
        {"v2.0.1-0.20240101000000-abcdef123456+incompatible",
         {2, 0, 1},
         {"0", "20240101000000-abcdef123456"}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        const auto version = GoPackageVersion::parse(c.text);
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->raw, c.text);
        EXPECT_EQ(version->value.core, c.core);
        EXPECT_EQ(version->value.prerelease, c.prerelease);
    }

    const std::vector<std::string> rejected = {"1.2.3",
                                               "v1.2",
                                               "v01.2.3",
                                               "v1.2.3+build.5",
                                               "v1.2.3-",
                                               "v1.2.3-rc..1",
                                               "v1.2.3-rc.01",
                                               "(devel)",
                                               "",
                                               "v",
                                               "V1.2.3",
                                               " v1.2.3",
                                               "v1.2.3\n",
                                               "v99999999999999999999.0.0",
                                               "v1.2.3+incompatible.1",
                                               "v1.2.3+Incompatible",
                                               "v1.2.3+incompatible+incompatible",
                                               "vv1.2.3"};
    for (const auto& text : rejected) {
        EXPECT_FALSE(GoPackageVersion::parse(text).has_value()) << text;
    }
}

TEST(GoPackageVersion, LengthLimit) {
    const std::string base = "v1.2.3-";
    const std::string atLimit =
        base + std::string(goPackageVersionMaximumLength - base.size(), 'a');
    EXPECT_TRUE(GoPackageVersion::parse(atLimit).has_value());
    EXPECT_FALSE(GoPackageVersion::parse(atLimit + "a").has_value());
}

TEST(GoPackageVersion, Order) {
    const std::vector<std::string> ascending = {
        "v0.0.0-1",
        "v0.0.0-20231201000000-abcdef123456",
        "v0.0.0-20240101000000-abcdef123456",
        "v0.0.0",
        "v1.2.3-alpha",
        "v1.2.3-alpha.1",
        "v1.2.3-alpha.beta",
        "v1.2.3-beta",
        "v1.2.3-beta.2",
        "v1.2.3-beta.11",
        "v1.2.3-rc.1",
        "v1.2.3",
        "v1.2.4-0.20240101000000-abcdef123456", // a pseudo-version after the tag v1.2.3
        "v1.2.4-rc.1",
        "v1.2.4",
        "v1.9.9",
        "v1.10.0",
        "v2.0.0+incompatible",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(ascending[i] + " vs " + ascending[j]);
            const GoPackageVersion a = go(ascending[i]);
            const GoPackageVersion b = go(ascending[j]);
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a == b, i == j);
        }
    }
}

TEST(GoPackageVersion, IncompatibleMakesNoDifference) {
    const GoPackageVersion tagged = go("v2.0.0+incompatible");
    const GoPackageVersion plain = go("v2.0.0");
    EXPECT_EQ(tagged, plain);
    EXPECT_FALSE(tagged < plain);
    EXPECT_FALSE(plain < tagged);
    EXPECT_NE(tagged.raw, plain.raw);
    EXPECT_EQ(std::hash<GoPackageVersion>{}(tagged), std::hash<GoPackageVersion>{}(plain));
    // A retraction interval [v1.0.0, v1.0.0] covers the incompatible spelling too.
    const GoPackageVersion low = go("v1.0.0");
    const GoPackageVersion candidate = go("v1.0.0+incompatible");
    EXPECT_TRUE(low <= candidate && candidate <= low);
}

} // namespace
} // namespace veltrane
