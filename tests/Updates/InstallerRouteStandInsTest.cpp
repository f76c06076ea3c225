#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Updates/UpdateInstallerRules.h"
#include "Veltrane/Updates/VendorInstallRouteRules.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

TEST(UpdateInstallerRules, StandInsRecogniseNoSpecialRoute) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    EXPECT_FALSE(isDirectTauriOrElectronArtifact(item));
    EXPECT_FALSE(isDirectTauriOrElectronUpdate(item));
    EXPECT_FALSE(qualifiesForInPlacePackageUpdate(item));
    EXPECT_FALSE(usesBrowserPackageInstallation(item));
    for (const VeltraneArchitecture host : allVeltraneArchitectures) {
        EXPECT_FALSE(meetsReviewedMacOSCeilingQualification(item, host, "15.5"));
    }
}

TEST(VendorInstallRouteRules, StandInRequiresNoPackageRoute) {
    EXPECT_FALSE(requiresPackageInstallRoute(testing::makeTestItemOfferingUpdate()));
    EXPECT_FALSE(requiresPackageInstallRoute(testing::makeTestItem([](AppInventoryItem& item) {
        item.updateDownloadURL = testing::testURL("https://example.com/Example-2.0.pkg");
    })));
}

} // namespace
} // namespace veltrane
