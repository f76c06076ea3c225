// Download and install-route rules of an inventory item: GitHub release assets, verified and
// supported downloads, direct and publisher-package installs, automatic routes, hand-offs and
// the acceptance of download locations.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Model/PublisherDownloadURLAcceptance.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Adjust = std::function<void(Item&)>;
using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::testURL;

constexpr std::string_view digest =
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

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

// The plain validly signed item offering version 2.0 from `url`.
Item offering(std::string_view url, const Adjust& adjust = {}) {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateDownloadURL = testURL(url);
    if (adjust) {
        adjust(item);
    }
    return item;
}

// --- GitHub release assets ---

TEST(InstallRouteRulesTest, GitHubReleaseAssetPathsAreRecognisedByTheirShape) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://github.com/owner/repo/releases/download/v1.0/App.zip", true},
        {"https://github.com/owner/repo/releases/download/v1.0", true},
        {"https://GitHub.com/owner/repo/Releases/Download/v1.0/App.zip", true},
        {"HTTPS://github.com/owner/repo/releases/download/v1.0/App.zip", true},
        {"https://github.com/owner/repo/releases/latest/download/App.zip", true},
        {"https://github.com/owner/repo/releases/latest/download", false},
        {"https://github.com/owner/repo/releases/v1.0/name/App.zip", false},
        {"https://github.com/owner/repo/archive/download/v1.0/App.zip", false},
        {"https://github.com/owner/repo/releases/download", false},
        {"http://github.com/owner/repo/releases/download/v1.0/App.zip", false},
        {"https://example.com/owner/repo/releases/download/v1.0/App.zip", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(offering(url).isGitHubReleaseAssetURL(), expected) << url;
    }
    EXPECT_FALSE(makeTestItem().isGitHubReleaseAssetURL());
}

constexpr std::string_view gitHubAsset =
    "https://github.com/owner/repo/releases/download/v2.0/Example-2.0.zip";

UpdateArtifact artifactAt(std::string_view url,
                          const std::function<void(UpdateArtifact&)>& adjust) {
    UpdateArtifact artifact;
    artifact.downloadURL = testURL(url);
    artifact.version = "2.0";
    adjust(artifact);
    return artifact;
}

TEST(InstallRouteRulesTest, GitHubAssetIsVerifiedOnlyByItsOwnUpdateMetadata) {
    const auto environment = appleSiliconEnvironment();
    const auto asset = [](Item::UpdateChannel channel,
                          std::optional<UpdateArtifact> artifact = std::nullopt) {
        return offering(gitHubAsset, [&](Item& item) {
            item.updateChannel = channel;
            if (artifact) {
                item.availableUpdateArtifacts = {*artifact};
            }
        });
    };
    const auto checksum = [](std::string text) {
        return artifactAt(gitHubAsset, [&](UpdateArtifact& artifact) {
            artifact.publisherChecksum = std::move(text);
        });
    };
    EXPECT_FALSE(asset(Item::UpdateChannel::electron, checksum("sha512:" + std::string(128, 'a')))
                     .isUnverifiedGitHubReleaseAsset(environment));
    EXPECT_TRUE(asset(Item::UpdateChannel::electron, checksum(std::string(digest)))
                    .isUnverifiedGitHubReleaseAsset(environment));
    EXPECT_TRUE(asset(Item::UpdateChannel::electron).isUnverifiedGitHubReleaseAsset(environment));
    EXPECT_FALSE(asset(Item::UpdateChannel::sparkle).isUnverifiedGitHubReleaseAsset(environment));
    EXPECT_TRUE(asset(Item::UpdateChannel::direct).isUnverifiedGitHubReleaseAsset(environment));

    const auto signedArtifact = [](UpdateArtifactDisposition disposition) {
        return artifactAt(gitHubAsset, [&](UpdateArtifact& artifact) {
            artifact.vendorArchiveSignature = "signature";
            artifact.disposition = disposition;
        });
    };
    EXPECT_FALSE(
        asset(Item::UpdateChannel::tauri, signedArtifact(UpdateArtifactDisposition::automatic))
            .isUnverifiedGitHubReleaseAsset(environment));
    EXPECT_TRUE(
        asset(Item::UpdateChannel::tauri, signedArtifact(UpdateArtifactDisposition::reviewFirst))
            .isUnverifiedGitHubReleaseAsset(environment));
    EXPECT_TRUE(asset(Item::UpdateChannel::tauri).isUnverifiedGitHubReleaseAsset(environment));

    // A download elsewhere is no GitHub asset at all.
    EXPECT_FALSE(offering("https://example.com/Example-2.0.zip", [](Item& item) {
                     item.updateChannel = Item::UpdateChannel::direct;
                 }).isUnverifiedGitHubReleaseAsset(environment));
}

