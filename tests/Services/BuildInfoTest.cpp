#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/BuildInfo.h"

namespace veltrane {
namespace {

TEST(BuildInfo, ReleaseChannelWords) {
    struct Case {
        std::optional<std::string> word;
        ReleaseChannel expected;
        std::string rawText;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ReleaseChannel::development(), "development"},
        {"", ReleaseChannel::development(), "development"},
        {"Dev", ReleaseChannel::development(), "development"},
        {" Beta \n", ReleaseChannel::beta(), "beta"},
        {"RC", ReleaseChannel::releaseCandidate(), "rc"},
        {"release_candidate", ReleaseChannel::releaseCandidate(), "rc"},
        {"direct", ReleaseChannel::direct(), "direct"},
        {"App-Store", ReleaseChannel::appStore(), "app_store"},
        {" Nightly ", ReleaseChannel::unknown("nightly"), "nightly"},
    };
    for (const auto& c : cases) {
        const ReleaseChannel channel = parseReleaseChannel(c.word);
        EXPECT_EQ(channel, c.expected) << c.word.value_or("<none>");
        EXPECT_EQ(channel.rawText(), c.rawText) << c.word.value_or("<none>");
    }
    EXPECT_NE(ReleaseChannel::unknown("a"), ReleaseChannel::unknown("b"));
}

TEST(BuildInfo, ReadsTheInfoDictionary) {
    const VeltraneBuildInfo empty = VeltraneBuildInfo::current({});
    EXPECT_EQ(empty.releaseChannel, ReleaseChannel::development());
    EXPECT_EQ(empty.buildDescription, "Veltrane");
    EXPECT_EQ(empty.marketingVersion, std::nullopt);
    EXPECT_EQ(empty.versionText(), std::nullopt);

    const VeltraneBuildInfo info = VeltraneBuildInfo::current({
        {"VeltraneReleaseChannel", " Beta\n"},
        {"VeltraneBuildDescription", "   "},
        {"CFBundleShortVersionString", " 2.1 "},
        {"CFBundleVersion", 451},
    });
    EXPECT_EQ(info.releaseChannel, ReleaseChannel::beta());
    EXPECT_EQ(info.buildDescription, "Veltrane");
    EXPECT_EQ(info.marketingVersion, "2.1");
    EXPECT_EQ(info.buildNumber, std::nullopt); // a number is not a version text

    // A channel value that is not text counts as missing.
    EXPECT_EQ(VeltraneBuildInfo::current({{"VeltraneReleaseChannel", true}}).releaseChannel,
              ReleaseChannel::development());
    EXPECT_EQ(
        VeltraneBuildInfo::current({{"VeltraneBuildDescription", "Nightly 7"}}).buildDescription,
        "Nightly 7");
}

TEST(BuildInfo, VersionText) {
    struct Case {
        std::optional<std::string> marketing;
        std::optional<std::string> build;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"2.1", std::nullopt, "Version 2.1"},       {"2.1", "2.1", "Version 2.1"},
        {"2.1", "451", "Version 2.1 (451)"},        {std::nullopt, "451", "Build 451"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        VeltraneBuildInfo info;
        info.marketingVersion = c.marketing;
        info.buildNumber = c.build;
        EXPECT_EQ(info.versionText(), c.expected);
    }
}

TEST(BuildInfo, InfoStringValue) {
    const PropertyListValue text(" x \n");
    const PropertyListValue blank("\t ");
    const PropertyListValue number(3);
    EXPECT_EQ(infoStringValue(&text), "x");
    EXPECT_EQ(infoStringValue(&blank), std::nullopt);
    EXPECT_EQ(infoStringValue(&number), std::nullopt);
    EXPECT_EQ(infoStringValue(nullptr), std::nullopt);
}

} // namespace
} // namespace veltrane
