#include "Veltrane/Packages/PackageRowRules.h"

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::TestPackageKind;

// Until the package updaters are built, no row is offered an update, not even a row of the
// matching kind that has a newer release.
TEST(PackageRowRules, StandInsOfferNoPackageUpdate) {
    const auto offering = [](TestPackageKind kind) {
        AppInventoryItem row = testing::makeTestPackageRow(kind);
        row.version = "v1.0.0";
        row.latestVersion = "v1.1.0";
        row.updateStatus = AppInventoryItem::UpdateStatus::updateAvailable;
        return row;
    };
    EXPECT_FALSE(canUpdateComposerPackage(offering(TestPackageKind::composer)));
    EXPECT_FALSE(canUpdateCargoPackage(offering(TestPackageKind::cargo)));
    EXPECT_FALSE(canUpdateGoTool(offering(TestPackageKind::go)));
    EXPECT_FALSE(canUpdatePythonPackage(offering(TestPackageKind::python)));
    EXPECT_FALSE(isVerifiedPythonLauncherOffer(testing::makeTestItemOfferingUpdate()));
}

} // namespace
} // namespace veltrane