// --- Verified direct downloads ---

TEST(InstallRouteRulesTest, VerifiedDirectDownloadNeedsSignedArchivePinnedDigestAndUpdate) {
    const auto environment = appleSiliconEnvironment();
    const std::vector<Case> cases = {
        {"signed 7z with digest",
         [](Item& item) { item.updateDownloadURL = testURL("https://example.com/App-2.0.7z"); },
         true},
        {"signed zip with prefixed digest",
         [](Item& item) { item.expectedUpdateSHA256 = "sha256:" + std::string(digest); }, true},
        {"signed compressed tar",
         [](Item& item) { item.updateDownloadURL = testURL("https://example.com/App-2.0.tar.gz"); },
         true},
        {"signed package",
         [](Item& item) { item.updateDownloadURL = testURL("https://example.com/App-2.0.pkg"); },
         false},
        {"plain HTTP",
         [](Item& item) { item.updateDownloadURL = testURL("http://example.com/App-2.0.zip"); },
         false},
        {"malformed digest", [](Item& item) { item.expectedUpdateSHA256 = "abc"; }, false},
        {"no digest", [](Item& item) { item.expectedUpdateSHA256.reset(); }, false},
        {"unsigned copy",
         [](Item& item) {
             item.signingStatus = Item::SigningStatus::unsigned_;
             item.teamIdentifier.reset();
         },
         false},
        {"no update offered",
         [](Item& item) {
             item.updateStatus = Item::UpdateStatus::current;
             item.latestVersion.reset();
         },
         false},
        {"this application itself",
         [](Item& item) { item.bundleIdentifier = "com.zantiva-technologies.VELTRANE"; }, false},
    };
    for (const auto& c : cases) {
        auto item = makeTestItemOfferingUpdate("2.0");
        c.adjust(item);
        EXPECT_EQ(item.hasVerifiedDirectDownload(environment), c.expected) << c.name;
    }
}

TEST(InstallRouteRulesTest, SelfUpdatingApplicationLacksAVerifiedDownloadUntilItHasOne) {
    const auto environment = appleSiliconEnvironment();
    auto item = makeTestItemOfferingUpdate("2.0");
    item.bundleIdentifier = "pl.maketheweb.CleanShotX";
    EXPECT_FALSE(item.lacksVerifiedDirectDownload(environment));
    item.expectedUpdateSHA256.reset();
    EXPECT_TRUE(item.lacksVerifiedDirectDownload(environment));
    // Applications that do not update themselves never lack one.
    item.bundleIdentifier = "com.example.app";
    EXPECT_FALSE(item.lacksVerifiedDirectDownload(environment));
}

// --- Supported downloads and direct installs ---

