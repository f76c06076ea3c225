#include "Veltrane/Model/AppInventoryItemPresentation.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Veltrane/Model/InventoryRuleEnvironment.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Status = Item::UpdateStatus;
using Channel = Item::UpdateChannel;
using testing::makeTestItem;

// --- Texts and symbols of the enumerations ---

TEST(AppInventoryItemPresentationTest, StatusTitlesHelpAndSymbols) {
    struct Case {
        Status status;
        std::string_view title;
        std::string_view symbol;
        std::string_view helpStart;
    };
    const Case cases[] = {
        {Status::current, "Current", "checkmark.circle", "Veltrane did not find a newer update"},
        {Status::updateAvailable, "Update Available", "arrow.down.circle",
         "A newer version is available"},
        {Status::downloaded, "Downloaded", "tray.and.arrow.down",
         "The update has finished downloading"},
        {Status::installed, "Installed", "checkmark.seal", "The update finished installing."},
        {Status::installerOpened, "Installer Opened", "shippingbox", "The installer is open."},
        // Titled "Manual", unlike its stored label "Unknown".
        {Status::unknown, "Manual", "safari", "Veltrane cannot check or install this update"},
        {Status::appStoreManaged, "App Store Managed", "bag", "This app gets updates from the App"},
        {Status::systemManaged, "Managed by macOS", "desktopcomputer", "macOS updates this item."},
        {Status::selfManaged, "Self-Managed", "arrow.triangle.2.circlepath.circle",
         "This app's publisher handles updates."},
        {Status::unsupported, "Unsupported", "nosign", "Veltrane cannot update this item."},
        {Status::discontinued, "Discontinued", "info.circle",
         "The developer no longer maintains this app."},
        {Status::requiresAdministrator, "Requires Administrator", "lock.shield",
         "An administrator must approve this update"},
        {Status::sourceConflict, "Source Conflict", "exclamationmark.shield",
         "Veltrane cannot tell whether you installed this app from the App Store or with "
         "Homebrew."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRawValue(c.status));
        EXPECT_EQ(localizedTitle(c.status), c.title);
        EXPECT_EQ(symbolName(c.status), c.symbol);
        EXPECT_TRUE(localizedHelp(c.status).starts_with(c.helpStart)) << localizedHelp(c.status);
    }
    EXPECT_EQ(localizedHelp(Status::systemManaged),
              "macOS updates this item. Open System Settings > General > Software Update to check "
              "for updates.");
}

