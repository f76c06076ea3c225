#include "Veltrane/Model/VersionAxis.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/VersionTextPrimitives.h"

namespace veltrane {
namespace {

using Policy = AppVersionDisplayPolicy;
using Role = AppVersionDisplayPolicy::BuildVersionRole;
using Source = AppVersionDisplayPolicy::VersionSource;
using Text = std::optional<std::string>;

Policy policyWithRole(Role role) {
    return Policy{.buildVersionRole = role};
}

std::vector<std::string> runs(std::string_view text) {
    return normalizedNumberRuns(text);
}

TEST(VersionAxis, FinalizedVersionText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024.1.stable_3", "2024.1.3"},
        {"beta.stable_3", "beta.stable_3"},       // no digit before the dot
        {"2024.1.stable_3a", "2024.1.stable_3a"}, // not a number at the end
        {"1.2,3", "1.2"},                         // the comma tail goes first
        {"1.2.stable_45,9", "1.2.45"},            // then the stable suffix
        {"1.2.stable_4.5", "1.2.stable_4.5"},     // the suffix must end the text
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(finalizedVersionText(input), expected) << input;
    }
}

TEST(VersionAxis, PolicyDefaultsOnlyForSnagitWithoutAPolicy) {
    const auto snagit = versionDisplayPolicyWithDefaults(std::nullopt, "COM.techsmith.SNAGIT");
    ASSERT_TRUE(snagit);
    EXPECT_EQ(snagit->installedVersionSource, Source::marketingVersion);
    EXPECT_EQ(snagit->latestVersionSource, Source::marketingVersion);
    EXPECT_EQ(snagit->buildVersionRole, Role::vendorBuild);
    EXPECT_FALSE(snagit->suppressOlderSameFamilyLatest);
    EXPECT_FALSE(snagit->latestVersionUsesIndependentProductAxis);

    const Policy own = policyWithRole(Role::dateBuild);
    EXPECT_EQ(versionDisplayPolicyWithDefaults(own, "com.TechSmith.Snagit"), own);
    EXPECT_EQ(versionDisplayPolicyWithDefaults(std::nullopt, "com.example.app"), std::nullopt);
}

TEST(VersionAxis, SameVersionNewerBuild) {
    struct Case {
        std::string bundleIdentifier;
        std::string version;
        std::string build;
        Text offeredVersion;
        Text offeredBuild;
        std::optional<Policy> policy;
        bool expected;
    };
    const std::vector<Case> cases = {
        // Integer builds decide without the comparator; leading zeros do not matter.
        {"com.example.app", "5.1", "200", "5.1", "198", std::nullopt, false},
        {"com.example.app", "5.1", "200", "5.1", "0201", std::nullopt, true},
        {"com.example.app", "5.1", "200", "5.1", "200", std::nullopt, false},
        // Differently written versions count only under a vendor build.
        {"com.example.app", "5.1", "200", "5.1.0", "201", std::nullopt, false},
        {"com.TechSmith.Snagit", "5.1", "200", "5.1.0", "201", std::nullopt, true},
        {"com.example.app", "5.1", "200", "5.1.0", "201", policyWithRole(Role::vendorBuild), true},
        {"com.example.app", "5.1", "200", "5.2", "201", policyWithRole(Role::vendorBuild), false},
        {"com.example.app", "5.1", "200", "5.1.0", "201", policyWithRole(Role::dateBuild), false},
        // Non-integer builds: only dates or a vendor build go to the comparator.
        {"com.example.app", "5.1", "2024.01.15", "5.1", "2024.02.01", std::nullopt, true},
        {"com.example.app", "5.1", "r15", "5.1", "r16", std::nullopt, false},
        {"com.example.app", "5.1", "r15", "5.1", "r16", policyWithRole(Role::vendorBuild), true},
        // Every text must be known.
        {"com.example.app", "5.1", " ", "5.1", "201", std::nullopt, false},
        {"com.example.app", "5.1", "200", "5.1", std::nullopt, std::nullopt, false},
        {"com.example.app", " 5.1 ", "200", "5.1\n", " 201", std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameVersionNewerBuild(c.bundleIdentifier, c.version, c.build, c.offeredVersion,
                                          c.offeredBuild, c.policy),
                  c.expected)
            << c.bundleIdentifier << " " << c.version << " (" << c.build << ") vs "
            << c.offeredVersion.value_or("-") << " (" << c.offeredBuild.value_or("-") << ")";
    }
}

TEST(VersionAxis, IndependentBuildAxis) {
    struct Case {
        Text version, build, offeredVersion, offeredBuild;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"5.1", "800", "5.0", "900", true},
        {"5.1", "800", "5.1", "900", false},           // same version
        {"5.1", "800", "5.0", "800", false},           // same build
        {"2.3.1-beta4", "800", "2.3.1", "900", false}, // version before a qualifier
        {"5.1", "800", "5.1.2", "900", false},         // the offer extends the version
        {"5.1", "5.1.800", "5.0", "800", false},       // build = version + offered build
        {"5.1.800", "5.1", "800", "900", false},       // version = build + offered version
        {"5.1", "800", "5.0", "800.2", false},         // the offered build extends the build
        {"5.1", "800", std::nullopt, "900", false},
        {"5.1", "  ", "5.0", "900", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasIndependentBuildAxis(c.version, c.build, c.offeredVersion, c.offeredBuild),
                  c.expected)
            << c.version.value_or("-") << " " << c.build.value_or("-") << " / "
            << c.offeredVersion.value_or("-") << " " << c.offeredBuild.value_or("-");
    }
}

