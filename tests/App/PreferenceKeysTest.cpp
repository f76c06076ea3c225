#include "Veltrane/Model/PreferenceKeys.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(PreferenceKeys, IncludeBetaUpdatesReadsStoredThenRegisteredThenDefault) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_FALSE(includeBetaUpdates(*defaults));

    defaults->registerDefaults({{"includeBetaUpdates", true}});
    EXPECT_TRUE(includeBetaUpdates(*defaults));

    defaults->set("includeBetaUpdates", false);
    EXPECT_FALSE(includeBetaUpdates(*defaults));

    // Values written by hand get the defaults' Boolean coercions.
    defaults->set("includeBetaUpdates", "YES");
    EXPECT_TRUE(includeBetaUpdates(*defaults));
    defaults->set("includeBetaUpdates", 0);
    EXPECT_FALSE(includeBetaUpdates(*defaults));

    defaults->removeObject("includeBetaUpdates");
    EXPECT_TRUE(includeBetaUpdates(*defaults)); // the registered value again
}

} // namespace
} // namespace veltrane
