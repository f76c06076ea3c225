// Install review and trust predicates of an inventory item: digest-pinned downloads, release
// source identifiers, major-version upgrades and the operating-system review.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InstallReviewConfiguration.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::testURL;

const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string upperDigest = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// A configuration of the reviewed GitHub application's repository, made up for these tests.
constexpr install_review::ReleaseRepository testRepository{"tinycast-studio", "tinycast", 681245709};
constexpr std::string_view tinycastSource = "github:681245709:tinycast-studio/tinycast";
constexpr std::string_view tinycastReleases =
    "https://github.com/tinycast-studio/tinycast/releases/download/";

InventoryRuleEnvironment emptyEnvironment() {
    return InventoryRuleEnvironment{};
}

// An ad-hoc signed copy (valid signature, no team) installed as a Homebrew cask, offering a
// digest-pinned disk image.
Item adHocCaskItem() {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.teamIdentifier.reset();
    item.updateChannel = Item::UpdateChannel::homebrewCask;
    item.homebrewCaskToken = "example";
    item.updateDownloadURL = testURL("https://github.com/example/example/releases/download/v2.0/"
                                     "Example-2.0.dmg");
    item.expectedUpdateSHA256 = digest;
    return item;
}

Item tinycastItem(std::string_view bundleIdentifier, std::string_view download) {
    return makeTestItem([&](Item& item) {
        item.bundleIdentifier = std::string(bundleIdentifier);
        item.updateChannel = Item::UpdateChannel::direct;
        item.updateDownloadURL = testURL(download);
    });
}

TEST(AppInventoryItemReview, ReleaseSourceIdentifierOfTheReviewedGitHubApplication) {
    struct Case {
        std::string_view bundleIdentifier;
        std::string download;
        bool named;
    };
    const std::string releases(tinycastReleases);
    const Case cases[] = {
        {"com.tinycast.app", releases + "v1.4.2/Tinycast-Universal-1.4.2.zip", true},
        {"com.tinycast.app.beta", releases + "v1.5.0-beta.3/Tinycast-1.5.0-beta.3.zip", true},
        // The file must repeat the tag's version and suit the edition.
        {"com.tinycast.app", releases + "v1.4.2/Tinycast-Universal-1.4.3.zip", false},
        {"com.tinycast.app", releases + "v1.4.2/Tinycast-1.4.2.zip", false},
        {"com.tinycast.app.beta", releases + "v1.5.0-beta.3/Tinycast-Universal-1.5.0-beta.3.zip",
         false},
        {"com.tinycast.app.beta", releases + "v1.5.0/Tinycast-1.5.0.zip", false},
        {"com.tinycast.app", releases + "v1.4/Tinycast-Universal-1.4.zip", false},
        {"com.tinycast.app", releases + "v1.4.2/Tinycast-Universal-1.4.2.dmg", false},
        // Anything but the plain https asset location of the repository.
        {"com.tinycast.app", releases + "v1.4.2/Tinycast-Universal-1.4.2.zip?x=1", false},
        {"com.tinycast.app", releases + "v1.4.2/Tinycast-Universal-1.4.2.zip#top", false},
        {"com.tinycast.app",
         "https://github.com:443/tinycast-studio/tinycast/releases/download/v1.4.2/"
         "Tinycast-Universal-1.4.2.zip",
         false},
        {"com.tinycast.app",
         "https://me@github.com/tinycast-studio/tinycast/releases/download/v1.4.2/"
         "Tinycast-Universal-1.4.2.zip",
         false},
        {"com.tinycast.app",
         "http://github.com/tinycast-studio/tinycast/releases/download/v1.4.2/"
         "Tinycast-Universal-1.4.2.zip",
         false},
        {"com.tinycast.app",
         "https://www.github.com/tinycast-studio/tinycast/releases/download/v1.4.2/"
         "Tinycast-Universal-1.4.2.zip",
         false},
        {"com.tinycast.app",
         "https://github.com/someone-else/tinycast/releases/download/v1.4.2/"
         "Tinycast-Universal-1.4.2.zip",
         false},
        // The bundle identifier is compared exactly.
        {"com.Tinycast.app", releases + "v1.4.2/Tinycast-Universal-1.4.2.zip", false},
    };
    for (const Case& c : cases) {
        const auto item = tinycastItem(c.bundleIdentifier, c.download);
        EXPECT_EQ(install_review::reviewedReleaseSourceIdentifier(item, testRepository),
                  c.named ? std::optional<std::string>(tinycastSource) : std::nullopt)
            << c.bundleIdentifier << " " << c.download;
    }

    // A repository the build does not configure names no download.
    const auto item = tinycastItem("com.tinycast.app", std::string(tinycastReleases) +
                                                           "v1.4.2/Tinycast-Universal-1.4.2.zip");
    for (const install_review::ReleaseRepository& partial :
         {install_review::ReleaseRepository{{}, "tinycast", 681245709},
          install_review::ReleaseRepository{"tinycast-studio", "tinycast", 0}}) {
        EXPECT_EQ(install_review::reviewedReleaseSourceIdentifier(item, partial), std::nullopt);
    }
}

