// In-app update support, administrator-installed vendor packages and the Homebrew cask install
// paths of an inventory item.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using Item = AppInventoryItem;
using Adjust = std::function<void(Item&)>;
using Policy = CatalogUpdatePolicy;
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

Policy storedPolicy(Policy::Management management, std::optional<Policy::VendorAction> action) {
    Policy policy;
    policy.management = management;
    policy.vendorAction = action;
    return policy;
}

// --- supportsInAppInstall ---

// CleanMyMac 5 offering an update it installs itself: the publisher's updater is opened for it.
Item cleanMyMacOffering(const Adjust& adjust) {
    auto item = makeTestItemOfferingUpdate("5.1");
    item.bundleIdentifier = "com.macpaw.CleanMyMac5";
    item.teamIdentifier = "ABCDE12345";
    item.updateDownloadURL.reset();
    item.expectedUpdateSHA256.reset();
    adjust(item);
    return item;
}

TEST(InAppInstallSupportTest, PublisherTableNeedsVendorManagedOpenApplicationAndThePublisherTeam) {
    const auto environment = appleSiliconEnvironment();
    const std::vector<Case> cases = {
        // The publisher's team is configuration the build has not supplied, so no copy is taken
        // for the publisher's own.
        {"built-in vendor-managed policy, a signed copy", [](Item&) {}, false},
        {"another team", [](Item& item) { item.teamIdentifier = "ABCDE12345"; }, false},
        {"stored standard policy",
         [](Item& item) {
             item.catalogUpdatePolicy = storedPolicy(Policy::Management::standard, std::nullopt);
         },
         false},
        {"vendor-managed, but the action opens the homepage",
         [](Item& item) {
             item.catalogUpdatePolicy = storedPolicy(Policy::Management::vendorManaged,
                                                     Policy::VendorAction::openHomepage);
         },
         false},
        {"invalid signature", [](Item& item) { item.signingStatus = Item::SigningStatus::invalid; },
         false},
        {"no update offered",
         [](Item& item) {
             item.updateStatus = Item::UpdateStatus::current;
             item.latestVersion.reset();
         },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanMyMacOffering(c.adjust).supportsInAppInstall(environment), c.expected)
            << c.name;
    }
}

TEST(InAppInstallSupportTest, ViberWithoutReviewedUpdateIsJudgedByTheLaterSteps) {
    const auto environment = appleSiliconEnvironment();
    auto viber = makeTestItemOfferingUpdate("20.0");
    viber.bundleIdentifier = "com.viber.osx";
    viber.updateDownloadURL.reset();
    viber.catalogUpdatePolicy =
        storedPolicy(Policy::Management::vendorManaged, Policy::VendorAction::openNativeAccess);
    // The package containment holds this reviewed application back while its publisher's team is
    // not configured in the build, so nothing is offered to install in the application.
    EXPECT_FALSE(viber.supportsInAppInstall(environment));
    viber.signingStatus = Item::SigningStatus::unsigned_;
    EXPECT_FALSE(viber.supportsInAppInstall(environment));
}

TEST(InAppInstallSupportTest, VendorPortalActionsNeedOnlyAValidSignature) {
    const auto environment = appleSiliconEnvironment();
    for (const auto action :
         {Policy::VendorAction::openNativeAccess, Policy::VendorAction::openIZotopeProductPortal}) {
        auto item = makeTestItemOfferingUpdate("2.0");
        item.updateDownloadURL.reset();
        item.teamIdentifier.reset();
        item.signingStatus = Item::SigningStatus::managed;
        item.catalogUpdatePolicy = storedPolicy(Policy::Management::vendorManaged, action);
        EXPECT_TRUE(item.supportsInAppInstall(environment)) << toRawValue(action);
        item.signingStatus = Item::SigningStatus::invalid;
        EXPECT_FALSE(item.supportsInAppInstall(environment)) << toRawValue(action);
    }
}

