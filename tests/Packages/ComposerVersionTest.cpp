#include "Veltrane/Packages/ComposerVersion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(ComposerVersion, ParsesPlainReleasesIntoFourComponents) {
    struct Case {
        std::string text;
        std::optional<ComposerVersionComponents> expected;
    };
    const std::vector<Case> cases = {
        {"v2.5", ComposerVersionComponents{2, 5, 0, 0}},
        {"2", ComposerVersionComponents{2, 0, 0, 0}},
        {"1.10.0.3", ComposerVersionComponents{1, 10, 0, 3}},
        {"01.002", ComposerVersionComponents{1, 2, 0, 0}},
        {"9223372036854775807", ComposerVersionComponents{9223372036854775807, 0, 0, 0}},
        {"2.5.0.0.1", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"V1.2", std::nullopt},
        {"vv1", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3-beta1", std::nullopt},
        {"dev-main", std::nullopt},
        {" 1.2", std::nullopt},
        {"1.2\n", std::nullopt},
        {"1.\xd9\xa3", std::nullopt}, // an Arabic-Indic digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseComposerVersion(c.text), c.expected);
    }
}

TEST(ComposerVersion, LengthLimit) {
    std::string text = "1";
    while (text.size() < composerVersionMaximumLength) {
        text.insert(0, "0");
    }
    EXPECT_EQ(parseComposerVersion(text), (ComposerVersionComponents{1, 0, 0, 0}));
    EXPECT_EQ(parseComposerVersion("0" + text), std::nullopt);
}

TEST(ComposerVersion, NewerComparison) {
    struct Case {
        std::string candidate;
        std::string installed;
        bool newer;
    };
    const std::vector<Case> cases = {
        {"1.10", "1.9", true},      {"1.9", "1.10", false},     {"2", "2.0.0.0", false},
        {"2.0.0.0", "2", false},    {"1.2.0", "1.2", false}, // the same release written two ways
        {"1.2.0.1", "1.2", true},   {"v1.4", "1.3.9", true},    {"1.3", "1.3", false},
        {"dev-main", "1.0", false}, {"2.0", "dev-main", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate + " vs " + c.installed);
        EXPECT_EQ(isNewerComposerVersion(c.candidate, c.installed), c.newer);
    }
}

TEST(ComposerVersion, NewerComparisonOfComponentLists) {
    using List = std::vector<std::int64_t>;
    EXPECT_TRUE(isNewerComposerVersion(List{1, 2, 0}, List{1, 2}));
    EXPECT_FALSE(isNewerComposerVersion(List{1, 2}, List{1, 2, 0}));
    EXPECT_TRUE(isNewerComposerVersion(List{1, 3}, List{1, 2, 9}));
    EXPECT_FALSE(isNewerComposerVersion(List{}, List{}));
    EXPECT_TRUE(isNewerComposerVersion(List{0}, List{}));
}

} // namespace
} // namespace veltrane
