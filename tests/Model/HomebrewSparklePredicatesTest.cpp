// Homebrew ownership, Sparkle signature material and routes, code-signing and beta predicates of
// an inventory item.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/NativeSparkleHostPresentation.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Adjust = std::function<void(Item&)>;
using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::testURL;

InventoryRuleEnvironment appleSiliconEnvironment() {
    InventoryRuleEnvironment environment;
    environment.hostArchitecture = VeltraneArchitecture::arm64;
    return environment;
}

struct Case {
    const char* name;
    Adjust adjust;
    bool expected;
};

// --- Homebrew ownership ---

Item caskItem(const Adjust& adjust) {
    auto item = makeTestItem([](Item& item) {
        item.updateChannel = Item::UpdateChannel::homebrewCask;
        item.homebrewCaskToken = "example";
    });
    adjust(item);
    return item;
}

TEST(HomebrewSparklePredicatesTest, HomebrewOwnershipFollowsChannelTokenConfirmationAndSource) {
    const std::vector<Case> cases = {
        {"empty token, unconfirmed, direct source", [](Item& item) { item.homebrewCaskToken = ""; },
         false},
        {"empty token, Homebrew source",
         [](Item& item) {
             item.homebrewCaskToken = "";
             item.source = Item::Source::homebrew;
         },
         true},
        {"no token at all",
         [](Item& item) {
             item.homebrewCaskToken.reset();
             item.source = Item::Source::homebrew;
             item.confirmsHomebrewCaskInstallation = true;
         },
         false},
        {"confirmed cask of a directly installed copy",
         [](Item& item) { item.confirmsHomebrewCaskInstallation = true; }, true},
        {"RealVNC Connect in any letter case",
         [](Item& item) {
             item.bundleIdentifier = "com.RealVNC.RVNCConnect";
             item.source = Item::Source::homebrew;
             item.confirmsHomebrewCaskInstallation = true;
         },
         false},
        {"Logitech plug-in service",
         [](Item& item) {
             item.bundleIdentifier = "com.logi.pluginservice";
             item.source = Item::Source::homebrew;
         },
         false},
        {"catalog says the cask cannot install the advertised version",
         [](Item& item) {
             item.source = Item::Source::homebrew;
             item.catalogUpdatePolicy = CatalogUpdatePolicy{};
             item.catalogUpdatePolicy->packageManagerCannotInstallAdvertisedVersion = true;
         },
         false},
        {"tracked formula",
         [](Item& item) {
             item.updateChannel = Item::UpdateChannel::homebrewFormula;
             item.path = "homebrew-formula:wget";
         },
         true},
        {"formula without its kind key",
         [](Item& item) { item.updateChannel = Item::UpdateChannel::homebrewFormula; }, false},
        {"Sparkle channel from Homebrew",
         [](Item& item) {
             item.updateChannel = Item::UpdateChannel::sparkle;
             item.source = Item::Source::homebrew;
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caskItem(c.adjust).isHomebrewManaged(), c.expected) << c.name;
    }
}

TEST(HomebrewSparklePredicatesTest, FormulaWithoutKindKeyIsUntracked) {
    auto item = makeTestItem([](Item& item) {
        item.updateChannel = Item::UpdateChannel::homebrewFormula;
        item.path = "/opt/homebrew/bin/wget";
    });
    EXPECT_TRUE(item.isUntrackedHomebrewFormulaItem());
    item.path = "homebrew-formula:wget";
    EXPECT_FALSE(item.isUntrackedHomebrewFormulaItem());
    item.updateChannel = Item::UpdateChannel::homebrewCask;
    item.path = "/Applications/Example.app";
    EXPECT_FALSE(item.isUntrackedHomebrewFormulaItem());
}

TEST(HomebrewSparklePredicatesTest, StrandedCaskUpdateNeedsCatalogVetoConfirmedCaskAndNoRoute) {
    const auto environment = appleSiliconEnvironment();
    auto item = caskItem([](Item& item) {
        item.confirmsHomebrewCaskInstallation = true;
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->packageManagerCannotInstallAdvertisedVersion = true;
        item.updateStatus = Item::UpdateStatus::updateAvailable;
        item.latestVersion = "2.0";
    });
    EXPECT_TRUE(item.isStrandedHomebrewCaskUpdate(environment));

    auto unconfirmed = item;
    unconfirmed.confirmsHomebrewCaskInstallation = false;
    EXPECT_FALSE(unconfirmed.isStrandedHomebrewCaskUpdate(environment));

    auto withoutVeto = item;
    withoutVeto.catalogUpdatePolicy.reset();
    EXPECT_FALSE(withoutVeto.isStrandedHomebrewCaskUpdate(environment));

    // A Microsoft AutoUpdate item always has a route of its own.
    auto withRoute = item;
    withRoute.updateChannel = Item::UpdateChannel::microsoftAutoUpdate;
    EXPECT_FALSE(withRoute.isStrandedHomebrewCaskUpdate(environment));
}

// --- Signing and release notes ---

TEST(HomebrewSparklePredicatesTest, ValidTeamSignatureNeedsValidOrManagedStatusAndNonBlankTeam) {
    const std::vector<Case> cases = {
        {"valid with team", [](Item&) {}, true},
        {"managed with team", [](Item& item) { item.signingStatus = Item::SigningStatus::managed; },
         true},
        {"valid with blank team", [](Item& item) { item.teamIdentifier = " \n"; }, false},
        {"valid without team", [](Item& item) { item.teamIdentifier.reset(); }, false},
        {"invalid with team", [](Item& item) { item.signingStatus = Item::SigningStatus::invalid; },
         false},
        {"unsigned with team",
         [](Item& item) { item.signingStatus = Item::SigningStatus::unsigned_; }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeTestItem(c.adjust).hasValidTeamSignature(), c.expected) << c.name;
    }
}

TEST(HomebrewSparklePredicatesTest, ReleaseNotesAreANonBlankSummaryOrALink) {
    EXPECT_FALSE(makeTestItem().hasReleaseNotes());
    EXPECT_FALSE(
        makeTestItem([](Item& item) { item.releaseNotesSummary = "  \n"; }).hasReleaseNotes());
    EXPECT_TRUE(
        makeTestItem([](Item& item) { item.releaseNotesSummary = "Fixes."; }).hasReleaseNotes());
    EXPECT_TRUE(makeTestItem([](Item& item) {
                    item.releaseNotesURL = testURL("https://example.com/notes");
                }).hasReleaseNotes());
}

// --- Sparkle signature material ---

TEST(HomebrewSparklePredicatesTest, SignatureMaterialPairsTheEdDSAKeyFirstThenTheDSAKey) {
    const auto sparkle = [](const Adjust& adjust) {
        return makeTestItem([&](Item& item) {
            item.updateChannel = Item::UpdateChannel::sparkle;
            adjust(item);
        });
    };
    const std::vector<Case> cases = {
        {"EdDSA key and signature",
         [](Item& item) {
             item.sparklePublicEDKey = "key";
             item.sparkleArchiveSignature = "sig";
         },
         true},
        {"EdDSA key with blank signature beside complete DSA material",
         [](Item& item) {
             item.sparklePublicEDKey = "key";
             item.sparkleArchiveSignature = " ";
             item.sparklePublicDSAKey = "dsa";
             item.sparkleArchiveDSASignature = "dsasig";
         },
         false},
        {"blank EdDSA key falls back to DSA material",
         [](Item& item) {
             item.sparklePublicEDKey = "\t";
             item.sparklePublicDSAKey = "dsa";
             item.sparkleArchiveDSASignature = "dsasig";
         },
         true},
        {"DSA key without signature", [](Item& item) { item.sparklePublicDSAKey = "dsa"; }, false},
        {"signatures without keys",
         [](Item& item) {
             item.sparkleArchiveSignature = "sig";
             item.sparkleArchiveDSASignature = "dsasig";
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sparkle(c.adjust).hasSparkleSignatureMaterial(), c.expected) << c.name;
    }
    // Only Sparkle items carry Sparkle signature material.
    auto direct = sparkle(cases[0].adjust);
    direct.updateChannel = Item::UpdateChannel::direct;
    EXPECT_FALSE(direct.hasSparkleSignatureMaterial());
}

// --- Sparkle routes ---

// A validly signed Sparkle application offering a stable disk image over HTTPS from an HTTPS
// feed, with no EdDSA material and no pinned digest, so nothing but its own updater verifies it.
Item unverifiedSparkleDiskImageItem() {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = Item::UpdateChannel::sparkle;
    item.appcastURL = testURL("https://example.com/appcast.xml");
    item.updateDownloadURL = testURL("https://example.com/downloads/Example-2.0.dmg");
    item.expectedUpdateSHA256.reset();
    return item;
}

NativeSparkleHostPresentation unverifyingSparkle2Host() {
    NativeSparkleHostPresentation presentation;
    presentation.identifier = "com.example.app";
    presentation.supportsSparkle2 = true;
    return presentation;
}

InventoryRuleEnvironment environmentPresenting(std::optional<NativeSparkleHostPresentation> host) {
    auto environment = appleSiliconEnvironment();
    environment.nativeSparkleHostPresentation = [host](const Item&) { return host; };
    return environment;
}

enum class SparkleRoute { none, signedSparkle, verifiedDiskImage, framework };

SparkleRoute sparkleRoute(const Item& item, const InventoryRuleEnvironment& environment) {
    const bool diskImage = item.usesVerifiedSparkleDiskImageInstall(environment);
    const bool framework = item.usesSparkleFrameworkInstall(environment);
    EXPECT_FALSE(diskImage && framework) << "the two Sparkle routes exclude each other";
    if (diskImage) {
        return SparkleRoute::verifiedDiskImage;
    }
    if (framework) {
        return SparkleRoute::framework;
    }
    return item.hasSparkleSignatureMaterial() ? SparkleRoute::signedSparkle : SparkleRoute::none;
}

TEST(HomebrewSparklePredicatesTest, UnverifiedDiskImageBypassesOnlyAnUpdaterThatWouldNotVerify) {
    const auto item = unverifiedSparkleDiskImageItem();
    const auto host = unverifyingSparkle2Host();
    EXPECT_TRUE(item.sparkleUpdateLacksVerification(environmentPresenting(host)));
    EXPECT_TRUE(item.qualifiesForVerifiedSparkleDiskImageInstall(environmentPresenting(host)));
    EXPECT_EQ(sparkleRoute(item, environmentPresenting(host)), SparkleRoute::verifiedDiskImage);

    struct HostCase {
        const char* name;
        std::function<void(NativeSparkleHostPresentation&)> adjust;
    };
    const std::vector<HostCase> hostsThatVerify = {
        {"host declares an EdDSA key", [](auto& host) { host.edKey = "hostkey"; }},
        {"host carries a legacy key", [](auto& host) { host.hasLegacyKey = true; }},
        {"host verifies before extraction",
         [](auto& host) { host.verifiesBeforeExtraction = true; }},
        {"host requires a signed feed", [](auto& host) { host.requiresSignedFeed = true; }},
        {"host is Sparkle 1", [](auto& host) { host.supportsSparkle2 = false; }},
        {"host names another bundle", [](auto& host) { host.identifier = "com.example.other"; }},
        {"host identifier differs in letter case",
         [](auto& host) { host.identifier = "com.Example.app"; }},
    };
    for (const auto& c : hostsThatVerify) {
        auto changed = host;
        c.adjust(changed);
        EXPECT_EQ(sparkleRoute(item, environmentPresenting(changed)), SparkleRoute::framework)
            << c.name;
    }
    // No readable setup, or no way to read one: the framework route.
    EXPECT_EQ(sparkleRoute(item, environmentPresenting(std::nullopt)), SparkleRoute::framework);
    EXPECT_EQ(sparkleRoute(item, appleSiliconEnvironment()), SparkleRoute::framework);
}

TEST(HomebrewSparklePredicatesTest, DiskImageRouteRefusesOffersOutsideItsConditions) {
    const auto environment = environmentPresenting(unverifyingSparkle2Host());
    const std::vector<std::pair<const char*, Adjust>> cases = {
        {"plain HTTP feed",
         [](Item& item) { item.appcastURL = testURL("http://example.com/appcast.xml"); }},
        {"no feed", [](Item& item) { item.appcastURL.reset(); }},
        {"self-updating application",
         [](Item& item) { item.bundleIdentifier = "pl.maketheweb.CleanShotX"; }},
        {"latest version reads as a beta", [](Item& item) { item.latestVersion = "2.0 beta 3"; }},
        {"package download",
         [](Item& item) {
             item.updateDownloadURL = testURL("https://example.com/downloads/Example-2.0.pkg");
         }},
        {"plain HTTP download",
         [](Item& item) {
             item.updateDownloadURL = testURL("http://example.com/downloads/Example-2.0.dmg");
         }},
        {"needs assisted installation", [](Item& item) { item.requiresAssistedInstall = true; }},
        {"App Store copy", [](Item& item) { item.source = Item::Source::appStore; }},
        {"FileUtils", [](Item& item) { item.bundleIdentifier = "ag.zigz.fileutils"; }},
    };
    for (const auto& [name, adjust] : cases) {
        auto item = unverifiedSparkleDiskImageItem();
        adjust(item);
        EXPECT_FALSE(item.qualifiesForVerifiedSparkleDiskImageInstall(environment)) << name;
        EXPECT_FALSE(item.usesVerifiedSparkleDiskImageInstall(environment)) << name;
    }
}

TEST(HomebrewSparklePredicatesTest, EdDSAKeyedUpdateQualifiesOnlyWhenTheHostKeyMatches) {
    auto item = unverifiedSparkleDiskImageItem();
    item.sparklePublicEDKey = " edkey\n";
    item.sparkleArchiveSignature = "signature";
    auto host = unverifyingSparkle2Host();
    host.edKey = "edkey ";
    EXPECT_TRUE(item.qualifiesForVerifiedSparkleDiskImageInstall(environmentPresenting(host)));
    host.edKey = "otherkey";
    EXPECT_FALSE(item.qualifiesForVerifiedSparkleDiskImageInstall(environmentPresenting(host)));
    host.edKey.reset();
    EXPECT_FALSE(item.qualifiesForVerifiedSparkleDiskImageInstall(environmentPresenting(host)));

    // With the host key matching but no archive signature there is nothing to check it against.
    host.edKey = "edkey";
    item.sparkleArchiveSignature.reset();
    EXPECT_FALSE(item.qualifiesForVerifiedSparkleDiskImageInstall(environmentPresenting(host)));
}

TEST(HomebrewSparklePredicatesTest, SignedSparkleUpdateTakesNeitherBypassRoute) {
    auto item = unverifiedSparkleDiskImageItem();
    item.sparklePublicEDKey = "edkey";
    item.sparkleArchiveSignature = "signature";
    auto host = unverifyingSparkle2Host();
    host.edKey = "edkey";
    const auto environment = environmentPresenting(host);
    EXPECT_FALSE(item.sparkleUpdateLacksVerification(environment));
    EXPECT_EQ(sparkleRoute(item, environment), SparkleRoute::signedSparkle);

    // The same material on a copy whose signature is not valid leaves the update unverified.
    item.signingStatus = Item::SigningStatus::invalid;
    EXPECT_TRUE(item.sparkleUpdateLacksVerification(environment));
    EXPECT_EQ(sparkleRoute(item, environment), SparkleRoute::framework);
}

TEST(HomebrewSparklePredicatesTest, MissingSignatureMaterialLacksVerificationDespiteTeamSignature) {
    const auto item = unverifiedSparkleDiskImageItem();
    ASSERT_TRUE(item.hasValidTeamSignature());
    EXPECT_TRUE(item.sparkleUpdateLacksVerification(appleSiliconEnvironment()));
}

TEST(HomebrewSparklePredicatesTest, SparkleRoutesApplyOnlyToUpdatesOfOtherApplications) {
    const auto environment = environmentPresenting(unverifyingSparkle2Host());
    auto own = unverifiedSparkleDiskImageItem();
    own.bundleIdentifier = "com.Zantiva-Technologies.veltrane";
    EXPECT_EQ(sparkleRoute(own, environment), SparkleRoute::none);
    EXPECT_FALSE(own.sparkleUpdateLacksVerification(environment));

    auto current = unverifiedSparkleDiskImageItem();
    current.updateStatus = Item::UpdateStatus::current;
    current.latestVersion.reset();
    EXPECT_EQ(sparkleRoute(current, environment), SparkleRoute::none);

    // A pinned-digest archive is a verified direct download: no Sparkle route is needed.
    auto pinned = unverifiedSparkleDiskImageItem();
    pinned.expectedUpdateSHA256 = std::string(64, 'a');
    ASSERT_TRUE(pinned.hasVerifiedDirectDownload(environment));
    EXPECT_EQ(sparkleRoute(pinned, environment), SparkleRoute::none);
    EXPECT_FALSE(pinned.sparkleUpdateLacksVerification(environment));
}

// --- Assisted installation ---

TEST(HomebrewSparklePredicatesTest, AssistedInstallationReasons) {
    const auto environment = appleSiliconEnvironment();
    const std::vector<Case> cases = {
        {"ordinary update", [](Item&) {}, false},
        {"flagged for assisted install", [](Item& item) { item.requiresAssistedInstall = true; },
         true},
        {"not notarized",
         [](Item& item) {
             item.updateArtifactNotarizationStatus = ArtifactNotarizationStatus::notNotarized;
         },
         true},
        {"notarization unverified",
         [](Item& item) {
             item.updateArtifactNotarizationStatus = ArtifactNotarizationStatus::unverified;
         },
         false},
        {"notarization check failed",
         [](Item& item) {
             item.updateArtifactNotarizationStatus = ArtifactNotarizationStatus::failed;
         },
         false},
        {"the emulator, exactly", [](Item& item) { item.bundleIdentifier = "com.yuzu-emu.yuzu"; },
         true},
        {"the emulator in other letter case",
         [](Item& item) { item.bundleIdentifier = "com.Yuzu-emu.yuzu"; }, false},
        {"Kerlig with an update, any letter case",
         [](Item& item) { item.bundleIdentifier = "com.electron.Kerlig"; }, true},
        {"Kerlig without an update",
         [](Item& item) {
             item.bundleIdentifier = "com.electron.kerlig";
             item.updateStatus = Item::UpdateStatus::current;
             item.latestVersion.reset();
         },
         false},
    };
    for (const auto& c : cases) {
        auto item = makeTestItemOfferingUpdate("2.0");
        c.adjust(item);
        EXPECT_EQ(item.requiresAssistedInstallation(environment), c.expected) << c.name;
        EXPECT_EQ(item.requiresAssistedDirectInstallation(environment), c.expected) << c.name;
    }
}

// --- Beta offers ---

AppReleaseMetadata release(std::optional<std::string> version, std::optional<std::string> build) {
    AppReleaseMetadata metadata;
    metadata.version = std::move(version);
    metadata.build = std::move(build);
    return metadata;
}

TEST(HomebrewSparklePredicatesTest, BetaOfferIsRecognisedByChannelOrByMatchingTheBetaRelease) {
    const auto environment = appleSiliconEnvironment();
    const auto offering = [](const Adjust& adjust) {
        auto item = makeTestItemOfferingUpdate("2.1");
        item.updateChannel = Item::UpdateChannel::sparkle;
        adjust(item);
        return item;
    };
    const std::vector<Case> cases = {
        {"no beta release known", [](Item&) {}, false},
        {"beta version matches, no offered build",
         [](Item& item) { item.betaRelease = release("2.1", "210"); }, true},
        {"beta build matches, no beta version",
         [](Item& item) {
             item.latestBuild = "210";
             item.betaRelease = release(std::nullopt, "210");
         },
         true},
        {"all four present, version matches but build differs",
         [](Item& item) {
             item.latestBuild = "209";
             item.betaRelease = release("2.1", "210");
         },
         false},
        {"all four present and equal",
         [](Item& item) {
             item.latestBuild = "210";
             item.betaRelease = release("2.1", "210");
         },
         true},
        {"beta release of another version",
         [](Item& item) { item.betaRelease = release("2.2", "220"); }, false},
        {"offered metadata says release candidate",
         [](Item& item) {
             item.latestVersionMetadata = AppVersionMetadata{};
             item.latestVersionMetadata->releaseChannel = AppReleaseChannel::releaseCandidate;
         },
         true},
        {"no update offered",
         [](Item& item) {
             item.updateStatus = Item::UpdateStatus::current;
             item.latestVersion.reset();
             item.betaRelease = release("2.1", "210");
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offering(c.adjust).latestIsBetaRelease(environment), c.expected) << c.name;
    }
}

TEST(HomebrewSparklePredicatesTest, IdenticalGAAndBetaOffersAreNeverABetaUpdate) {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = Item::UpdateChannel::sparkle;
    item.latestBuild = "200";
    item.gaRelease = release("2.0", "200");
    item.betaRelease = release("2.0", "200");
    EXPECT_FALSE(item.latestIsBetaRelease(appleSiliconEnvironment()));
}

// --- Installed copy ahead of its cask ---

Item selfUpdatedCaskItem() {
    auto item = makeTestItem([](Item& item) {
        item.updateChannel = Item::UpdateChannel::homebrewCask;
        item.source = Item::Source::homebrew;
        item.homebrewCaskToken = "example";
        item.confirmsHomebrewCaskInstallation = true;
        item.homebrewCaskVersion = " 1.2.0,45 ";
        item.version = "1.3.0";
        item.build = "130";
    });
    return item;
}

TEST(HomebrewSparklePredicatesTest, InstalledCopyAheadOfItsCaskGivesBothVersions) {
    const auto environment = appleSiliconEnvironment();
    const auto lead = selfUpdatedCaskItem().installedVersionAheadOfHomebrewCask(environment);
    ASSERT_TRUE(lead);
    EXPECT_EQ(lead->caskVersion, "1.2.0");
    EXPECT_EQ(lead->installedVersion, "1.3.0");

    const std::vector<std::pair<const char*, Adjust>> noLead = {
        {"cask as new as the copy", [](Item& item) { item.homebrewCaskVersion = "1.3.0"; }},
        {"cask newer than the copy", [](Item& item) { item.homebrewCaskVersion = "1.4.0"; }},
        {"blank cask version", [](Item& item) { item.homebrewCaskVersion = "  "; }},
        {"empty cask token", [](Item& item) { item.homebrewCaskToken = ""; }},
        {"unconfirmed cask", [](Item& item) { item.confirmsHomebrewCaskInstallation = false; }},
        {"an update is pending",
         [](Item& item) { item.updateStatus = Item::UpdateStatus::updateAvailable; }},
        {"a newer release is offered",
         [](Item& item) {
             item.latestVersionMetadata = AppVersionMetadata{};
             item.latestVersionMetadata->marketingVersion = "1.4.0";
         }},
    };
    for (const auto& [name, adjust] : noLead) {
        auto item = selfUpdatedCaskItem();
        adjust(item);
        EXPECT_EQ(item.installedVersionAheadOfHomebrewCask(environment), std::nullopt) << name;
    }
}

// --- The presentation record ---

TEST(HomebrewSparklePredicatesTest, HostPresentationComparesAndHashesEveryField) {
    testing::expectEveryFieldCounts<NativeSparkleHostPresentation>(
        unverifyingSparkle2Host(), {
                                       [](auto& host) { host.identifier = "com.example.other"; },
                                       [](auto& host) { host.edKey = "key"; },
                                       [](auto& host) { host.hasLegacyKey = true; },
                                       [](auto& host) { host.verifiesBeforeExtraction = true; },
                                       [](auto& host) { host.requiresSignedFeed = true; },
                                       [](auto& host) { host.supportsSparkle2 = false; },
                                   });
}

} // namespace
} // namespace veltrane