TEST(AppInventoryItemPresentationTest, ChannelSourceTitlesTitlesHelpAndSymbols) {
    struct Case {
        Channel channel;
        std::string_view sourceTitle;
        std::string_view symbol;
    };
    const Case cases[] = {
        {Channel::appStore, "App Store", "bag"},
        {Channel::microsoftAutoUpdate, "Microsoft AutoUpdate",
         "arrow.triangle.2.circlepath.circle"},
        {Channel::microsoftTeams, "Microsoft Teams AutoUpdate", "person.3.sequence.fill"},
        {Channel::googleSoftwareUpdate, "Google Software Update",
         "arrow.triangle.2.circlepath.circle"},
        // The source is named "Adobe", not after the stored "Adobe Remote Update Manager".
        {Channel::adobeRemoteUpdateManager, "Adobe", "arrow.triangle.2.circlepath.circle"},
        {Channel::microsoftEdgeUpdater, "Microsoft EdgeUpdater",
         "arrow.triangle.2.circlepath.circle"},
        {Channel::dockerDesktop, "Docker Desktop", "shippingbox"},
        {Channel::tauri, "Tauri", "app.badge"},
        {Channel::electron, "Electron", "cpu"},
        {Channel::mozilla, "Mozilla", "globe"},
        {Channel::sparkle, "Sparkle", "sparkles"},
        {Channel::homebrewCask, "Homebrew", "mug"},
        {Channel::homebrewFormula, "Homebrew", "terminal"},
        {Channel::npm, "npm", "shippingbox"},
        // Stored in lower case, shown capitalised.
        {Channel::composer, "Composer", "shippingbox"},
        {Channel::cargo, "Rust / Cargo", "shippingbox"},
        {Channel::go, "Go", "shippingbox"},
        {Channel::python, "Python", "shippingbox"},
        {Channel::trackedSource, "Tracked Source", "link.badge.plus"},
        {Channel::direct, "Direct", "link"},
        {Channel::system, "macOS", "desktopcomputer"},
        {Channel::unknown, "Unknown", "questionmark.circle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRawValue(c.channel));
        EXPECT_EQ(updateChannelSourceTitle(c.channel), c.sourceTitle);
        EXPECT_EQ(symbolName(c.channel), c.symbol);
        const bool homebrew =
            c.channel == Channel::homebrewCask || c.channel == Channel::homebrewFormula;
        if (!homebrew) {
            EXPECT_EQ(localizedTitle(c.channel), c.sourceTitle);
        }
        if (c.channel != Channel::direct) {
            EXPECT_EQ(localizedHelp(c.channel), c.sourceTitle);
        }
    }
    // The title tells the two Homebrew channels apart; the source title does not.
    EXPECT_EQ(localizedTitle(Channel::homebrewCask), "Homebrew Cask");
    EXPECT_EQ(localizedTitle(Channel::homebrewFormula), "Homebrew Formula");
    EXPECT_EQ(localizedHelp(Channel::homebrewFormula), "Homebrew");
    EXPECT_EQ(localizedHelp(Channel::direct),
              "Updates come from the publisher. A download link is shown when an installer URL is "
              "available. Use the available update action to see how this app can be updated.");
}

TEST(AppInventoryItemPresentationTest, SourceAndSigningTexts) {
    using Source = Item::Source;
    using Signing = Item::SigningStatus;
    struct SourceCase {
        Source source;
        std::string_view title;
        std::string_view help;
    };
    const SourceCase sources[] = {
        {Source::appStore, "App Store", "App Store"},
        {Source::testFlight, "TestFlight", "TestFlight"},
        {Source::direct, "Direct",
         "Distributed outside the App Store and Homebrew. Available update actions vary by app; "
         "Direct does not guarantee automatic installation."},
        {Source::homebrew, "Homebrew", "Homebrew"},
        {Source::system, "macOS", "macOS"},
    };
    for (const auto& c : sources) {
        EXPECT_EQ(localizedTitle(c.source), c.title);
        EXPECT_EQ(localizedHelp(c.source), c.help);
    }
    const std::pair<Signing, std::string_view> signing[] = {
        {Signing::valid, "Signed"},      {Signing::managed, "Managed"},
        {Signing::invalid, "Not Valid"}, {Signing::unsigned_, "Unsigned"},
        {Signing::unknown, "Unknown"},
    };
    for (const auto& [status, text] : signing) {
        EXPECT_EQ(displayText(status), text);
    }
}

// --- The status a row presents ---

TEST(AppInventoryItemPresentationTest, DisplayedUpdateStatus) {
    struct Case {
        std::string_view name;
        Item item;
        Status expected;
    };
    const Case cases[] = {
        {"installed shows as current",
         makeTestItem([](Item& i) { i.updateStatus = Status::installed; }), Status::current},
        {"a direct current row whose check failed is manual",
         makeTestItem([](Item& i) { i.updateCheckError = "The feed could not be read."; }),
         Status::unknown},
        {"a blank check error is no error",
         makeTestItem([](Item& i) { i.updateCheckError = " \n"; }), Status::current},
        {"a failed check does not hide an offered update", makeTestItem([](Item& i) {
             i.updateStatus = Status::updateAvailable;
             i.updateCheckError = "The feed could not be read.";
         }),
         Status::updateAvailable},
        {"a TestFlight row is not distributed through the App Store", makeTestItem([](Item& i) {
             i.source = Item::Source::testFlight;
             i.updateChannel = Channel::appStore;
             i.updateCheckError = "The checker failed.";
         }),
         Status::unknown},
        {"an App Store row with a failed check keeps its status", makeTestItem([](Item& i) {
             i.source = Item::Source::appStore;
             i.updateChannel = Channel::appStore;
             i.updateCheckError = "The checker failed.";
         }),
         Status::current},
        {"an App Store managed row shows as current", makeTestItem([](Item& i) {
             i.source = Item::Source::appStore;
             i.updateChannel = Channel::appStore;
             i.updateStatus = Status::appStoreManaged;
         }),
         Status::current},
        {"any other stored status is shown as it is",
         makeTestItem([](Item& i) { i.updateStatus = Status::requiresAdministrator; }),
         Status::requiresAdministrator},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.displayedUpdateStatus(), c.expected) << c.name;
    }
}

TEST(AppInventoryItemPresentationTest, InstalledRowReadsAsCurrent) {
    const Item item = makeTestItem([](Item& i) { i.updateStatus = Status::installed; });
    const Status shown = item.displayedUpdateStatus();
    EXPECT_EQ(localizedTitle(shown), "Current");
    EXPECT_EQ(symbolName(shown), "checkmark.circle");
    EXPECT_EQ(item.updateStatusDescription(InventoryRuleEnvironment{}), "Current");
}

// --- The one-line status description ---

