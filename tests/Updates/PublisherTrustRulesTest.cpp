#include "Veltrane/Updates/PublisherTrustRules.h"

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
    ReviewedRepositoryRecognition recognition;
    recognition.bundleIdentifier = item.bundleIdentifier;
    recognition.repository = "example/app";
    EXPECT_FALSE(appliesTo(recognition, item));
    EXPECT_EQ(matchingInstalledRelease(recognition, item), std::nullopt);
}

} // namespace
} // namespace veltrane