TEST(AppInventoryItemReview, ReleaseSourceIdentifierOfCaskItemsAndOtherChannels) {
    auto cask = adHocCaskItem();
    EXPECT_EQ(cask.releaseSourceIdentifier(), "example");
    cask.homebrewCaskToken = " Example ";
    EXPECT_EQ(cask.releaseSourceIdentifier(), " Example "); // as stored
    cask.homebrewCaskToken = " \n";
    EXPECT_EQ(cask.releaseSourceIdentifier(), std::nullopt);
    cask.homebrewCaskToken.reset();
    EXPECT_EQ(cask.releaseSourceIdentifier(), std::nullopt);

    // A cask token counts only on the cask channel.
    for (const auto channel : {Item::UpdateChannel::homebrewFormula, Item::UpdateChannel::direct,
                               Item::UpdateChannel::sparkle}) {
        auto other = adHocCaskItem();
        other.updateChannel = channel;
        EXPECT_EQ(other.releaseSourceIdentifier(), std::nullopt) << toRawValue(channel);
    }
}

TEST(AppInventoryItemReview, DigestPinnedGitHubDownload) {
    struct Case {
        std::string_view name;
        void (*change)(Item&);
        bool pinned;
    };
    const Case cases[] = {
        {"ad-hoc signed cask", [](Item&) {}, true},
        {"team identifier", [](Item& i) { i.teamIdentifier = "ABCDE12345"; }, false},
        {"blank team identifier", [](Item& i) { i.teamIdentifier = "  "; }, true},
        {"invalid signature", [](Item& i) { i.signingStatus = Item::SigningStatus::invalid; },
         false},
        {"managed signature", [](Item& i) { i.signingStatus = Item::SigningStatus::managed; },
         false},
        {"no cask token", [](Item& i) { i.homebrewCaskToken.reset(); }, false},
        {"prefixed upper-case digest with spaces",
         [](Item& i) { i.expectedUpdateSHA256 = "  SHA256:" + upperDigest + " "; }, true},
        {"63 digits", [](Item& i) { i.expectedUpdateSHA256 = digest.substr(1); }, false},
        {"65 digits", [](Item& i) { i.expectedUpdateSHA256 = digest + "0"; }, false},
        {"no digest", [](Item& i) { i.expectedUpdateSHA256.reset(); }, false},
        {"http", [](Item& i) { i.updateDownloadURL = testURL("http://example.com/App.dmg"); },
         false},
        {"HTTPS and upper-case extension",
         [](Item& i) { i.updateDownloadURL = testURL("HTTPS://example.com/App.DMG"); }, true},
        {"application", [](Item& i) { i.updateDownloadURL = testURL("https://x.test/A.app"); },
         true},
        {"7-Zip", [](Item& i) { i.updateDownloadURL = testURL("https://x.test/A.7z"); }, true},
        {"zip", [](Item& i) { i.updateDownloadURL = testURL("https://x.test/A.zip"); }, true},
        {"package", [](Item& i) { i.updateDownloadURL = testURL("https://x.test/A.pkg"); }, false},
        {"no download", [](Item& i) { i.updateDownloadURL.reset(); }, false},
    };
    for (const Case& c : cases) {
        auto item = adHocCaskItem();
        c.change(item);
        EXPECT_EQ(item.hasDigestPinnedGitHubDownload(), c.pinned) << c.name;
    }
}

