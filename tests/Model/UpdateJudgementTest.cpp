#include "Veltrane/Updates/UpdateJudgement.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::testURL;
using Item = AppInventoryItem;
using Status = Item::UpdateStatus;
using Channel = Item::UpdateChannel;
using Recommendation = UpdateJudgement::Recommendation;
using Badge = UpdateJudgement::Badge;

constexpr std::string_view snoozeSummary =
    "This update is snoozed. Wait until the snooze expires or clear it when you are ready.";

UpdateJudgement judge(const Item& item, bool isSnoozed = false, bool rumInstalled = false,
                      const InventoryRuleEnvironment& environment = {}) {
    return UpdateJudgement::forItem(item, isSnoozed, rumInstalled, environment);
}

Item offeringOn(Channel channel, const std::function<void(Item&)>& adjust = {}) {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = channel;
    if (adjust) {
        adjust(item);
    }
    return item;
}

TEST(UpdateJudgement, StatusesWithoutAnOfferDecideBeforeAnyRoute) {
    const struct {
        Status status;
        Recommendation expected;
    } cases[] = {
        {Status::current, Recommendation::noAction},
        {Status::installed, Recommendation::noAction},
        {Status::appStoreManaged, Recommendation::noAction},
        {Status::discontinued, Recommendation::noAction},
        {Status::installerOpened, Recommendation::manualUpdate},
        {Status::unknown, Recommendation::manualUpdate},
        {Status::selfManaged, Recommendation::manualUpdate},
        {Status::unsupported, Recommendation::manualUpdate},
        {Status::systemManaged, Recommendation::vendorHandoff},
        {Status::requiresAdministrator, Recommendation::reviewFirst},
        {Status::sourceConflict, Recommendation::reviewFirst},
    };
    for (const auto& testCase : cases) {
        // An offer that every channel rule would call safe must not matter here.
        const auto item =
            offeringOn(Channel::homebrewCask, [&](Item& i) { i.updateStatus = testCase.status; });
        EXPECT_EQ(UpdateJudgement::recommendationFor(item, false, false, {}), testCase.expected)
            << toRawValue(testCase.status);
        EXPECT_EQ(UpdateJudgement::recommendationFor(item, true, false, {}), Recommendation::wait)
            << toRawValue(testCase.status);
    }
}

TEST(UpdateJudgement, ASnoozedItemWaitsAndSaysSo) {
    const auto judgement = judge(offeringOn(Channel::homebrewCask), /*isSnoozed=*/true);
    EXPECT_EQ(judgement.recommendation, Recommendation::wait);
    EXPECT_EQ(judgement.title, "Wait");
    EXPECT_EQ(judgement.summary, snoozeSummary);
    ASSERT_FALSE(judgement.badges.empty());
    EXPECT_EQ(judgement.badges.front(), Badge::snoozed);
}

TEST(UpdateJudgement, StatusSpecificTitlesAndSummaries) {
    const auto discontinued =
        judge(makeTestItem([](Item& i) { i.updateStatus = Status::discontinued; }));
    EXPECT_EQ(discontinued.recommendation, Recommendation::noAction);
    EXPECT_EQ(discontinued.title, "No Longer Maintained");
    EXPECT_EQ(discontinued.summary,
              "The developer has stopped maintaining this app. Switching to another app is "
              "optional.");

    const auto current = judge(makeTestItem());
    EXPECT_EQ(current.title, "No Action");
    EXPECT_EQ(current.summary, "No update action is needed right now.");

    const auto conflict = judge(
        offeringOn(Channel::appStore, [](Item& i) { i.updateStatus = Status::sourceConflict; }));
    EXPECT_EQ(conflict.recommendation, Recommendation::reviewFirst);
    EXPECT_EQ(conflict.summary,
              "Veltrane found both an App Store receipt and a Homebrew receipt, but could not "
              "prove that Homebrew owns this exact app installation. App Store handling is "
              "preserved until the source can be verified.");

    const auto administrator = judge(offeringOn(
        Channel::direct, [](Item& i) { i.updateStatus = Status::requiresAdministrator; }));
    EXPECT_EQ(administrator.summary,
              "This update needs administrator approval, so review the install before "
              "proceeding.");

    const auto notNotarized = judge(offeringOn(Channel::direct, [](Item& i) {
        i.updateStatus = Status::requiresAdministrator;
        i.updateArtifactNotarizationStatus = ArtifactNotarizationStatus::notNotarized;
    }));
    EXPECT_EQ(notNotarized.summary,
              "The GitHub asset and publisher identity are verified, but Apple has not notarized "
              "this build. Download it for review and install it manually only if you trust the "
              "release.");
}

