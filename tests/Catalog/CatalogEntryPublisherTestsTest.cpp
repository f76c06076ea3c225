#include "Veltrane/Catalog/CatalogEntryPublisherTests.h"

#include <gtest/gtest.h>

#include "Veltrane/Catalog/AudioPluginSupport.h"

namespace veltrane {
namespace {

constexpr std::string_view microsoftTeam = "MSFTTEAM01";

CatalogEntry hostedTeamsEntry() {
    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::hosted;
    entry.updateChannel = AppInventoryItem::UpdateChannel::microsoftTeams;
    entry.expectedBundleIdentifier = "COM.MICROSOFT.TEAMS2";
    entry.expectedTeamIdentifier = "msftteam01";
    CatalogUpdatePolicy policy;
    policy.management = CatalogUpdatePolicy::Management::vendorManaged;
    entry.updatePolicy = policy;
    return entry;
}

TEST(CatalogEntryPublisherTestsTest, HostedTeamsReleaseEntry) {
    EXPECT_TRUE(isHostedTeamsReleaseEntry(hostedTeamsEntry(), microsoftTeam));
    // Not configured: no entry is recognised.
    EXPECT_FALSE(isHostedTeamsReleaseEntry(hostedTeamsEntry(), ""));

    CatalogEntry withDownload = hostedTeamsEntry();
    withDownload.updateDownloadURL = URL::fromString("https://example.com/Teams.pkg");
    EXPECT_FALSE(isHostedTeamsReleaseEntry(withDownload, microsoftTeam));

    CatalogEntry standard = hostedTeamsEntry();
    standard.updatePolicy->management = CatalogUpdatePolicy::Management::standard;
    EXPECT_FALSE(isHostedTeamsReleaseEntry(standard, microsoftTeam));
    standard.updatePolicy.reset();
    EXPECT_FALSE(isHostedTeamsReleaseEntry(standard, microsoftTeam));

    CatalogEntry curated = hostedTeamsEntry();
    curated.provider = CatalogEntry::Provider::curated;
    EXPECT_FALSE(isHostedTeamsReleaseEntry(curated, microsoftTeam));

    CatalogEntry otherTeam = hostedTeamsEntry();
    otherTeam.expectedTeamIdentifier = "OTHERTEAM1";
    EXPECT_FALSE(isHostedTeamsReleaseEntry(otherTeam, microsoftTeam));
}

TEST(CatalogEntryPublisherTestsTest, BlackmagicInstallerOwnershipNeedsRecordAndConfirmation) {
    AppInventoryItem item;
    item.path = "/Applications/DaVinci Resolve/DaVinci Resolve.app";
    int asked = 0;
    const BlackmagicOwnershipConfirmation confirmsPath =
        [&asked](const BlackmagicInstallerOwnership& ownership, const AppInventoryItem& copy) {
            ++asked;
            return ownership.installedPath == copy.path;
        };
    BlackmagicInstallerOwnership ownership;
    ownership.installedPath = item.path;

    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::blackmagic;
    EXPECT_FALSE(confirmsBlackmagicInstallerOwnership(entry, item, confirmsPath));
    entry.updatePolicy = CatalogUpdatePolicy{};
    EXPECT_FALSE(confirmsBlackmagicInstallerOwnership(entry, item, confirmsPath));
    EXPECT_EQ(asked, 0);

    entry.updatePolicy->blackmagicInstaller = ownership;
    EXPECT_TRUE(confirmsBlackmagicInstallerOwnership(entry, item, confirmsPath));
    EXPECT_FALSE(confirmsBlackmagicInstallerOwnership(entry, item, {}));
    AppInventoryItem otherCopy = item;
    otherCopy.path = "/Applications/Other.app";
    EXPECT_FALSE(confirmsBlackmagicInstallerOwnership(entry, otherCopy, confirmsPath));

    entry.provider = CatalogEntry::Provider::curated;
    EXPECT_FALSE(confirmsBlackmagicInstallerOwnership(entry, item, confirmsPath));
}

TEST(AudioPluginSupportTest, OnlyKnownKindsAndFormatsSpeakForAPlugIn) {
    struct Case {
        std::vector<std::string> kinds;
        std::vector<std::string> formats;
        std::string format;
        bool supported;
    };
    const std::vector<Case> cases{
        {{"audio_plugin"}, {"VST3", "AU"}, "VST3", true},
        {{"audio_plugin"}, {"VST3", "AU"}, "CLAP", false},
        {{"audio_plugin"}, {"VST3", "AU"}, "vst3", false},
        {{"application", "audio_plugin"}, {"AU"}, "AU", true},
        {{"audio_plugin", "driver"}, {"AU"}, "AU", false},
        {{"audio_plugin"}, {"AU", "RTAS"}, "AU", false},
        {{"application"}, {"AU"}, "AU", false},
    };
    for (const auto& c : cases) {
        CatalogItemSupport support;
        support.kinds = c.kinds;
        support.audioFormats = c.formats;
        EXPECT_EQ(supportsAudioPlugin(support, c.format), c.supported)
            << c.kinds.size() << " kinds, format " << c.format;
    }
}

} // namespace
} // namespace veltrane
