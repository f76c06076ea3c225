#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Hashing.h"

namespace veltrane {
namespace {

AppVersionMetadata metadata(std::string version) {
    AppVersionMetadata value;
    value.marketingVersion = std::move(version);
    return value;
}

// The groups kept out of line behave as values: a copy is independent of its source, equality
// and hashing follow the values (as they did inline), and a moved item keeps its groups.
TEST(AppInventoryItemHeapOptionalTest, OutOfLineGroupsKeepValueSemantics) {
    AppInventoryItem item;
    item.installedVersionMetadata = metadata("1.0");
    item.catalogUpdatePolicy = CatalogUpdatePolicy{};

    AppInventoryItem copy = item;
    EXPECT_EQ(copy, item);
    copy.installedVersionMetadata->marketingVersion = "2.0";
    EXPECT_EQ(item.installedVersionMetadata->marketingVersion, "1.0");
    EXPECT_NE(copy, item);

    AppInventoryItem other = item;
    other.installedVersionMetadata = metadata("1.0"); // equal value, another allocation
    EXPECT_EQ(other, item);
    EXPECT_EQ(std::hash<AppInventoryItem>{}(other), std::hash<AppInventoryItem>{}(item));
    other.catalogUpdatePolicy = std::nullopt;
    EXPECT_NE(other, item);

    const AppInventoryItem moved = std::move(copy);
    EXPECT_EQ(moved.installedVersionMetadata->marketingVersion, "2.0");

    const std::optional<AppVersionMetadata> plain = metadata("1.0");
    EXPECT_EQ(item.installedVersionMetadata, plain);
    EXPECT_EQ(std::optional<AppVersionMetadata>(item.installedVersionMetadata), plain);
    EXPECT_EQ(hashValue(plain),
              std::hash<HeapOptional<AppVersionMetadata>>{}(item.installedVersionMetadata));
    EXPECT_EQ(hashValue(std::optional<AppReleaseMetadata>()),
              std::hash<HeapOptional<AppReleaseMetadata>>{}(item.gaRelease));
    EXPECT_THROW((void)item.gaRelease.value(), std::bad_optional_access);
}

} // namespace
} // namespace veltrane
