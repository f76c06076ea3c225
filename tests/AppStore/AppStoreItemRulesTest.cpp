#include "Veltrane/AppStore/AppStoreItemRules.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using Source = AppInventoryItem::Source;
using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;

AppReleaseMetadata gaReleaseFrom(std::optional<AppReleaseEvidenceSource> evidenceSource) {
    AppReleaseMetadata release;
    release.evidenceSource = evidenceSource;
    release.version = "2.0";
    return release;
}

TEST(AppStoreItemRules, PresentedStatus) {
    const auto catalogOnly = gaReleaseFrom(AppReleaseEvidenceSource::appStoreCatalog);
    const auto account = gaReleaseFrom(AppReleaseEvidenceSource::appStoreInstalledUpdate);
    struct Case {
        std::string name;
        Source source;
        Channel channel;
        Status status;
        std::optional<AppReleaseMetadata> gaRelease;
        Status expected;
    };
    const std::vector<Case> cases = {
        // Rows outside the App Store show what they store, `appStoreManaged` included.
        {"direct", Source::direct, Channel::direct, Status::appStoreManaged, catalogOnly,
         Status::appStoreManaged},
        {"TestFlight on the store channel", Source::testFlight, Channel::appStore,
         Status::updateAvailable, catalogOnly, Status::updateAvailable},
        // App Store rows with evidence beyond the public catalog show their status.
        {"no GA release", Source::appStore, Channel::appStore, Status::updateAvailable,
         std::nullopt, Status::updateAvailable},
        {"managed, no GA release", Source::appStore, Channel::appStore, Status::appStoreManaged,
         std::nullopt, Status::current},
        {"account evidence", Source::appStore, Channel::appStore, Status::updateAvailable, account,
         Status::updateAvailable},
        {"unnamed evidence", Source::direct, Channel::appStore, Status::updateAvailable,
         gaReleaseFrom(std::nullopt), Status::updateAvailable},
        {"conflict", Source::appStore, Channel::appStore, Status::sourceConflict, catalogOnly,
         Status::sourceConflict},
        // The public catalog alone (and no newer listing known) does not show an update.
        {"catalog only", Source::appStore, Channel::appStore, Status::updateAvailable, catalogOnly,
         Status::current},
        {"catalog only, unknown", Source::appStore, Channel::direct, Status::unknown, catalogOnly,
         Status::current},
    };
    for (const Case& c : cases) {
        const AppInventoryItem item = makeTestItem([&](AppInventoryItem& row) {
            row.source = c.source;
            row.updateChannel = c.channel;
            row.updateStatus = c.status;
            row.gaRelease = c.gaRelease;
        });
        EXPECT_EQ(appStorePresentedStatus(item), c.expected) << c.name;
    }
}

TEST(AppStoreItemRules, StandInsOfferNothingAndTakeRowsForMacApplications) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    const AppInventoryItem storeItem = makeTestItem([](AppInventoryItem& row) {
        row.source = Source::appStore;
        row.updateChannel = Channel::appStore;
    });
    EXPECT_FALSE(hasNewerAppleListing(item));
    EXPECT_FALSE(hasNewerAppleListing(storeItem));
    EXPECT_TRUE(isNativeMacApp(item));
    EXPECT_TRUE(isNativeMacApp(storeItem));
}

} // namespace
} // namespace veltrane