TEST(VersionAxis, CommitQualifiedVersionText) {
    const Policy commit = policyWithRole(Role::commitQualifiedFullVersion);
    EXPECT_EQ(commitQualifiedVersionText(" 1.4.2 ", " 3f9c2ab ", commit), "1.4.2 (3f9c2ab)");
    EXPECT_EQ(commitQualifiedVersionText("1.4.2", " ", commit), std::nullopt);
    EXPECT_EQ(commitQualifiedVersionText("", "3f9c2ab", commit), std::nullopt);
    EXPECT_EQ(commitQualifiedVersionText("1.4.2", "3f9c2ab", policyWithRole(Role::vendorBuild)),
              std::nullopt);
    EXPECT_EQ(commitQualifiedVersionText("1.4.2", "3f9c2ab", std::nullopt), std::nullopt);
}

TEST(VersionAxis, BraveAxisVersion) {
    constexpr std::string_view brave = "com.Brave.browser";
    EXPECT_EQ(braveAxisVersion("131.1.73.104", brave, runs("1.73.105")), "1.73.104");
    EXPECT_EQ(braveAxisVersion("131.1.73.104", brave, runs("1.73.105.0")), "1.73.104.0");
    EXPECT_EQ(braveAxisVersion("131.1.73.104", brave, runs("1.73.105.1")), "1.73.104");
    EXPECT_EQ(braveAxisVersion("99.1.73.104", brave, runs("1.73.105")), std::nullopt);
    EXPECT_EQ(braveAxisVersion("1.73.104", brave, runs("1.73.105")), std::nullopt);
    EXPECT_EQ(braveAxisVersion("131.1.73.104", "com.example.app", runs("1.73.105")), std::nullopt);
}

TEST(VersionAxis, OneDriveVersionFromBuild) {
    EXPECT_EQ(oneDriveVersionFromBuild("24201.1006.0003"), "24.201.1006.0003");
    EXPECT_EQ(oneDriveVersionFromBuild("24015.1.2"), "24.15.1.2");
    EXPECT_EQ(oneDriveVersionFromBuild("2420.1006.3"), std::nullopt); // four digits
    EXPECT_EQ(oneDriveVersionFromBuild("24201.1006"), std::nullopt);  // two runs
}

TEST(VersionAxis, BuildExtendedVersion) {
    EXPECT_EQ(buildExtendedVersion("5.2", "0520", runs("5.2.520")), "5.2.520");
    EXPECT_EQ(buildExtendedVersion("5.2", "000", runs("5.2.0")), "5.2.0");
    EXPECT_EQ(buildExtendedVersion("2024.3", "7", runs("2024.3.7")), std::nullopt); // year first
    EXPECT_EQ(buildExtendedVersion("5", "7", runs("5.7")), std::nullopt);           // one run
    EXPECT_EQ(buildExtendedVersion("5.2", "7.1", runs("5.2.7")), std::nullopt);     // two runs
    EXPECT_EQ(buildExtendedVersion("5.2", "7", runs("5.3.7")), std::nullopt);       // other version
    EXPECT_EQ(buildExtendedVersion("5.2b", "7", runs("5.2.7")), std::nullopt);      // not plain
}