TEST(UpdateJudgement, ChannelRulesForOffersNoEarlierRuleDecides) {
    const struct {
        const char* name;
        Item item;
        Recommendation expected;
    } cases[] = {
        {"App Store", offeringOn(Channel::appStore), Recommendation::vendorHandoff},
        {"Docker Desktop", offeringOn(Channel::dockerDesktop), Recommendation::vendorHandoff},
        {"Microsoft AutoUpdate", offeringOn(Channel::microsoftAutoUpdate),
         Recommendation::safeToUpdate},
        {"Teams without a publisher package", offeringOn(Channel::microsoftTeams),
         Recommendation::vendorHandoff},
        {"Homebrew formula",
         offeringOn(Channel::homebrewFormula,
                    [](Item& i) { i.id = i.path = "homebrew-formula:wget"; }),
         Recommendation::safeToUpdate},
        {"untracked Homebrew formula", offeringOn(Channel::homebrewFormula),
         Recommendation::manualUpdate},
        {"signed direct download", offeringOn(Channel::direct), Recommendation::safeToUpdate},
        {"Electron without a team",
         offeringOn(Channel::electron, [](Item& i) { i.teamIdentifier = " "; }),
         Recommendation::reviewFirst},
        {"Tauri without a listed artifact", offeringOn(Channel::tauri),
         Recommendation::reviewFirst},
        {"Sparkle signed with material but no archive length",
         offeringOn(Channel::sparkle,
                    [](Item& i) {
                        i.sparklePublicEDKey = "key";
                        i.sparkleArchiveSignature = "signature";
                    }),
         Recommendation::reviewFirst},
        {"Sparkle signed with material and archive length",
         offeringOn(Channel::sparkle,
                    [](Item& i) {
                        i.sparklePublicEDKey = "key";
                        i.sparkleArchiveSignature = "signature";
                        i.sparkleArchiveLength = 1024;
                    }),
         Recommendation::safeToUpdate},
        {"npm", offeringOn(Channel::npm), Recommendation::manualUpdate},
        {"tracked source", offeringOn(Channel::trackedSource), Recommendation::manualUpdate},
        {"unknown channel", offeringOn(Channel::unknown), Recommendation::manualUpdate},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(judge(testCase.item).recommendation, testCase.expected) << testCase.name;
    }
}

TEST(UpdateJudgement, AnOperatingSystemReviewAsksForReviewAndExplainsItselfEvenWhenSnoozed) {
    const auto item = offeringOn(Channel::microsoftAutoUpdate, [](Item& i) {
        i.latestVersionMetadata =
            AppVersionMetadata{.marketingVersion = "2.0",
                               .compatibilityEvidence = UpdateCompatibilityEvidence{
                                   .sourceURL = testURL("https://example.com/compat"),
                                   .context = {.architecture = "arm64", .systemVersion = "26.1"},
                                   .available = true,
                                   .requiresOperatingSystemReview = true}};
    });
    const std::string message =
        "This update source was reviewed for earlier macOS versions. Compatibility with macOS "
        "26.1 has not been confirmed. The app may not work correctly after updating. You can "
        "choose to continue with this update.";
    const auto judgement = judge(item);
    EXPECT_EQ(judgement.recommendation, Recommendation::reviewFirst);
    EXPECT_EQ(judgement.summary, message);
    const auto snoozed = judge(item, /*isSnoozed=*/true);
    EXPECT_EQ(snoozed.recommendation, Recommendation::wait);
    EXPECT_EQ(snoozed.summary, message);
}

TEST(UpdateJudgement, TheApplicationItselfIsUpdatedManually) {
    const auto self = offeringOn(Channel::microsoftAutoUpdate,
                                 [](Item& i) { i.bundleIdentifier = "com.Example.Veltrane"; });
    InventoryRuleEnvironment environment;
    EXPECT_EQ(judge(self, false, false, environment).recommendation, Recommendation::safeToUpdate);
    environment.ownBundleIdentifier = "COM.EXAMPLE.VELTRANE";
    EXPECT_EQ(judge(self, false, false, environment).recommendation, Recommendation::manualUpdate);
}

TEST(UpdateJudgement, VendorHandoffNamesTheOwnerOfTheUpdatePath) {
    const auto teams = judge(offeringOn(Channel::microsoftTeams));
    EXPECT_EQ(teams.title, "Vendor Handoff");
    EXPECT_EQ(teams.sourceLabel, "Microsoft Teams AutoUpdate");
    EXPECT_EQ(teams.summary, "Microsoft Teams AutoUpdate owns this update path. Use the vendor "
                             "updater or managed store flow.");
}

TEST(UpdateJudgement, SourceLabelsByChannel) {
    const struct {
        Channel channel;
        std::string_view label;
    } cases[] = {
        {Channel::appStore, "App Store"},
        {Channel::microsoftAutoUpdate, "Microsoft AutoUpdate"},
        {Channel::googleSoftwareUpdate, "Google Software Update"},
        {Channel::microsoftEdgeUpdater, "Microsoft EdgeUpdater"},
        {Channel::dockerDesktop, "Docker Desktop"},
        {Channel::tauri, "Tauri"},
        {Channel::sparkle, "Sparkle"},
        {Channel::homebrewCask, "Homebrew"},
        {Channel::homebrewFormula, "Homebrew"},
        {Channel::cargo, "Rust / Cargo"},
        {Channel::composer, "Composer"},
        {Channel::trackedSource, "Tracked Source"},
        {Channel::system, "macOS"},
    };
    for (const auto& testCase : cases) {
        const auto item = makeTestItem([&](Item& i) { i.updateChannel = testCase.channel; });
        EXPECT_EQ(UpdateJudgement::sourceLabelFor(item, false), testCase.label)
            << toRawValue(testCase.channel);
    }
}

