#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Vendors/Adobe/AdobeRules.h"
#include "Veltrane/Vendors/AndroidStudio/AndroidStudioRules.h"
#include "Veltrane/Vendors/Maxon/MaxonRules.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"
#include "Veltrane/Vendors/Blackmagic/BlackmagicRules.h"
#include "Veltrane/Vendors/Boom3D/Boom3DRules.h"
#include "Veltrane/Vendors/Cascadeur/CascadeurRules.h"
#include "Veltrane/Vendors/Cisco/CiscoRules.h"
#include "Veltrane/Vendors/CleanMyMac/CleanMyMacRules.h"
#include "Veltrane/Vendors/CuaDriver/CuaDriverRules.h"
#include "Veltrane/Vendors/Discord/DiscordRules.h"
#include "Veltrane/Vendors/Dropbox/DropboxRules.h"
#include "Veltrane/Vendors/Figma/FigmaRules.h"
#include "Veltrane/Vendors/FileUtils/FileUtilsRules.h"
#include "Veltrane/Vendors/FuseT/FuseTRules.h"
#include "Veltrane/Vendors/GoogleChrome/GoogleChromeRules.h"
#include "Veltrane/Vendors/Hermes/HermesRules.h"
#include "Veltrane/Vendors/Logitech/LogitechRules.h"
#include "Veltrane/Vendors/Kagi/KagiRules.h"
#include "Veltrane/Vendors/NetBird/NetBirdRules.h"
#include "Veltrane/Vendors/OpenWebStart/OpenWebStartRules.h"
#include "Veltrane/Vendors/PCloud/PCloudRules.h"
#include "Veltrane/Vendors/Paragon/ParagonRules.h"
#include "Veltrane/Vendors/Parsec/ParsecRules.h"
#include "Veltrane/Vendors/QNAP/QNAPRules.h"
#include "Veltrane/Vendors/RealVNC/RealVNCRules.h"
#include "Veltrane/Vendors/SourceForge/SourceForgeRules.h"
#include "Veltrane/Vendors/Synology/SynologyRules.h"
#include "Veltrane/Vendors/TikTok/TikTokRules.h"
#include "Veltrane/Vendors/TinkerTool/TinkerToolRules.h"
#include "Veltrane/Vendors/Topaz/TopazRules.h"
#include "Veltrane/Vendors/VMware/VMwareRules.h"
#include "Veltrane/Vendors/Viber/ViberRules.h"
#include "Veltrane/Vendors/Warp/WarpRules.h"
#include "Veltrane/Vendors/ZeroTier/ZeroTierRules.h"
#include "Veltrane/Vendors/Zoom/ZoomRules.h"

#include "tests/support/InventoryItemFixtures.h"

// Until each vendor's rules are built, every item answers as an item of another publisher: no
// vendor identity, no publisher download, no vendor route.

