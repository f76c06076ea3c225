#include "Veltrane/Support/HexByteStrings.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(HexByteStrings, TwoLowerCaseDigitsPerByteInOrder) {
    const std::uint8_t bytes[] = {0x05, 0xAB, 0x00, 0xFF};
    EXPECT_EQ(hexByteStrings(bytes), (std::vector<std::string>{"05", "ab", "00", "ff"}));
    EXPECT_TRUE(hexByteStrings({}).empty());
}

} // namespace
} // namespace veltrane