TEST(InstallRouteRulesTest, SupportedDownloadsAreArchivesPackagesAndCompressedTars) {
    const auto environment = appleSiliconEnvironment();
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://example.com/App.dmg", true},    {"https://example.com/App.ZIP", true},
        {"https://example.com/App.7z", true},     {"https://example.com/App.pkg", true},
        {"https://example.com/App.mpkg", true},   {"https://example.com/App.tgz", true},
        {"https://example.com/App.tar.xz", true}, {"https://example.com/App.tar", false},
        {"https://example.com/App.exe", false},   {"https://example.com/download", false},
        {"http://example.com/App.dmg", true},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(offering(url).hasSupportedUpdateDownload(environment), expected) << url;
    }
    EXPECT_FALSE(makeTestItem().hasSupportedUpdateDownload(environment));
    EXPECT_FALSE(offering("https://example.com/App.dmg", [](Item& item) {
                     item.bundleIdentifier = "com.realvnc.RVNCConnect";
                 }).hasSupportedUpdateDownload(environment));
}

TEST(InstallRouteRulesTest, DirectInstallIsForUnsignedAppsImagesAndZips) {
    const auto environment = appleSiliconEnvironment();
    const auto unsignedApp = [](const Adjust& adjust) {
        auto item = makeTestItemOfferingUpdate("2.0");
        item.signingStatus = Item::SigningStatus::unsigned_;
        item.teamIdentifier.reset();
        item.expectedUpdateSHA256.reset();
        item.updateDownloadURL = testURL("https://example.com/Example.app");
        adjust(item);
        return item;
    };
    const std::vector<Case> cases = {
        {"unsigned app bundle on the direct channel", [](Item&) {}, true},
        {"unsigned disk image from an unconfirmed cask",
         [](Item& item) {
             item.updateChannel = Item::UpdateChannel::homebrewCask;
             item.updateDownloadURL = testURL("https://example.com/Example.dmg");
         },
         true},
        {"copy with a team identifier", [](Item& item) { item.teamIdentifier = "ABCDE12345"; },
         false},
        {"package download",
         [](Item& item) { item.updateDownloadURL = testURL("https://example.com/Example.pkg"); },
         false},
        {"vendor-managed catalog policy",
         [](Item& item) {
             item.catalogUpdatePolicy = CatalogUpdatePolicy{};
             item.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
         },
         false},
        {"needs assisted installation", [](Item& item) { item.requiresAssistedInstall = true; },
         false},
        {"Homebrew-managed cask",
         [](Item& item) {
             item.updateChannel = Item::UpdateChannel::homebrewCask;
             item.homebrewCaskToken = "example";
             item.source = Item::Source::homebrew;
         },
         false},
        {"Sparkle channel", [](Item& item) { item.updateChannel = Item::UpdateChannel::sparkle; },
         false},
        {"no download", [](Item& item) { item.updateDownloadURL.reset(); }, false},
        {"this application itself",
         [](Item& item) { item.bundleIdentifier = "com.zantiva-technologies.veltrane"; }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unsignedApp(c.adjust).canInstallDirectDownload(environment), c.expected)
            << c.name;
    }
}

// --- Automatic routes and hand-offs ---

TEST(InstallRouteRulesTest, VendorUpdaterChannelsAlwaysHaveAnAutomaticRoute) {
    const auto environment = appleSiliconEnvironment();
    for (const auto channel :
         {Item::UpdateChannel::microsoftAutoUpdate, Item::UpdateChannel::googleSoftwareUpdate,
          Item::UpdateChannel::adobeRemoteUpdateManager, Item::UpdateChannel::dockerDesktop}) {
        const auto item = makeTestItem([&](Item& item) { item.updateChannel = channel; });
        EXPECT_TRUE(item.hasAutomaticInstallRoute(environment)) << toRawValue(channel);
    }
}