TEST(AppInventoryItemPresentationTest, UpdateStatusDescription) {
    const std::string sourceUnavailable(updateSourceUnavailableCheckError);
    const std::string verifying(verifyingInstallerCheckError);
    const auto appStoreRow = [](Item& i) {
        i.source = Item::Source::appStore;
        i.updateChannel = Channel::appStore;
    };
    struct Case {
        std::string_view name;
        Item item;
        std::string_view expected;
    };
    const Case cases[] = {
        {"the unavailable-source message wins over any status", makeTestItem([&](Item& i) {
             i.updateStatus = Status::updateAvailable;
             i.updateCheckError = sourceUnavailable;
         }),
         "Update source unavailable"},
        {"the unavailable-source message wins over a staging build", makeTestItem([&](Item& i) {
             i.bundleIdentifier = "com.zantiva-technologies.veltrane.staging";
             i.updateCheckError = sourceUnavailable;
         }),
         "Update source unavailable"},
        {"the verifying message, even on a current row",
         makeTestItem([&](Item& i) { i.updateCheckError = verifying; }), "Verifying installer"},
        {"messages are compared as whole texts", makeTestItem([&](Item& i) {
             i.updateStatus = Status::updateAvailable;
             i.updateCheckError = verifying + " ";
         }),
         "Update Available"},
        {"staging build, compared ignoring case", makeTestItem([](Item& i) {
             i.bundleIdentifier = "com.Zantiva-Technologies.Veltrane.Staging.UI";
             i.updateCheckError = "The feed could not be read.";
         }),
         "Local Build"},
        {"another build of the maker is no staging build", makeTestItem([](Item& i) {
             i.bundleIdentifier = "com.zantiva-technologies.veltrane.staging.helper";
         }),
         "Current"},
        {"a direct current row whose check failed",
         makeTestItem([](Item& i) { i.updateCheckError = "The feed could not be read."; }),
         "Could not verify"},
        {"a held-back App Store offer explains itself before later rules",
         makeTestItem([&](Item& i) {
             appStoreRow(i);
             i.updateStatus = Status::updateAvailable;
             i.latestVersion = "2.0";
             i.updateCheckError = verifying;
             i.appStoreVerificationIssue = AppStoreVerificationIssue::checkerFailed;
             AppVersionMetadata offered;
             offered.marketingVersion = "2.0";
             UpdateCompatibilityEvidence evidence{
                 testing::testURL("https://example.com/compatibility.json")};
             evidence.available = true;
             evidence.minimumSystemVersion = "99.0";
             offered.compatibilityEvidence = evidence;
             i.latestVersionMetadata = offered;
         }),
         "This version requires a newer macOS"},
        {"an App Store row whose checker failed", makeTestItem([&](Item& i) {
             appStoreRow(i);
             i.appStoreVerificationIssue = AppStoreVerificationIssue::checkerFailed;
         }),
         "Could not verify"},
        {"an App Store row with another verification issue", makeTestItem([&](Item& i) {
             appStoreRow(i);
             i.updateStatus = Status::updateAvailable;
             i.appStoreVerificationIssue = AppStoreVerificationIssue::checkerUnavailable;
         }),
         "Update Available"},
        {"an App Store row with a check error but no issue", makeTestItem([&](Item& i) {
             appStoreRow(i);
             i.updateCheckError = "The checker failed.";
         }),
         "Current"},
        {"otherwise the title of the displayed status",
         makeTestItem([](Item& i) { i.updateStatus = Status::unknown; }), "Manual"},
    };
    const InventoryRuleEnvironment environment;
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.updateStatusDescription(environment), c.expected) << c.name;
    }
}

// --- The primary update action ---

// A team-less application whose assisted install downloads a digest-pinned release asset of its
// publisher's own repository: installed only after the user reviews it.
Item publisherRepositoryDownload() {
    Item item = testing::makeTestItemOfferingUpdate("2.0");
    item.teamIdentifier.reset();
    item.requiresAssistedInstall = true;
    item.updatePublisherIdentity =
        UpdatePublisherIdentity{"com.example.app", "ABCDE12345", 42, "example/app"};
    item.updateDownloadURL =
        testing::testURL("https://github.com/example/app/releases/download/v2.0/Example-2.0.zip");
    item.expectedUpdateSHA256 = std::string(64, 'a');
    return item;
}

const std::string reviewExplanation = "Review this update before continuing. If you approve, "
                                      "Veltrane will check and install it for you.";
const std::string verifiedDownloadExplanation =
    "Download the selected GitHub release and verify its published SHA-256 checksum. Manual "
    "installation is required when the source identity or installer format cannot use "
    "Veltrane's protected automatic replacement path.";
const std::string notNotarizedExplanation =
    "Download the exact GitHub release asset and verify its SHA-256 checksum. Apple has not "
    "notarized this build, so Veltrane will not install it automatically or bypass Gatekeeper.";

