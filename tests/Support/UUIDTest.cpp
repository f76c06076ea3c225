#include "Veltrane/Support/UUID.h"

#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(UUID, RandomIsVersionFourAndUnique) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 64; ++i) {
        const UUID uuid = UUID::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
        const std::string text = uuid.uuidString();
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

TEST(UUID, TextFormsRoundTrip) {
    const auto uuid = UUID::fromString("e621e1f8-C36C-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuid->lowercaseString(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(uuid->bytes()[0], 0xE6);
    EXPECT_EQ(uuid->bytes()[15], 0x5F);
    EXPECT_EQ(UUID::fromString(uuid->lowercaseString()), uuid);
    EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UUID, RefusesOtherText) {
    const char* invalid[] = {
        "",
        "E621E1F8C36C495A93FC0C247A3E6E5F",
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
        "E621E1F8-C36C-495A-93FC+0C247A3E6E5F",
        "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
        " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    };
    for (const char* text : invalid) {
        EXPECT_EQ(UUID::fromString(text), std::nullopt) << text;
    }
}

TEST(UUID, OrdersByBytes) {
    const auto low = *UUID::fromString("00000000-0000-0000-0000-0000000000FF");
    const auto high = *UUID::fromString("01000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);
    EXPECT_EQ(std::set<UUID>({high, low, high}).size(), 2u);
    EXPECT_EQ(std::hash<UUID>()(low), std::hash<UUID>()(*UUID::fromString(low.lowercaseString())));
}

} // namespace
} // namespace veltrane