TEST(InstallRouteRulesTest, AutomaticRouteForDownloadsTheApplicationCanInstallItself) {
    const auto environment = appleSiliconEnvironment();
    const std::vector<Case> cases = {
        {"signed zip", [](Item&) {}, true},
        {"signed zip without a digest", [](Item& item) { item.expectedUpdateSHA256.reset(); },
         true},
        {"signed package of an uncovered publisher",
         [](Item& item) { item.updateDownloadURL = testURL("https://example.com/App-2.0.pkg"); },
         false},
        {"unsigned zip",
         [](Item& item) {
             item.signingStatus = Item::SigningStatus::unsigned_;
             item.teamIdentifier.reset();
         },
         false},
        {"assisted install with a pinned digest",
         [](Item& item) { item.requiresAssistedInstall = true; }, true},
        {"assisted install without a digest",
         [](Item& item) {
             item.requiresAssistedInstall = true;
             item.expectedUpdateSHA256.reset();
         },
         false},
        {"unsupported file",
         [](Item& item) { item.updateDownloadURL = testURL("https://example.com/App-2.0.exe"); },
         false},
        {"no download", [](Item& item) { item.updateDownloadURL.reset(); }, false},
        {"this application itself",
         [](Item& item) { item.bundleIdentifier = "com.zantiva-technologies.veltrane"; }, false},
    };
    for (const auto& c : cases) {
        auto item = makeTestItemOfferingUpdate("2.0");
        c.adjust(item);
        EXPECT_EQ(item.hasAutomaticInstallRoute(environment), c.expected) << c.name;
    }
}

