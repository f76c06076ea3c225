#include "Veltrane/Plugins/EditorExtensionRules.h"

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

TEST(EditorExtensionRules, StandInsOfferNoExtensionUpdate) {
    const AppInventoryItem item = testing::makeTestItemOfferingUpdate();
    EXPECT_FALSE(isObsidianNativeUpdateCandidate(item));
    EXPECT_FALSE(isUpdatableJetBrainsPlugin(item));
    EXPECT_FALSE(isUpdatableObsidianPlugin(item));
}

} // namespace
} // namespace veltrane
