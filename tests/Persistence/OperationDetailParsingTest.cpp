#include "Veltrane/Persistence/OperationDetailParsing.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(OperationDetailParsing, VersionTransitions) {
    struct Case {
        std::optional<std::string> detail;
        std::optional<VersionTransition> expected;
    };
    using T = VersionTransition;
    const std::vector<Case> cases = {
        {"Updated Firefox from 120.0 to 121.0.", T{"120.0", "121.0"}},
        {"Updated from 0.9 to 1.0\nUpdated from 1.0 to Unknown", T{"0.9", "1.0"}},
        {"Updated from 1.0 to 2.0, then from 2.0 to 3.0", T{"2.0", "3.0"}},
        {"Updated from 1.0 to 2.0 to 3.0", T{"1.0", "2.0 to 3.0"}},
        {"Updated from 1.0 to 2.0 (downloaded from the vendor)", std::nullopt},
        {"UPDATED FROM 1.0 TO 2.0", T{"1.0", "2.0"}},
        {"from 1.0 to 2.0", std::nullopt},
        {"Moved from Downloads to Applications", T{"Downloads", "Applications"}},
        {"Version: 1.2 -> 1.3 (arm64)", T{"1.2", "1.3"}},
        {"Firefox:120.0 -> 121.0, signed", T{"120.0", "121.0"}},
        {"stable -> beta", std::nullopt},
        {"1.2 -> Unknown", std::nullopt},
        {"1.2->1.3", std::nullopt},
        {"(1.2 -> 1.3)", T{"(1.2", "1.3"}},
        {"Updated from 1.0 to 2.0\nx 5 -> 6", T{"1.0", "2.0"}},
        {"Updated from 1.0 to 2.0\r\n\u2028", T{"1.0", "2.0"}},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \n \n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseVersionTransition(c.detail), c.expected) << c.detail.value_or("<absent>");
    }
}

TEST(OperationDetailParsing, DestinationVersionAndCompletionKind) {
    EXPECT_EQ(parseDestinationVersion("Updated to 2.0; restarted to apply"), "apply");
    EXPECT_EQ(parseDestinationVersion("Updated to 2.0."), "2.0");
    EXPECT_EQ(parseDestinationVersion("Updated to 2.0\nUpdated to unknown"), "2.0");
    EXPECT_EQ(parseDestinationVersion(std::nullopt), std::nullopt);

    using Kind = ApplicationUpdateStatisticsCompletionKind;
    EXPECT_EQ(inferredCompletionKind("  opened package in installer \n"), Kind::installerHandoff);
    EXPECT_EQ(inferredCompletionKind("Firefox is already at 121.0"), Kind::noVerifiedChange);
    EXPECT_EQ(inferredCompletionKind("Firefox IS ALREADY AT 121.0"), Kind::noVerifiedChange);
    EXPECT_EQ(inferredCompletionKind("Firefox is already up to date"), std::nullopt);
    EXPECT_EQ(inferredCompletionKind(std::nullopt), std::nullopt);

    EXPECT_EQ(normalizedVersionText(" 1.2.;, "), "1.2");
    EXPECT_EQ(normalizedVersionText("UNKNOWN"), std::nullopt);
    EXPECT_EQ(normalizedVersionText(" ..."), std::nullopt);
}

TEST(OperationDetailParsing, HomebrewUpgradeWithoutVerifiedChange) {
    const ApplicationOperationRecordSnapshot record{
        .id = "1",
        .applicationID = "homebrew-formula:wget",
        .bundleIdentifier = "org.homebrew.formula.wget",
        .applicationName = "wget",
        .operation = "Install",
        .status = "Succeeded",
        .detail = " Updated Homebrew formula: wget from 1.21 to 1.24 ",
        .artifactPath = std::nullopt,
        .createdAt = {},
    };
    ApplicationUpdateStatisticsRecordSnapshot statistics{
        .id = "1",
        .applicationID = "homebrew-formula:wget",
        .operation = "Install",
        .status = "Succeeded",
        .completionKind = "noVerifiedChange",
        .updateChannel = "Homebrew Formula",
    };
    EXPECT_EQ(homebrewNoVerifiedChangeTransition(&record, statistics),
              (VersionTransition{"1.21", "1.24"}));
    EXPECT_EQ(homebrewNoVerifiedChangeTransition(nullptr, statistics), std::nullopt);

    auto otherApplication = record;
    otherApplication.applicationID = "homebrew-formula:curl";
    EXPECT_EQ(homebrewNoVerifiedChangeTransition(&otherApplication, statistics), std::nullopt);
    auto plainDetail = record;
    plainDetail.detail = "Updated from 1.21 to 1.24";
    EXPECT_EQ(homebrewNoVerifiedChangeTransition(&plainDetail, statistics), std::nullopt);
    statistics.completionKind = "verifiedInstall";
    EXPECT_EQ(homebrewNoVerifiedChangeTransition(&record, statistics), std::nullopt);
}

} // namespace
} // namespace veltrane