TEST(UpdateJudgement, SecurityMentionsAreFoundInTheJoinedLowerCasedNotes) {
    const struct {
        const char* name;
        std::optional<std::string> summary;
        std::optional<std::string> url;
        bool expected;
    } cases[] = {
        {"CVE in capitals in the link, blank summary", "  \n",
         "https://example.com/notes/CVE-2024-1234", true},
        {"zero-day in the summary", "Fixes a Zero-Day bug", std::nullopt, true},
        {"plain notes", "Bug fixes and improvements.", "https://example.com/notes", false},
        {"no notes", std::nullopt, std::nullopt, false},
        // The two texts are joined with a space, so a term split across them is no mention.
        {"split across summary and link", "Fixes a zero-", "day://notes", false},
    };
    for (const auto& testCase : cases) {
        const auto item = makeTestItem([&](Item& i) {
            i.releaseNotesSummary = testCase.summary;
            if (testCase.url) {
                i.releaseNotesURL = testURL(*testCase.url);
            }
        });
        EXPECT_EQ(UpdateJudgement::releaseNotesMentionSecurity(item), testCase.expected)
            << testCase.name;
    }
}

TEST(UpdateJudgement, BadgesFollowTheirOrderAndEndWithChangelogAndProvenance) {
    const auto item = offeringOn(Channel::direct, [](Item& i) {
        i.isRunning = true;
        i.releaseNotesSummary = "Security fixes";
        i.updateArtifactNotarizationStatus = ArtifactNotarizationStatus::notNotarized;
    });
    const auto snoozed = judge(item, /*isSnoozed=*/true);
    EXPECT_TRUE(snoozed.isSecurityRelated);
    EXPECT_TRUE(snoozed.requiresQuit);
    EXPECT_TRUE(snoozed.hasChangelog);
    EXPECT_EQ(snoozed.badges,
              (std::vector<Badge>{Badge::snoozed, Badge::securityUpdate, Badge::requiresQuit,
                                  Badge::sameVendorTeam, Badge::notAppleNotarized,
                                  Badge::changelogAvailable, Badge::sourceProvenance}));

    // A running application without an update to offer need not quit.
    const auto plain = judge(makeTestItem([](Item& i) {
        i.isRunning = true;
        i.signingStatus = Item::SigningStatus::unsigned_;
    }));
    EXPECT_FALSE(plain.requiresQuit);
    EXPECT_EQ(plain.badges, (std::vector<Badge>{Badge::noChangelog, Badge::sourceProvenance}));

    const auto manual = judge(offeringOn(Channel::npm));
    EXPECT_EQ(manual.badges.front(), Badge::manualUpdate);

    std::vector<Badge> badges{Badge::reviewFirst};
    UpdateJudgement::appendBadge(badges, Badge::reviewFirst);
    UpdateJudgement::appendBadge(badges, Badge::snoozed);
    EXPECT_EQ(badges, (std::vector<Badge>{Badge::reviewFirst, Badge::snoozed}));
}

TEST(UpdateJudgement, RawValuesAndTitles) {
    for (const auto badge : allUpdateJudgementBadges) {
        EXPECT_EQ(fromRawValue(toRawValue(badge), std::type_identity<Badge>{}), badge);
    }
    EXPECT_EQ(toRawValue(allUpdateJudgementBadges.front()), "securityUpdate");
    EXPECT_EQ(toRawValue(allUpdateJudgementBadges.back()), "snoozed");
    EXPECT_EQ(fromRawValue("SafeToUpdate", std::type_identity<Recommendation>{}), std::nullopt);
    EXPECT_EQ(fromRawValue("safeToUpdate", std::type_identity<Recommendation>{}),
              Recommendation::safeToUpdate);
    EXPECT_EQ(title(Recommendation::safeToUpdate), "Safe to Update");
    EXPECT_EQ(title(Recommendation::reviewFirst), "Review First");
    EXPECT_EQ(title(Recommendation::manualUpdate), "Manual Update");
}

TEST(AppInventoryItemJudgement, SignedPublisherDownloadNeedsADownloadAndATeamSignature) {
    const struct {
        const char* name;
        std::function<void(Item&)> adjust;
        bool expected;
    } cases[] = {
        {"valid with team", {}, true},
        {"managed with team", [](Item& i) { i.signingStatus = Item::SigningStatus::managed; },
         true},
        {"no download", [](Item& i) { i.updateDownloadURL.reset(); }, false},
        {"blank team", [](Item& i) { i.teamIdentifier = " \t"; }, false},
        {"invalid signature", [](Item& i) { i.signingStatus = Item::SigningStatus::invalid; },
         false},
    };
    for (const auto& testCase : cases) {
        auto item = makeTestItemOfferingUpdate();
        if (testCase.adjust) {
            testCase.adjust(item);
        }
        EXPECT_EQ(item.hasSignedPublisherDownload(), testCase.expected) << testCase.name;
    }
}

} // namespace
} // namespace veltrane
