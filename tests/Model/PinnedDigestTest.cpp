#include "Veltrane/Model/PinnedDigest.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string upperHex = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

TEST(PinnedDigest, RemovesEveryPrefixAndGivesBareLowercaseDigits) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {hex, hex},
        {"  SHA256:" + upperHex + " \n", hex},
        // Unlike the download and release-asset forms, every occurrence goes, wherever it is.
        {"sha256:sha256:" + hex, hex},
        {hex.substr(0, 32) + "Sha256:" + hex.substr(32), hex},
        {hex + "sha256:", hex},
        {"sha256:", std::nullopt},
        {hex.substr(1), std::nullopt},
        {hex + "0", std::nullopt},
        {"sha-256:" + hex, std::nullopt},
        {"sha512:" + hex, std::nullopt},
        {hex.substr(1) + "g", std::nullopt},
        {hex.substr(0, 32) + " " + hex.substr(33), std::nullopt},
        {"\xEF\xBC\x90" + hex.substr(1), std::nullopt}, // a fullwidth zero is not a digit here
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedPinnedSHA256Digest(c.text), c.expected) << c.text.value_or("<none>");
    }
}

} // namespace
} // namespace veltrane