TEST(InAppInstallSupportTest, SparkleFrameworkUpdateNeedsTeamSignatureAndSecureDownload) {
    const auto environment = appleSiliconEnvironment();
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = Item::UpdateChannel::sparkle;
    item.expectedUpdateSHA256.reset();
    ASSERT_TRUE(item.usesSparkleFrameworkInstall(environment));
    EXPECT_TRUE(item.supportsInAppInstall(environment));

    item.updateDownloadURL = testURL("http://example.com/downloads/Example-2.0.zip");
    EXPECT_FALSE(item.supportsInAppInstall(environment));
    item.updateDownloadURL.reset();
    EXPECT_FALSE(item.supportsInAppInstall(environment));
}

// A signed Tauri application whose offered download has no artifact of its own, so its update is
// handed off; the vendor-managed artifacts decide whether the hand-off can be driven.
Item tauriOffering(const std::function<void(UpdateArtifact&)>& adjustArtifact) {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = Item::UpdateChannel::tauri;
    item.updateDownloadURL.reset();
    item.expectedUpdateSHA256.reset();
    UpdateArtifact artifact;
    artifact.downloadURL = testURL("https://example.com/downloads/Example-2.0.app.tar.gz");
    artifact.vendorArchiveSignature = "signature";
    artifact.disposition = UpdateArtifactDisposition::vendorManaged;
    adjustArtifact(artifact);
    item.availableUpdateArtifacts = {artifact};
    return item;
}

TEST(InAppInstallSupportTest, TauriHandOffNeedsASignedVendorManagedSecureArtifact) {
    const auto environment = appleSiliconEnvironment();
    EXPECT_TRUE(tauriOffering([](UpdateArtifact&) {}).supportsInAppInstall(environment));

    const std::vector<std::pair<const char*, std::function<void(UpdateArtifact&)>>> refused = {
        {"automatic disposition",
         [](UpdateArtifact& artifact) {
             artifact.disposition = UpdateArtifactDisposition::automatic;
         }},
        {"blank vendor signature",
         [](UpdateArtifact& artifact) { artifact.vendorArchiveSignature = " "; }},
        {"plain HTTP download",
         [](UpdateArtifact& artifact) {
             artifact.downloadURL = testURL("http://example.com/Example-2.0.app.tar.gz");
         }},
        {"no download location", [](UpdateArtifact& artifact) { artifact.downloadURL.reset(); }},
    };
    for (const auto& [name, adjust] : refused) {
        EXPECT_FALSE(tauriOffering(adjust).supportsInAppInstall(environment)) << name;
    }
    auto unsignedCopy = tauriOffering([](UpdateArtifact&) {});
    unsignedCopy.teamIdentifier.reset();
    EXPECT_FALSE(unsignedCopy.supportsInAppInstall(environment));
}

TEST(InAppInstallSupportTest, UpdatesTheApplicationInstallsItselfNeedNoHandOffSupport) {
    const auto environment = appleSiliconEnvironment();
    // A signed zip the application installs on its own route is no hand-off.
    EXPECT_FALSE(makeTestItemOfferingUpdate("2.0").supportsInAppInstall(environment));
    // Without an update there is nothing to carry out.
    EXPECT_FALSE(makeTestItem().supportsInAppInstall(environment));
}

// --- Administrator-installed vendor packages ---

TEST(InAppInstallSupportTest, CommandLineToolsRowIsAnAdministratorInstalledPackage) {
    const auto row = [](CatalogInventoryAdapter adapter, std::string packageID, std::string path) {
        return makeTestItem([&](Item& item) {
            CatalogNestedItemIdentity nested;
            nested.adapter = adapter;
            nested.kind = "component";
            nested.packageID = packageID;
            nested.installedPath = path;
            item.catalogUpdatePolicy = Policy{};
            item.catalogUpdatePolicy->nestedItem = nested;
        });
    };
    const std::string packageID = "com.apple.pkg.CLTools_Executables";
    const std::string path = "/Library/Developer/CommandLineTools";
    EXPECT_TRUE(row(CatalogInventoryAdapter::xcode, packageID, path)
                    .isAdministratorInstalledVendorPackage());
    EXPECT_FALSE(row(CatalogInventoryAdapter::xcode, packageID, path + "/")
                     .isAdministratorInstalledVendorPackage());
    EXPECT_FALSE(row(CatalogInventoryAdapter::xcode, "com.apple.pkg.Xcode", path)
                     .isAdministratorInstalledVendorPackage());
    EXPECT_FALSE(row(CatalogInventoryAdapter::java, packageID, path)
                     .isAdministratorInstalledVendorPackage());
    EXPECT_FALSE(makeTestItem().isAdministratorInstalledVendorPackage());
}