TEST(VersionAxis, ChromeExtension) {
    EXPECT_EQ(chromeExtendedVersion("6778.86", "com.google.chrome", "131.0.6778.85"),
              "131.0.6778.86");
    EXPECT_EQ(chromeExtendedVersion("6778.86", "com.google.chrome.canary", "131.0.6778.85"),
              "131.0.6778.86");
    EXPECT_EQ(chromeExtendedVersion("6778.86", "com.google.Chrome", "131.0.6778.85"),
              "131.0.6778.86");
    EXPECT_EQ(chromeExtendedVersion("6778.86", "com.google.chrome.beta2", "131.0.6778.85"),
              std::nullopt);
    EXPECT_EQ(chromeExtendedVersion("6779.86", "com.google.chrome", "131.0.6778.85"),
              std::nullopt); // the leading runs differ
    EXPECT_EQ(chromeExtendedVersion("86", "com.google.chrome", "131.0.6778.85"), std::nullopt);
    EXPECT_EQ(
        chromeExtendedVersionFromRuns("6778.86", "com.google.chrome.dev", runs("131.0.6778.85")),
        "131.0.6778.86");
}

TEST(VersionAxis, DateBuildBesideVersion) {
    EXPECT_TRUE(isDateBuildBesideVersion("3.2.1", "20240115", "20240115", std::nullopt));
    EXPECT_TRUE(isDateBuildBesideVersion("3.2.1-beta.2", "20240115", "20240115", std::nullopt));
    EXPECT_TRUE(isDateBuildBesideVersion("3.2.1", "2024.01.15", "2024.01.16", std::nullopt));
    EXPECT_FALSE(isDateBuildBesideVersion("3.2.1", "4.2.1.15", "4.2.1.15", std::nullopt));
    EXPECT_FALSE(isDateBuildBesideVersion("3", "20240115", "20240115", std::nullopt));
    EXPECT_FALSE(isDateBuildBesideVersion("", "20240115", "20240115", std::nullopt));
    EXPECT_FALSE(isDateBuildBesideVersion("3.2.1", "20240115", "5.0", std::nullopt));
    // A marketing-version policy accepts any version text; a date role stands for a date build.
    const Policy marketing{.installedVersionSource = Source::marketingVersion,
                           .buildVersionRole = Role::dateBuild};
    EXPECT_TRUE(isDateBuildBesideVersion("Release 3", "115.7", "115.7", marketing));
    EXPECT_FALSE(isDateBuildBesideVersion(
        "Release 3", "115.7", "115.7", Policy{.installedVersionSource = Source::marketingVersion}));
}

TEST(VersionAxis, AlignmentRules) {
    EXPECT_EQ(withoutLeadingMajorRun("131.1.73.104", runs("1.73.105")), "1.73.104");
    EXPECT_EQ(withoutLeadingMajorRun("13.1.73.104", runs("1.73.105")), std::nullopt);
    EXPECT_EQ(withoutLeadingMajorRun("131.1.74.104", runs("1.73.105")), std::nullopt);

    EXPECT_EQ(splitCompactMajorMinor("2405.3", runs("24.5.4")), "24.5.3");
    EXPECT_EQ(splitCompactMajorMinor("2410.3", runs("24.10.4")), "24.10.3");
    EXPECT_EQ(splitCompactMajorMinor("2405", runs("24.5.4")), std::nullopt);
    EXPECT_EQ(splitCompactMajorMinor("2405.3", runs("24.5")), std::nullopt);

    EXPECT_EQ(qualifierStrippedVersion("2.3.1-beta4", "2.3.2", runs("2.3.2")), "2.3.1");
    EXPECT_EQ(qualifierStrippedVersion("2.3.1-beta4", "2.3.01", runs("2.3.01")), "2.3.01");
    EXPECT_EQ(qualifierStrippedVersion("2.3.1-beta", "2.3.2", runs("2.3.2")), std::nullopt);
    EXPECT_EQ(qualifierStrippedVersion("2.3.1-beta4", "2.4.2", runs("2.4.2")), std::nullopt);

    EXPECT_EQ(truncatedToReferenceRuns("6.1.2.45", runs("6.1.3")), "6.1.2");
    EXPECT_EQ(truncatedToReferenceRuns("6.1.2.45b", runs("6.1.3")), std::nullopt);
    EXPECT_EQ(truncatedToReferenceRuns("6.1.2.45", runs("6.1")), std::nullopt);
    EXPECT_EQ(truncatedToReferenceRuns("6.1.2", runs("6.1.3")), std::nullopt);
}

TEST(VersionAxis, IntegerValueOfRun) {
    EXPECT_EQ(integerValueOfRun("0201"), 201);
    EXPECT_EQ(integerValueOfRun("+7"), 7);
    EXPECT_EQ(integerValueOfRun("-7"), -7);
    EXPECT_EQ(integerValueOfRun("+-7"), std::nullopt);
    EXPECT_EQ(integerValueOfRun("7a"), std::nullopt);
    EXPECT_EQ(integerValueOfRun(""), std::nullopt);
    EXPECT_EQ(integerValueOfRun("99999999999999999999"), std::nullopt);
}

} // namespace
} // namespace veltrane
