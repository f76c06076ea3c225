#include <gtest/gtest.h>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/Localization.h"

namespace veltrane {
namespace {

TEST(Localization, FormatFillsPlaceholdersInOrder) {
    EXPECT_EQ(localizedFormat("Version %@ (%@)", {"2.1", "45"}), "Version 2.1 (45)");
    EXPECT_EQ(localizedFormat("Build %@", {}), "Build %@");
    EXPECT_EQ(localizedFormat("100%", {"x"}), "100%");
    EXPECT_EQ(localized("status.key", "Up to Date"), "Up to Date");
}

TEST(Hashing, OrderAndPresenceChangeTheHash) {
    EXPECT_NE(hashFields(std::string("a"), std::string("b")),
              hashFields(std::string("b"), std::string("a")));
    EXPECT_NE(hashValue(std::optional<int>()), hashValue(std::optional<int>(0)));
    EXPECT_NE(hashValue(std::vector<int>{1, 2}), hashValue(std::vector<int>{2, 1}));
    EXPECT_EQ(hashValue(std::map<std::string, int>{{"k", 1}}),
              hashValue(std::map<std::string, int>{{"k", 1}}));
}

} // namespace
} // namespace veltrane
