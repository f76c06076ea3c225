#include "Veltrane/Catalog/CatalogValueFilters.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(CatalogValueFilters, ArchitectureBuildsKeepKnownKeysWithDottedDigits) {
    const std::map<std::string, std::string> builds{
        {"arm64", "1.2.3"}, {"x86_64", "7"}, {"universal", "2024.10.1.55"},
        {"ARM64", "1.2.3"}, {"arm64e", "1"}, {"i386", "1"},
    };
    EXPECT_EQ(filterArchitectureBuilds(builds),
              (std::map<std::string, std::string>{
                  {"arm64", "1.2.3"}, {"x86_64", "7"}, {"universal", "2024.10.1.55"}}));

    for (const char* bad : {"1.", ".1", "1..2", "1a", " 1", "1 ", "-1", "", "\u0661"}) {
        EXPECT_TRUE(filterArchitectureBuilds({{"arm64", bad}}).empty()) << bad;
    }
}

TEST(CatalogValueFilters, RemovingUnknownNames) {
    EXPECT_EQ(removingUnknownNames({"", "Unknown", "unknown", " Unknown", "arm64"}),
              (std::set<std::string>{"unknown", " Unknown", "arm64"}));
}

TEST(CatalogValueFilters, SortPairsByKeyUsesByteOrder) {
    std::vector<std::pair<std::string, int>> pairs{{"beta", 1}, {"Zulu", 2}, {"alpha", 3}};
    sortPairsByKey(pairs);
    EXPECT_EQ(pairs,
              (std::vector<std::pair<std::string, int>>{{"Zulu", 2}, {"alpha", 3}, {"beta", 1}}));
}

} // namespace
} // namespace veltrane