TEST(AppInventoryItemReview, ReviewedGitHubApplicationNeedsAConfiguredRepository) {
    // The build carries no repository for the reviewed application, so its downloads name no
    // release source and their digests do not pin them.
    ASSERT_FALSE(install_review::tinycastReleaseRepository.isConfigured());
    auto item = tinycastItem("com.tinycast.app",
                             std::string(tinycastReleases) + "v1.4.2/Tinycast-Universal-1.4.2.zip");
    item.teamIdentifier.reset();
    item.expectedUpdateSHA256 = digest;
    EXPECT_EQ(item.releaseSourceIdentifier(), std::nullopt);
    EXPECT_FALSE(item.hasDigestPinnedGitHubDownload());
}

// A team-less assisted install whose publisher identity names the application and whose download
// is a pinned release asset of that publisher's repository.
Item publisherRepositoryItem() {
    return makeTestItem([](Item& item) {
        item.bundleIdentifier = "com.example.Tool";
        item.teamIdentifier.reset();
        item.requiresAssistedInstall = true;
        item.latestVersion = "3.0";
        item.updatePublisherIdentity = UpdatePublisherIdentity{
            .bundleIdentifier = " COM.example.tool ",
            .teamIdentifier = "ABCDE12345",
            .githubRepositoryID = 42,
            .githubRepositoryFullName = "Example/Tool",
        };
        item.updateDownloadURL =
            testURL("https://github.com/example/tool/releases/download/v3.0/Tool-3.0.zip");
        item.expectedUpdateSHA256 = "sha256:" + digest;
    });
}

TEST(AppInventoryItemReview, DigestPinnedPublisherRepositoryDownload) {
    using Notarization = ArtifactNotarizationStatus;
    struct Case {
        std::string_view name;
        void (*change)(Item&);
        bool pinned;
    };
    const Case cases[] = {
        {"publisher's own release asset", [](Item&) {}, true},
        {"not assisted", [](Item& i) { i.requiresAssistedInstall = false; }, false},
        {"notarized", [](Item& i) { i.updateArtifactNotarizationStatus = Notarization::notarized; },
         true},
        {"unverified",
         [](Item& i) { i.updateArtifactNotarizationStatus = Notarization::unverified; }, true},
        {"not notarized",
         [](Item& i) { i.updateArtifactNotarizationStatus = Notarization::notNotarized; }, false},
        {"notarization failed",
         [](Item& i) { i.updateArtifactNotarizationStatus = Notarization::failed; }, false},
        {"team identifier", [](Item& i) { i.teamIdentifier = "ABCDE12345"; }, false},
        {"no publisher identity", [](Item& i) { i.updatePublisherIdentity.reset(); }, false},
        {"identity of another application",
         [](Item& i) { i.updatePublisherIdentity->bundleIdentifier = "com.example.other"; }, false},
        {"another repository",
         [](Item& i) {
             i.updateDownloadURL =
                 testURL("https://github.com/example/fork/releases/download/v3.0/Tool-3.0.zip");
         },
         false},
        {"not a release asset",
         [](Item& i) { i.updateDownloadURL = testURL("https://github.com/example/tool/Tool.zip"); },
         false},
        {"disk image",
         [](Item& i) {
             i.updateDownloadURL =
                 testURL("https://github.com/example/tool/releases/download/v3.0/Tool-3.0.DMG");
         },
         true},
        {"application bundle",
         [](Item& i) {
             i.updateDownloadURL =
                 testURL("https://github.com/example/tool/releases/download/v3.0/Tool-3.0.app");
         },
         false},
        {"digest not pinned", [](Item& i) { i.expectedUpdateSHA256 = "sha256:abc"; }, false},
    };
    for (const Case& c : cases) {
        auto item = publisherRepositoryItem();
        c.change(item);
        EXPECT_EQ(item.hasDigestPinnedPublisherRepositoryDownload(), c.pinned) << c.name;
    }
}

