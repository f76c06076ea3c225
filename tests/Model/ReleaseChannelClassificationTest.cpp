#include "Veltrane/Model/ReleaseChannelClassification.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Channel = AppReleaseChannel;

struct ClassificationCase {
    std::optional<std::string> version;
    std::optional<std::string> label;
    std::optional<std::string> channel;
    Channel fallback;
    Channel expected;
};

std::string describe(const ClassificationCase& c) {
    const auto show = [](const std::optional<std::string>& text) {
        return text ? "'" + *text + "'" : std::string("<none>");
    };
    return "version " + show(c.version) + ", label " + show(c.label) + ", channel " +
           show(c.channel) + ", fallback " + std::string(toRawValue(c.fallback));
}

TEST(ReleaseChannelClassification, FirstMatchingRuleDecides) {
    const auto none = std::nullopt;
    const std::vector<ClassificationCase> cases = {
        // Release candidates, before every beta word.
        {"2.0.0-rc.1", none, none, Channel::stable, Channel::releaseCandidate},
        {"3 Release Candidate 2", none, none, Channel::stable, Channel::releaseCandidate},
        {"2.0 beta rc1", none, none, Channel::stable, Channel::releaseCandidate},
        {"4.0", "Release-Candidate", none, Channel::stable, Channel::releaseCandidate},
        {"1.0", "Source Code Editor", none, Channel::stable, Channel::stable},
        {"1.0", "Source Code Editor", none, Channel::unknown, Channel::unknown},
        {"1.0rc2", none, none, Channel::stable, Channel::stable}, // a digit runs into "rc"
        // The source's channel identifier, lower-cased but not trimmed.
        {"1.2.3", none, "Experimental", Channel::stable, Channel::beta},
        {"1.2.3", none, "UNSTABLE", Channel::stable, Channel::beta},
        {"1.2.3", none, " test", Channel::stable, Channel::stable},
        // The version text alone.
        {"2.1b3", none, none, Channel::stable, Channel::beta},
        {"2.1b", none, none, Channel::stable, Channel::beta},
        {"2.1B3", none, none, Channel::stable, Channel::stable},
        {"2.1B3", none, none, Channel::unknown, Channel::unknown},
        {"v5.2beta", none, none, Channel::stable, Channel::beta},
        {"5.2.1.0Beta7", none, none, Channel::stable, Channel::beta},
        {"1.0-test", none, none, Channel::stable, Channel::beta},
        {"1.0-TEST3", none, none, Channel::stable, Channel::beta},
        {"1.0-testing", none, none, Channel::stable, Channel::stable},
        {"1.0-TE\u017FT", none, none, Channel::stable, Channel::beta}, // long s folds to s
        {"1.0", "test build", none, Channel::stable, Channel::stable}, // label not read here
        // Beta and pre-release words anywhere in the combined text.
        {none, none, "beta", Channel::beta, Channel::beta},
        {"1.0", "Public Beta 3", none, Channel::stable, Channel::beta},
        {"1.0", "betamax", none, Channel::stable, Channel::stable},
        {"5.0 Nightly", none, none, Channel::stable, Channel::beta},
        {"2024.1", "Early Access", none, Channel::stable, Channel::beta},
        {"2024.1 EAP2", none, none, Channel::stable, Channel::beta},
        {"3.0-preview.4", none, none, Channel::stable, Channel::beta},
        {"3.0-SNAPSHOT", none, none, Channel::stable, Channel::beta},
        {"1.0", "Developer Tools", none, Channel::stable, Channel::stable},
        {"1.0", "Insider stable", none, Channel::stable, Channel::beta},
        // Rollouts, stable words, fallback.
        {"131.0.6778.86", "Stable channel, rolling out", none, Channel::stable,
         Channel::phasedCohort},
        {"8.1", none, "phased-2", Channel::stable, Channel::phasedCohort},
        {none, none, "release", Channel::beta, Channel::beta},
        {none, none, "stable", Channel::beta, Channel::stable},
        {"1.0 GA", none, none, Channel::unknown, Channel::unknown},
        {"1.0", "GA release", none, Channel::unknown, Channel::stable},
        {"1.0", "", "", Channel::unknown, Channel::unknown}, // blank texts leave "1.0  "
        {none, none, none, Channel::beta, Channel::beta},
        {none, none, none, Channel::unknown, Channel::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inferReleaseChannel(c.version, c.label, c.channel, c.fallback), c.expected)
            << describe(c);
    }
}

TEST(ReleaseChannelClassification, PackageTokenNamesAChannelAfterTheVersion) {
    struct Case {
        std::optional<std::string> version;
        std::optional<std::string> token;
        Channel expected;
    };
    const std::vector<Case> cases = {
        {"14.2.0", "google-chrome@beta", Channel::beta},
        {"14.2.0", "Firefox@Nightly", Channel::beta},
        {"14.2.0", "tool-preview", Channel::beta},
        {"14.2.0", "tool-previews", Channel::stable},
        {"14.2.0", "beta-tool", Channel::stable},
        {"14.2.0-alpha.1", std::nullopt, Channel::beta},
        {"14.2.0-rc.1", "tool@beta", Channel::releaseCandidate},
        {"14.2.0", std::nullopt, Channel::stable},
        {std::nullopt, std::nullopt, Channel::stable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inferPackageReleaseChannel(c.version, c.token), c.expected)
            << c.version.value_or("<none>") << " / " << c.token.value_or("<none>");
    }
}

} // namespace
} // namespace veltrane
