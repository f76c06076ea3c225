#include "Veltrane/Updates/PublisherTrustRules.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

TEST(PublisherTrustRules, MatchesBundleIdentifierTrimmedIgnoringCase) {
    struct Case {
        std::string identityBundleIdentifier;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"com.example.app", true},
        {" COM.Example.App\n", true},
        {"com.example.app.helper", false},
        {"com.example", false},
        {"", false},
    };
    const AppInventoryItem item = testing::makeTestItem(
        [](AppInventoryItem& row) { row.bundleIdentifier = "\tcom.example.App "; });
    for (const Case& c : cases) {
        UpdatePublisherIdentity identity;
        identity.bundleIdentifier = c.identityBundleIdentifier;
        EXPECT_EQ(matchesBundleIdentifier(identity, item), c.expected)
            << "identity: " << c.identityBundleIdentifier;
    }
}

TEST(PublisherTrustRules, StandInsTrustNothing) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    ReviewedReleaseIdentityPolicy policy{
        .bundleIdentifier = item.bundleIdentifier,
        .repository = "example/app",
        .repositoryID = 1,
        .allowedPreviousTeamIdentifier = std::nullopt,
        .targetReleaseVersion = "2.0",
        .targetBundleVersion = "2.0",
        .targetBundleBuild = "200",
        .targetArchiveSHA256 = std::string(64, 'a'),
        .targetDownloadURL = testing::testURL("https://example.com/downloads/Example-2.0.zip"),
        .releases = {}};
    EXPECT_FALSE(qualifiesAmazingSlowDownerDirectUpdate(item));
    EXPECT_FALSE(lookup(item, policy));
    EXPECT_EQ(matchingInstalledRelease(policy, item), std::nullopt);
    // No built-in row accepts a recognition the reviewers have not supplied.
    ReviewedRepositoryRecognition recognition;
    recognition.bundleIdentifier = item.bundleIdentifier;
    recognition.repository = "example/app";
    EXPECT_FALSE(appliesTo(recognition, item));
    EXPECT_EQ(matchingInstalledRelease(recognition, item), std::nullopt);
}

ReviewedReleaseIdentity reviewedRelease(char digit, std::string version, std::string build) {
    return {.codeDirectoryHash = std::string(40, digit),
            .releaseVersion = version,
            .bundleVersion = version,
            .bundleBuild = std::move(build),
            .teamIdentifier = std::nullopt};
}

const std::array reviewedRows{
    ReviewedRepositoryRow{"Tool", "com.example.Tool", "someone/tool", 99}};

ReviewedRepositoryRecognition toolRecognition() {
    return {.bundleIdentifier = "com.example.Tool",
            .repository = "someone/tool",
            .repositoryID = 99,
            .signingPolicy = "valid_adhoc",
            .releases = {reviewedRelease('a', "1.0", "10"), reviewedRelease('b', "1.1", "11")}};
}

// The installed team-less copy of release 1.1 that the recognition governs.
AppInventoryItem recognisedTool() {
    return testing::makeTestItem([](AppInventoryItem& item) {
        item.bundleIdentifier = "com.example.Tool";
        item.teamIdentifier = std::nullopt;
        item.signingStatus = AppInventoryItem::SigningStatus::unsigned_;
        item.version = "1.1";
        item.build = "11";
        CatalogUpdatePolicy policy;
        policy.management = CatalogUpdatePolicy::Management::vendorManaged;
        item.catalogUpdatePolicy = policy;
        AppVersionMetadata installed;
        installed.reviewedReleaseIdentity = reviewedRelease('b', "1.1", "11");
        item.installedVersionMetadata = installed;
    });
}

TEST(PublisherTrustRules, ReviewedRepositoryRecognitionOnItems) {
    struct Case {
        std::string name;
        std::function<void(AppInventoryItem&, ReviewedRepositoryRecognition&)> change;
        bool applies;
        bool matchesRelease;
    };
    const std::vector<Case> cases = {
        {"recognised copy", [](auto&, auto&) {}, true, true},
        {"recognition not accepted", [](auto&, auto& r) { r.signingPolicy = "valid"; }, false,
         false},
        {"bundle identifier compared exactly",
         [](auto& item, auto&) { item.bundleIdentifier = "com.example.tool"; }, false, false},
        {"team identifier present", [](auto& item, auto&) { item.teamIdentifier = "ABCDE12345"; },
         false, false},
        {"from Homebrew",
         [](auto& item, auto&) { item.source = AppInventoryItem::Source::homebrew; }, false, false},
        {"standard management",
         [](auto& item, auto&) {
             item.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::standard;
         },
         false, false},
        {"user-trusted repository",
         [](auto& item, auto&) {
             item.catalogUpdatePolicy->userTrustedUnsignedGitHubRepository = "someone/tool";
         },
         false, false},
        {"user-trusted source host",
         [](auto& item, auto&) {
             item.catalogUpdatePolicy->userTrustedInvalidSignatureSourceHost = "example.com";
         },
         false, false},
        {"offers a download",
         [](auto& item, auto&) {
             item.updateDownloadURL = testing::testURL("https://example.com/Tool-1.2.zip");
         },
         false, false},
        {"offers a digest",
         [](auto& item, auto&) { item.expectedUpdateSHA256 = std::string(64, 'c'); }, false, false},
        {"no stored release",
         [](auto& item, auto&) { item.installedVersionMetadata->reviewedReleaseIdentity.reset(); },
         true, false},
        {"stored release not reviewed",
         [](auto& item, auto&) {
             item.installedVersionMetadata->reviewedReleaseIdentity->codeDirectoryHash =
                 std::string(40, 'c');
         },
         true, false},
        {"stored release differs in its team",
         [](auto& item, auto&) {
             item.installedVersionMetadata->reviewedReleaseIdentity->teamIdentifier = "ABCDE12345";
         },
         true, false},
        {"installed version moved on", [](auto& item, auto&) { item.version = "1.2"; }, true,
         false},
        {"installed build moved on", [](auto& item, auto&) { item.build = "12"; }, true, false},
    };
    for (const Case& c : cases) {
        AppInventoryItem item = recognisedTool();
        ReviewedRepositoryRecognition recognition = toolRecognition();
        c.change(item, recognition);
        EXPECT_EQ(appliesTo(recognition, item, reviewedRows), c.applies) << c.name;
        const auto release = matchingInstalledRelease(recognition, item, reviewedRows);
        EXPECT_EQ(release.has_value(), c.matchesRelease) << c.name;
        if (release) {
            EXPECT_EQ(*release, reviewedRelease('b', "1.1", "11")) << c.name;
        }
    }
}

} // namespace
} // namespace veltrane