struct UpgradeCase {
    std::string_view bundleIdentifier;
    std::string_view installed;
    std::optional<std::string_view> offered;
    bool major;
};

void expectMajorUpgrades(std::initializer_list<UpgradeCase> cases) {
    for (const UpgradeCase& c : cases) {
        const auto item = makeTestItem([&](Item& i) {
            i.bundleIdentifier = std::string(c.bundleIdentifier);
            i.version = std::string(c.installed);
            if (c.offered) {
                i.latestVersion = std::string(*c.offered);
            }
        });
        EXPECT_EQ(item.isMajorVersionUpgrade(), c.major)
            << c.bundleIdentifier << " " << c.installed << " -> " << c.offered.value_or("<none>");
    }
}

TEST(AppInventoryItemReview, MajorVersionUpgradeByFirstComponent) {
    expectMajorUpgrades({
        {"com.scootersoftware.beyondcompare", "4.4.7", "5.0", true},
        {"com.scootersoftware.beyondcompare", "4.4.7", "4.5", false},
        {"com.scootersoftware.beyondcompare", "5.0", "4.9", false},
        {"COM.ScooterSoftware.BeyondCompare", "4.4.7", "5.0", true},
        {"net.maxon.cinema4d", "2024.4", "2025.0", true},
        {"com.techsmith.camtasia", "..23.1", "24", true}, // empty parts are skipped
        {"com.techsmith.camtasia", "", "24", false},
        {"com.techsmith.camtasia", "23.1", std::nullopt, false},
        {"com.techsmith.camtasia", "v23.1", "24.0", false},
        {"com.techsmith.camtasia", "23.1", "24 beta", false},
        // Applications outside the list never count, nor does a row without an identifier
        // (the developers' own identifiers are configuration and may be left empty).
        {"com.example.app", "1.0", "9.0", false},
        {"", "1.0", "9.0", false},
    });
}

TEST(AppInventoryItemReview, MajorVersionUpgradeOfTheTwoComponentPublisher) {
    constexpr std::string_view id = "com.captureone.captureone16";
    expectMajorUpgrades({
        {id, "16.4.2", "16.5.0", true},
        {id, "16.4.2", "16.4.3", false},
        {id, "16.4.2", "17.0", true},
        {id, "16.5", "16.4.9", false},
        {id, "16.4", "16.4", false},
        // Without a second number on either side every offer counts.
        {id, "16", "16.0.1", true},
        {id, "16.x.2", "16.4", true},
        {id, "16.4", "17", true},
        {id, "16.4.2", std::nullopt, false},
        {"COM.CaptureOne.CaptureOne16", "16.4.2", "16.5.0", true},
    });
}

TEST(AppInventoryItemReview, MajorVersionUpgradeSkipsYearNumbering) {
    constexpr std::string_view id = "com.cleverfiles.diskdrill";
    expectMajorUpgrades({
        {id, "5.4.1", "6.0.2", true},
        {id, "5.4.1", "5.9", false},
        {id, "2024.1", "2025.1", false},
        {id, "1899.1", "1900.1", false},
        {id, "5", "6.0", false}, // both must carry a dot
        {id, "5.4.1", std::nullopt, false},
        {id, "5.4.1", "not a version", false},
    });

    // The offered marketing version of the offered release is preferred to the plain text.
    auto item = makeTestItem([](Item& i) {
        i.bundleIdentifier = std::string("com.cleverfiles.diskdrill");
        i.version = "5.4.1";
        i.latestVersion = "5.5";
        i.latestVersionMetadata = AppVersionMetadata{.marketingVersion = "6.0"};
    });
    EXPECT_TRUE(item.isMajorVersionUpgrade());
    item.latestVersionMetadata = AppVersionMetadata{.marketingVersion = "5.6"};
    item.latestVersion = "6.0";
    EXPECT_FALSE(item.isMajorVersionUpgrade());
}

