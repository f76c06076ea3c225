#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Catalog/NestedInventoryRules.h"
#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

TEST(CatalogPackageContainment, BlocksNoOrdinaryItem) {
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(testing::makeTestItem()));
    EXPECT_FALSE(isCatalogPackageContainmentBlocked(testing::makeTestItemOfferingUpdate()));
}

TEST(NestedInventoryRules, CatalogDownloadURLDecisionLeavesUnqualifiedItemsOpen) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    EXPECT_EQ(catalogDownloadURLDecision(item, *item.updateDownloadURL),
              CatalogDownloadURLDecision::open);
    EXPECT_EQ(
        catalogDownloadURLDecision(item, testing::testURL("https://mirror.example.net/x.zip")),
        CatalogDownloadURLDecision::open);
}

} // namespace
} // namespace veltrane