TEST(AppInventoryItemPresentationTest, PrimaryUpdateActionTitleAndExplanation) {
    using Notarization = Item::ArtifactNotarizationStatus;
    const auto notarized = [](Notarization status) {
        Item item = testing::makeTestItemOfferingUpdate("2.0");
        item.updateArtifactNotarizationStatus = status;
        return item;
    };
    const auto kerlig = [](Item item) {
        item.bundleIdentifier = "com.electron.Kerlig";
        return item;
    };
    const auto pinnedCask = [](std::optional<Notarization> notarization) {
        Item item = testing::makeTestItemOfferingUpdate("2.0");
        item.teamIdentifier.reset();
        item.source = Item::Source::homebrew;
        item.updateChannel = Channel::homebrewCask;
        item.homebrewCaskToken = "example";
        item.expectedUpdateSHA256 = std::string(64, 'b');
        item.updateArtifactNotarizationStatus = notarization;
        return item;
    };
    struct Case {
        std::string_view name;
        Item item;
        std::string_view title;
        std::string explanation;
    };
    const Case cases[] = {
        {"a plain verified download", testing::makeTestItemOfferingUpdate("2.0"),
         "Download Verified Update", verifiedDownloadExplanation},
        {"a build Apple did not notarize", notarized(Notarization::notNotarized),
         "Download for Review", notNotarizedExplanation},
        // Only a build known not to be notarized is held for review.
        {"a failed notarization check", notarized(Notarization::failed), "Download Verified Update",
         verifiedDownloadExplanation},
        {"an unverified notarization", notarized(Notarization::unverified),
         "Download Verified Update", verifiedDownloadExplanation},
        // The title names the pinned digest; the explanation is the general review sentence.
        {"a digest-pinned publisher repository download", publisherRepositoryDownload(),
         "Verify & Install", reviewExplanation},
        // Any other review: an ad-hoc signed cask whose download is pinned by a digest.
        {"an ad-hoc signed download pinned by a digest", pinnedCask(std::nullopt),
         "Trust & Install", reviewExplanation},
        // The review rows come before the notarization rows.
        {"a reviewed download of a build Apple did not notarize",
         pinnedCask(Notarization::notNotarized), "Trust & Install", reviewExplanation},
        {"Kerlig without a review step", kerlig(testing::makeTestItemOfferingUpdate("2.0")),
         "Download Verified Update", verifiedDownloadExplanation},
        // Without an available update Kerlig is titled like any other reviewed item.
        {"Kerlig under review without an available update",
         [&] {
             Item item = kerlig(pinnedCask(std::nullopt));
             item.updateStatus = Item::UpdateStatus::current;
             item.latestVersion.reset();
             return item;
         }(),
         "Trust & Install", reviewExplanation},
    };
    const InventoryRuleEnvironment environment;
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.primaryUpdateActionTitle(environment), c.title) << c.name;
        EXPECT_EQ(c.item.primaryUpdateActionExplanation(environment), c.explanation) << c.name;
    }
}

// --- The Obsidian vault of a plug-in row ---

TEST(AppInventoryItemPresentationTest, ObsidianVaultNameAndCaption) {
    const auto nestedRow = [](CatalogInventoryAdapter adapter, std::string scopePath) {
        return makeTestItem([&](Item& i) {
            CatalogUpdatePolicy policy;
            CatalogNestedItemIdentity identity;
            identity.adapter = adapter;
            identity.kind = "plugin";
            identity.scopePath = scopePath;
            policy.nestedItem = identity;
            i.catalogUpdatePolicy = policy;
        });
    };
    struct Case {
        std::string_view name;
        Item item;
        std::optional<std::string> vault;
    };
    const Case cases[] = {
        {"vault folder", nestedRow(CatalogInventoryAdapter::obsidian, "/Users/ana/Notes/Work"),
         "Work"},
        {"trailing separators", nestedRow(CatalogInventoryAdapter::obsidian, "/Users/ana/Work//"),
         "Work"},
        {"a folder name with spaces",
         nestedRow(CatalogInventoryAdapter::obsidian, "/Users/ana/My Vault"), "My Vault"},
        {"an empty scope names no folder", nestedRow(CatalogInventoryAdapter::obsidian, ""),
         std::nullopt},
        {"another adapter", nestedRow(CatalogInventoryAdapter::vscode, "/Users/ana/Work"),
         std::nullopt},
        {"no nested item", makeTestItem(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.obsidianVaultName(), c.vault) << c.name;
        const auto caption = c.item.obsidianVaultCaption();
        if (c.vault) {
            EXPECT_EQ(caption, "Obsidian vault: " + *c.vault) << c.name;
        } else {
            EXPECT_EQ(caption, std::nullopt) << c.name;
        }
    }
}

} // namespace
} // namespace veltrane