TEST(AppInventoryItemReview, OperatingSystemReviewFollowsTheOffersCompatibilityEvidence) {
    const auto withEvidence = [](std::optional<bool> requiresReview) {
        return makeTestItem([&](Item& item) {
            const UpdateCompatibilityEvidence evidence{
                .sourceURL = testURL("https://example.com/compatibility.json"),
                .context = {.architecture = "arm64", .systemVersion = "26.1"},
                .requiresOperatingSystemReview = requiresReview,
            };
            item.latestVersionMetadata =
                AppVersionMetadata{.marketingVersion = "2.0", .compatibilityEvidence = evidence};
        });
    };

    const auto reviewed = withEvidence(true);
    EXPECT_TRUE(reviewed.requiresOperatingSystemReview());
    EXPECT_EQ(reviewed.operatingSystemReviewMessage(),
              "This update source was reviewed for earlier macOS versions. Compatibility with "
              "macOS 26.1 has not been confirmed. The app may not work correctly after updating. "
              "You can choose to continue with this update.");

    for (const auto& item :
         {withEvidence(false), withEvidence(std::nullopt), makeTestItem([](Item& i) {
              i.latestVersionMetadata = AppVersionMetadata{.marketingVersion = "2.0"};
          }),
          makeTestItem()}) {
        EXPECT_FALSE(item.requiresOperatingSystemReview());
        EXPECT_EQ(item.operatingSystemReviewMessage(), std::nullopt);
    }
}

TEST(AppInventoryItemReview, DigestPinnedDownloadsNeedAReviewStep) {
    const auto environment = emptyEnvironment();
    EXPECT_TRUE(adHocCaskItem().installRequiresReview(environment));
    EXPECT_TRUE(publisherRepositoryItem().installRequiresReview(environment));

    // A team-signed offer with a digest is not a pinned download of its own kind.
    EXPECT_FALSE(makeTestItemOfferingUpdate("2.0").installRequiresReview(environment));
    EXPECT_FALSE(makeTestItem().installRequiresReview(environment));
}

TEST(AppInventoryItemReview, ApplicationsWithRecordsOfTheirOwnSkipTheDigestRules) {
    const auto environment = emptyEnvironment();

    // Kerlig with an update is decided by its licence record alone, which needs the publisher's
    // team signature: a pinned ad-hoc download does not ask for review.
    auto kerlig = adHocCaskItem();
    kerlig.bundleIdentifier = "com.electron.Kerlig";
    ASSERT_TRUE(kerlig.hasAvailableUpdate(environment));
    EXPECT_TRUE(kerlig.hasKerligUpdate(environment));
    EXPECT_FALSE(kerlig.installRequiresReview(environment));

    // Without an update it goes through the ordinary rules.
    kerlig.updateStatus = Item::UpdateStatus::current;
    kerlig.latestVersion.reset();
    ASSERT_FALSE(kerlig.hasAvailableUpdate(environment));
    EXPECT_FALSE(kerlig.hasKerligUpdate(environment));
    EXPECT_TRUE(kerlig.installRequiresReview(environment));

    // The emulator is decided by its consent record alone, which needs its catalog install policy.
    auto emulator = adHocCaskItem();
    emulator.bundleIdentifier = "com.yuzu-emu.yuzu";
    EXPECT_FALSE(emulator.installRequiresReview(environment));
    emulator.bundleIdentifier = "com.yuzu-emu.Yuzu"; // compared exactly
    EXPECT_TRUE(emulator.installRequiresReview(environment));
}

} // namespace
} // namespace veltrane
