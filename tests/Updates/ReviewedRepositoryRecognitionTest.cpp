#include "Veltrane/Model/ReviewedRepositoryRecognition.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using testing::decodingError;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;

// A 40-digit lower-case hash that differs for every `n`.
std::string hashNumber(int n) {
    char digits[41];
    std::snprintf(digits, sizeof digits, "%040x", n);
    return digits;
}

ReviewedReleaseIdentity release(int n, std::string version, std::string build) {
    return {.codeDirectoryHash = hashNumber(n),
            .releaseVersion = version,
            .bundleVersion = version,
            .bundleBuild = std::move(build),
            .teamIdentifier = std::nullopt};
}

ReviewedRepositoryRecognition makeRecognition() {
    return {
        .bundleIdentifier = "com.example.Tool",
        .repository = "someone/tool",
        .repositoryID = 99,
        .signingPolicy = "valid_adhoc",
        .releases = {release(1, "1.0", "10"), release(2, "1.1.2", "12.1a")},
    };
}

const std::array testRows{
    ReviewedRepositoryRow{"Tool", "com.example.Tool", "someone/tool", 99},
    // Not yet configured: must never match, not even a recognition with empty values.
    ReviewedRepositoryRow{"Pending", {}, {}, std::nullopt},
};

TEST(ReviewedRepositoryRecognitionTest, CodesAllFiveKeysAndRequiresEach) {
    const std::string text =
        R"({"bundleIdentifier":"com.example.Tool","repository":"someone\/tool","repositoryID":99,)"
        R"("signingPolicy":"valid_adhoc","releases":[{"codeDirectoryHash":")" +
        hashNumber(1) +
        R"(","releaseVersion":"1.0","bundleVersion":"1.0","bundleBuild":"10"},)"
        R"({"codeDirectoryHash":")" +
        hashNumber(2) +
        R"(","releaseVersion":"1.1.2","bundleVersion":"1.1.2","bundleBuild":"12.1a"}]})";
    expectJSONText(makeRecognition(), text);
    expectRequiredKeys<ReviewedRepositoryRecognition>(
        text, {"bundleIdentifier", "repository", "repositoryID", "signingPolicy", "releases"});

    JSON json = parseJSON(text);
    json["releases"][0]["codeDirectoryHash"] = nullptr;
    EXPECT_TRUE(decodingError<ReviewedRepositoryRecognition>(json).has_value());
}

TEST(ReviewedRepositoryRecognitionTest, EveryFieldCountsForEqualityAndHash) {
    expectEveryFieldCounts<ReviewedRepositoryRecognition>(
        makeRecognition(), {
                               [](auto& v) { v.bundleIdentifier = "com.example.tool"; },
                               [](auto& v) { v.repository = "someone/Tool"; },
                               [](auto& v) { v.repositoryID = 100; },
                               [](auto& v) { v.signingPolicy = "valid"; },
                               [](auto& v) { std::swap(v.releases[0], v.releases[1]); },
                           });
}

TEST(ReviewedRepositoryRecognitionTest, AcceptsOnlyAWellFormedRecognitionOfATableRow) {
    struct Case {
        const char* name;
        std::function<void(ReviewedRepositoryRecognition&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"as reviewed", [](auto&) {}, true},
        {"bundle identifier in other letter case",
         [](auto& r) { r.bundleIdentifier = "com.example.tool"; }, false},
        {"other repository", [](auto& r) { r.repository = "other/tool"; }, false},
        {"other repository ID", [](auto& r) { r.repositoryID = 98; }, false},
        {"signing policy in capitals", [](auto& r) { r.signingPolicy = "VALID_ADHOC"; }, false},
        {"no releases", [](auto& r) { r.releases.clear(); }, false},
        {"duplicate hash", [](auto& r) { r.releases[1].codeDirectoryHash = hashNumber(1); }, false},
        {"release with a team", [](auto& r) { r.releases[0].teamIdentifier = "ABCDE12345"; },
         false},
        {"release version differs from bundle version",
         [](auto& r) { r.releases[0].releaseVersion = "1.0.0"; }, false},
        {"hash in capitals",
         [](auto& r) { r.releases[0].codeDirectoryHash = "ABCDEF" + hashNumber(1).substr(6); },
         false},
        {"hash of 39 digits", [](auto& r) { r.releases[0].codeDirectoryHash.pop_back(); }, false},
        {"version of one component",
         [](auto& r) { r.releases[0].bundleVersion = r.releases[0].releaseVersion = "1"; }, false},
        {"version of four components",
         [](auto& r) { r.releases[0].bundleVersion = r.releases[0].releaseVersion = "1.2.3.4"; },
         true},
        {"version of five components",
         [](auto& r) { r.releases[0].bundleVersion = r.releases[0].releaseVersion = "1.2.3.4.5"; },
         false},
        {"version with a trailing line feed",
         [](auto& r) { r.releases[0].bundleVersion = r.releases[0].releaseVersion = "1.0\n"; },
         false},
        {"build with a dash", [](auto& r) { r.releases[0].bundleBuild = "1.0-3"; }, false},
        {"empty build", [](auto& r) { r.releases[0].bundleBuild = ""; }, false},
    };
    for (const auto& testCase : cases) {
        auto recognition = makeRecognition();
        testCase.change(recognition);
        EXPECT_EQ(recognition.isAccepted(testRows), testCase.accepted) << testCase.name;
    }
}

TEST(ReviewedRepositoryRecognitionTest, AcceptsAtMost128Releases) {
    auto recognition = makeRecognition();
    recognition.releases.clear();
    for (int n = 1; n <= 128; ++n) {
        recognition.releases.push_back(release(n, "1.0", std::to_string(n)));
    }
    EXPECT_TRUE(recognition.isAccepted(testRows));
    recognition.releases.push_back(release(129, "1.0", "129"));
    EXPECT_FALSE(recognition.isAccepted(testRows));
}

TEST(ReviewedRepositoryRecognitionTest, IncompleteRowsAcceptNothing) {
    auto blank = makeRecognition();
    blank.bundleIdentifier.clear();
    blank.repository.clear();
    blank.repositoryID = 0;
    EXPECT_FALSE(blank.isAccepted(testRows));

    // Until the reviewed repository values are supplied with a release, the built-in rows do not
    // accept a recognition that names only what is known of them.
    auto nicotine = makeRecognition();
    nicotine.bundleIdentifier = "org.nicotine_plus.Nicotine";
    nicotine.repository = "nicotine-plus/nicotine-plus";
    for (const auto& row : builtInReviewedRepositoryRows()) {
        if (row.isComplete()) {
            continue;
        }
        nicotine.repositoryID = row.repositoryID.value_or(0);
        EXPECT_FALSE(nicotine.isAccepted()) << row.application;
        blank.bundleIdentifier = std::string(row.bundleIdentifier);
        EXPECT_FALSE(blank.isAccepted()) << row.application;
    }
}

} // namespace
} // namespace veltrane