namespace veltrane {
namespace {

using testing::makeTestItemOfferingUpdate;
using testing::testURL;

const URL& download() {
    static const URL url = testURL("https://example.com/downloads/Example-2.0.pkg");
    return url;
}

TEST(AdobeRules, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_FALSE(isAdobeSignedItem(item));
    EXPECT_FALSE(isAdobeRemoteUpdateManagerTarget(item, true));
    EXPECT_FALSE(requiresAdobeManualUpdateGuidance(item));
    EXPECT_FALSE(isAirExplorerPublisherPackage(item, std::nullopt));
    EXPECT_FALSE(isAirExplorerPublisherPackage(item, download()));
}

TEST(AndroidStudioRules, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_FALSE(isAndroidStudioApplicationItem(item));
    EXPECT_FALSE(isReviewedAndroidComponentItem(item));
}

TEST(VendorRulesBToD, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_EQ(blackmagicInstallerOwnership(item), std::nullopt);
    EXPECT_EQ(dropboxInstalledVersionMetadata(item), std::nullopt);
    EXPECT_FALSE(hasCuaDriverInPlaceUpdate(item));
    EXPECT_FALSE(isBoom3DItem(item));
    EXPECT_FALSE(isCascadeurPublisherDownloadItem(item));
    EXPECT_FALSE(isCiscoSecureClientItem(item));
    EXPECT_FALSE(isCleanMyMacPublisherArchive(item, download()));
    EXPECT_FALSE(isDaVinciResolveStandardInstall(item));
    EXPECT_FALSE(isDiscordSelfUpdatingItem(item));
    EXPECT_FALSE(isDiscordUpdateNewer(item));
    EXPECT_FALSE(isDropboxPublisherInstaller(item, download()));
}

TEST(VendorRulesEToL, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_FALSE(isFigmaItem(item));
    EXPECT_FALSE(isFigmaPublisherDownloadURL(download(), "2.0"));
    EXPECT_FALSE(isFileUtilsEditionDownload(download(), FileUtilsEdition::sandbox));
    EXPECT_FALSE(isFileUtilsEditionDownload(download(), FileUtilsEdition::noSandbox));
    EXPECT_FALSE(isFuseTFSKitServer(item.bundleIdentifier, "ABCDE12345",
                                    AppInventoryItem::SigningStatus::valid));
    EXPECT_FALSE(isHermesAgentItem(item));
    EXPECT_FALSE(isLogiOptionsPlusItem(item));
    EXPECT_FALSE(isLogiTunePublisherDownloadItem(item, std::nullopt));
    EXPECT_FALSE(isOfficialChromeStableDownload(item));
    EXPECT_FALSE(isVerifiedFileUtilsItem(item));
}

TEST(MicrosoftRules, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_FALSE(isMicrosoftTeamsItem(item));
    EXPECT_FALSE(isMicrosoftTeamsPublisherPackage(download(), "2.0"));
    EXPECT_FALSE(isOneDriveProductionTier());
    EXPECT_FALSE(isOneDrivePublisherPackage(item));
    EXPECT_FALSE(isOneDrivePublisherPackageURL(download(), "2.0"));
    EXPECT_FALSE(isMicrosoftEdgePublisherPackageURL(download(), "131.0.2903.51",
                                                    MicrosoftEdgeReleaseChannel::stable));
}

TEST(MicrosoftRules, OfficeApplications) {
    for (const char* office :
         {"com.microsoft.word", "com.microsoft.excel", "com.microsoft.powerpoint",
          "com.microsoft.outlook", "com.microsoft.onenote.mac", "Com.Microsoft.Word"}) {
        EXPECT_TRUE(isMicrosoftOfficeBundleIdentifier(office)) << office;
    }
    // AutoUpdate applications that are not Office, and look-alikes.
    for (const char* other :
         {"com.microsoft.onedrive", "com.microsoft.autoupdate2", "com.microsoft.m365copilot",
          "com.microsoft.rdc.macos", "com.microsoft.onenote", "com.microsoft.word.beta", "",
          "com.example.app"}) {
        EXPECT_FALSE(isMicrosoftOfficeBundleIdentifier(other)) << other;
    }
    EXPECT_EQ(microsoftAutoUpdateApplicationTable().at("com.microsoft.onedrive"), "ONDR18");
    EXPECT_EQ(microsoftAutoUpdateApplicationTable().at("com.microsoft.autoupdate2"), "MSau04");
}

TEST(MicrosoftRules, EdgeChannelsByLowerCasedBundleIdentifier) {
    EXPECT_EQ(microsoftEdgeReleaseChannel("com.microsoft.edgemac"),
              MicrosoftEdgeReleaseChannel::stable);
    EXPECT_EQ(microsoftEdgeReleaseChannel("com.microsoft.edgemac.beta"),
              MicrosoftEdgeReleaseChannel::beta);
    EXPECT_EQ(microsoftEdgeReleaseChannel("com.microsoft.edgemac.canary"),
              MicrosoftEdgeReleaseChannel::canary);
    EXPECT_EQ(microsoftEdgeReleaseChannel("com.microsoft.edgemac.dev"),
              MicrosoftEdgeReleaseChannel::dev);
    EXPECT_EQ(microsoftEdgeReleaseChannel("com.microsoft.EdgeMac"), std::nullopt);
    EXPECT_EQ(microsoftEdgeReleaseChannel("com.microsoft.edgemac.nightly"), std::nullopt);
}

TEST(MaxonRules, StandInAnswersAsForAnotherPublisher) {
    EXPECT_FALSE(isMaxonCinema4DItem(makeTestItemOfferingUpdate()));
}

TEST(VendorRulesMToS, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_FALSE(hasNewerRealVNCConnectRelease(item));
    EXPECT_FALSE(isKagiReleaseCandidateFeedItem(item));
    EXPECT_FALSE(isNetBirdPublisherDownloadURL(item, *item.updateDownloadURL));
    EXPECT_FALSE(isNetBirdPublisherPackage(item, item.updateDownloadURL));
    EXPECT_FALSE(isOpenWebStartUnattendedInstallAvailable(item));
    EXPECT_FALSE(isParagonNTFSInstallerOpenedItem(item));
    EXPECT_FALSE(isParsecItem(item));
    EXPECT_FALSE(isPCloudDriveItem(item));
    EXPECT_FALSE(isPCloudPublisherPackage(download(), "2.0"));
    EXPECT_FALSE(isQfinderPublisherDownloadItem(item, item.updateDownloadURL));
    EXPECT_FALSE(isRealVNCConnectItem(item));
    EXPECT_FALSE(needsQfinderInstallationRepair(item));
}

TEST(VendorRulesSToZ, StandInsAnswerAsForAnotherPublisher) {
    const AppInventoryItem item = makeTestItemOfferingUpdate();
    EXPECT_FALSE(hasReviewedViberUpdate(item));
    EXPECT_FALSE(isReviewedVMwareFusionItem(item));
    EXPECT_FALSE(isSourceForgeMirrorDownload(download(), download(), item.expectedUpdateSHA256));
    EXPECT_FALSE(isSynologyReviewedDownload(item, download()));
    EXPECT_FALSE(isTikTokLiveStudioPublisherItem(item));
    EXPECT_FALSE(isTinkerToolPublisherDownload(download()));
    EXPECT_FALSE(isTopazPhotoAIPublisherPackage(item, download()));
    EXPECT_FALSE(isVMwareFusionItem(item));
    EXPECT_FALSE(isWarpItem(item));
    EXPECT_FALSE(isWarpPublisherDownloadURL(download(), std::nullopt));
    EXPECT_FALSE(isZeroTierItem(item));
    EXPECT_FALSE(isZoomPublisherPackage(item));
    EXPECT_EQ(vmwareFusionOfferedVersionText(item), std::nullopt);
    EXPECT_EQ(zoomPackageURLVersion(download()), std::nullopt);
}

TEST(VendorHoldBacks, ParsecAndTheFileSystemServerAreRecognisedWithAnyTeam) {
    using Signing = AppInventoryItem::SigningStatus;
    EXPECT_TRUE(isFuseTFSKitServer("org.fuset.fskit-srv", "ABCDE12345", Signing::valid));
    EXPECT_FALSE(isFuseTFSKitServer("org.fuset.fskit-srv", "", Signing::valid));
    EXPECT_FALSE(isFuseTFSKitServer("org.fuset.fskit-srv", "ABCDE12345", Signing::invalid));
    EXPECT_FALSE(isFuseTFSKitServer("ORG.fuset.fskit-srv", "ABCDE12345", Signing::valid));

    const auto parsec = [](std::string version, bool actionable) {
        return testing::makeTestItem([&](AppInventoryItem& row) {
            row.bundleIdentifier = "TV.parsec.www";
            row.version = std::move(version);
            if (!actionable) {
                row.installedVersionMetadata = AppVersionMetadata{};
            }
        });
    };
    EXPECT_TRUE(isParsecItem(parsec("150-97c", true)));
    EXPECT_TRUE(isParsecItem(parsec("1.2.3", false)));
    EXPECT_FALSE(isParsecItem(parsec("1.2.3", true)));
    EXPECT_FALSE(isParsecItem(parsec("150-97C", true)));
    auto unsignedParsec = parsec("150-97c", true);
    unsignedParsec.signingStatus = Signing::unsigned_;
    EXPECT_FALSE(isParsecItem(unsignedParsec));
}

} // namespace
} // namespace veltrane