// --- Homebrew cask install paths ---

// A directly installed, validly signed copy whose Homebrew cask is confirmed, offering a secure
// download.
Item confirmedCaskOffering(const Adjust& adjust) {
    auto item = makeTestItemOfferingUpdate("2.0");
    item.updateChannel = Item::UpdateChannel::homebrewCask;
    item.homebrewCaskToken = "example";
    item.confirmsHomebrewCaskInstallation = true;
    adjust(item);
    return item;
}

TEST(InAppInstallSupportTest, CaskInstallPathsFollowTokenConfirmationAndCatalogVeto) {
    const auto environment = appleSiliconEnvironment();
    struct CaskCase {
        const char* name;
        Adjust adjust;
        bool throughCask;
        bool byDirectDownload;
    };
    const std::vector<CaskCase> cases = {
        {"confirmed cask with a signed secure download", [](Item&) {}, true, true},
        {"empty token still counts", [](Item& item) { item.homebrewCaskToken = ""; }, true, true},
        {"no token", [](Item& item) { item.homebrewCaskToken.reset(); }, false, false},
        {"unconfirmed cask", [](Item& item) { item.confirmsHomebrewCaskInstallation = false; },
         false, false},
        {"catalog says the cask cannot install the advertised version",
         [](Item& item) {
             item.catalogUpdatePolicy = Policy{};
             item.catalogUpdatePolicy->packageManagerCannotInstallAdvertisedVersion = true;
         },
         false, false},
        {"Logitech driver host",
         [](Item& item) { item.bundleIdentifier = "com.logi.optionsplus.driverhost"; }, false,
         false},
        {"formula channel",
         [](Item& item) { item.updateChannel = Item::UpdateChannel::homebrewFormula; }, false,
         false},
        {"plain HTTP download",
         [](Item& item) {
             item.updateDownloadURL = testURL("http://example.com/downloads/Example-2.0.zip");
         },
         true, false},
        {"no download", [](Item& item) { item.updateDownloadURL.reset(); }, true, false},
        {"blank team identifier", [](Item& item) { item.teamIdentifier = " "; }, true, false},
        {"unsigned copy", [](Item& item) { item.signingStatus = Item::SigningStatus::unsigned_; },
         true, false},
        {"needs assisted installation", [](Item& item) { item.requiresAssistedInstall = true; },
         true, false},
    };
    for (const auto& c : cases) {
        const auto item = confirmedCaskOffering(c.adjust);
        EXPECT_EQ(item.canUpdateThroughHomebrewCask(), c.throughCask) << c.name;
        EXPECT_EQ(item.canUpdateHomebrewCaskByDirectDownload(environment), c.byDirectDownload)
            << c.name;
        EXPECT_EQ(item.canInstallHomebrewCaskUpdateDirectly(environment), c.byDirectDownload)
            << c.name;
    }
}

TEST(InAppInstallSupportTest, OfficeApplicationWithConfirmedCaskIsNeverInstalledDirectly) {
    const auto environment = appleSiliconEnvironment();
    auto word = confirmedCaskOffering([](Item& item) {
        item.bundleIdentifier = "com.microsoft.Word";
        item.homebrewCaskToken = "microsoft-word";
    });
    EXPECT_TRUE(word.canUpdateHomebrewCaskByDirectDownload(environment));
    EXPECT_FALSE(word.canInstallHomebrewCaskUpdateDirectly(environment));

    // A blank token does not name the cask the copy belongs to.
    auto blankToken = word;
    blankToken.homebrewCaskToken = " ";
    EXPECT_TRUE(blankToken.canInstallHomebrewCaskUpdateDirectly(environment));
    // Another application with the same cask conditions may be installed directly.
    auto other = word;
    other.bundleIdentifier = "com.example.app";
    EXPECT_TRUE(other.canInstallHomebrewCaskUpdateDirectly(environment));
}

} // namespace
} // namespace veltrane