TEST(InstallRouteRulesTest, HandOffWhenNoRouteOfTheApplicationInstallsTheUpdate) {
    const auto environment = appleSiliconEnvironment();
    const auto signedPackage = [](const Adjust& adjust) {
        auto item = makeTestItemOfferingUpdate("2.0");
        item.updateDownloadURL = testURL("https://example.com/App-2.0.pkg");
        adjust(item);
        return item;
    };
    const std::vector<Case> cases = {
        {"signed package of an uncovered publisher", [](Item&) {}, false},
        {"the same, vendor-managed",
         [](Item& item) {
             item.catalogUpdatePolicy = CatalogUpdatePolicy{};
             item.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
         },
         true},
        {"the same, in the hand-off set",
         [](Item& item) { item.bundleIdentifier = "com.hnc.Discord"; }, true},
        {"self-updating application",
         [](Item& item) { item.bundleIdentifier = "com.valvesoftware.steam"; }, true},
        {"RealVNC Connect", [](Item& item) { item.bundleIdentifier = "com.realvnc.rvncconnect"; },
         true},
        {"unsigned app installed by replacement",
         [](Item& item) {
             item.signingStatus = Item::SigningStatus::unsigned_;
             item.teamIdentifier.reset();
             item.updateDownloadURL = testURL("https://example.com/Example.app");
         },
         true},
        {"Homebrew-managed vendor-managed cask",
         [](Item& item) {
             item.updateChannel = Item::UpdateChannel::homebrewCask;
             item.homebrewCaskToken = "example";
             item.source = Item::Source::homebrew;
             item.catalogUpdatePolicy = CatalogUpdatePolicy{};
             item.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
         },
         false},
        {"verified direct download beside a vendor-managed policy",
         [](Item& item) {
             item.updateDownloadURL = testURL("https://example.com/App-2.0.zip");
             item.catalogUpdatePolicy = CatalogUpdatePolicy{};
             item.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
         },
         false},
        {"self-updating cask copy without a supported download",
         [](Item& item) {
             item.homebrewCaskAutoUpdates = true;
             item.updateDownloadURL.reset();
         },
         true},
        {"self-updating cask copy whose cask is confirmed",
         [](Item& item) {
             item.homebrewCaskAutoUpdates = true;
             item.confirmsHomebrewCaskInstallation = true;
             item.updateDownloadURL.reset();
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signedPackage(c.adjust).requiresUpdateHandOff(environment), c.expected) << c.name;
    }
}

TEST(InstallRouteRulesTest,
     CaskThatCannotDeliverTheAdvertisedVersionHandsOffOnlyWhenItUpdatesItself) {
    const auto environment = appleSiliconEnvironment();
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = Item::UpdateChannel::homebrewCask;
    item.homebrewCaskToken = "example";
    item.confirmsHomebrewCaskInstallation = true;
    item.catalogUpdatePolicy = CatalogUpdatePolicy{};
    item.catalogUpdatePolicy->packageManagerCannotInstallAdvertisedVersion = true;
    item.updateDownloadURL.reset();
    EXPECT_FALSE(item.requiresUpdateHandOff(environment));
    item.homebrewCaskAutoUpdates = true;
    EXPECT_TRUE(item.requiresUpdateHandOff(environment));
    // With a file the installers accept, the application takes the update itself.
    item.updateDownloadURL = testURL("https://example.com/App-2.0.zip");
    EXPECT_FALSE(item.requiresUpdateHandOff(environment));
}

// --- Publisher install paths ---

TEST(InstallRouteRulesTest, PublisherInstallPathHoldsForItemsNoPublisherConditionCovers) {
    const auto environment = appleSiliconEnvironment();
    EXPECT_TRUE(makeTestItemOfferingUpdate("2.0").usesPublisherInstallPath(true, environment));
    EXPECT_TRUE(makeTestItemOfferingUpdate("2.0").installsThroughPublisherPath(environment));

    auto google = makeTestItem(
        [](Item& item) { item.updateChannel = Item::UpdateChannel::googleSoftwareUpdate; });
    EXPECT_TRUE(google.usesPublisherInstallPath(true, environment));
    google.downloadedUpdateURL = URL::fileURL("/tmp/Example.dmg", false);
    EXPECT_FALSE(google.usesPublisherInstallPath(true, environment));
    google.downloadedUpdateURL.reset();
    google.updateDownloadURL = testURL("https://example.com/Example.dmg");
    EXPECT_FALSE(google.usesPublisherInstallPath(true, environment));

    auto oneDrive = offering("https://example.com/OneDrive.pkg",
                             [](Item& item) { item.bundleIdentifier = "com.microsoft.onedrive"; });
    EXPECT_FALSE(oneDrive.usesPublisherInstallPath(false, environment));

    auto realVNC = makeTestItemOfferingUpdate("2.0");
    realVNC.bundleIdentifier = "com.RealVNC.rvncconnect";
    EXPECT_FALSE(realVNC.usesPublisherInstallPath(true, environment));
    EXPECT_FALSE(realVNC.installsThroughPublisherPath(environment));
}

// --- Accepted download locations ---

TEST(InstallRouteRulesTest, UncoveredItemAcceptsEverySecureLocationAndNoPlainOne) {
    const auto environment = appleSiliconEnvironment();
    const auto item = makeTestItemOfferingUpdate("2.0");
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://example.com/downloads/Example-2.0.zip", true},
        {"https://cdn.example.net/mirror/Example-2.0.zip", true},
        {"HTTPS://other.example.org/x", true},
        {"http://example.com/downloads/Example-2.0.zip", false},
        {"ftp://example.com/Example-2.0.zip", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(isAcceptedGeneralPublisherURL(testURL(url), true, item, environment), expected)
            << url;
        EXPECT_EQ(item.isAcceptedPublisherDownloadURL(testURL(url), environment), expected) << url;
    }
    auto realVNC = item;
    realVNC.bundleIdentifier = "com.realvnc.RVNCCONNECT";
    EXPECT_FALSE(realVNC.isAcceptedPublisherDownloadURL(
        testURL("https://example.com/downloads/Example-2.0.zip"), environment));
}

TEST(InstallRouteRulesTest, WarpItemWithoutOfferOrDownloadedFileFallsThroughToTheLaterRules) {
    const auto environment = appleSiliconEnvironment();
    const auto warp = makeTestItem([](Item& item) {
        item.bundleIdentifier = "dev.warp.Warp-Stable";
        item.latestVersion = "2.0";
    });
    EXPECT_TRUE(
        warp.isAcceptedPublisherDownloadURL(testURL("https://example.com/Warp.dmg"), environment));
}

} // namespace
} // namespace veltrane
