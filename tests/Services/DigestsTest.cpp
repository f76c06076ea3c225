#include "Veltrane/Support/Digests.h"

#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/Data.h"

namespace veltrane {
namespace {

TEST(Digests, SHA256OfKnownInputs) {
    EXPECT_EQ(sha256HexDigest(sha256(std::string_view())),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256HexDigest(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Bytes and text of the same content give one digest; a NUL byte is content, not an end.
    const Data bytes = dataFromString(std::string("a\0b", 3));
    EXPECT_EQ(sha256(bytes), sha256(std::string_view("a\0b", 3)));
    EXPECT_NE(sha256(bytes), sha256("a"));
}

TEST(Digests, HexDigestKeepsLeadingZerosInLowerCase) {
    SHA256Digest digest{};
    digest[0] = 0x05;
    digest[1] = 0xAB;
    digest[31] = 0xF0;
    const std::string hex = sha256HexDigest(digest);
    EXPECT_EQ(hex, "05ab" + std::string(58, '0') + "f0");
    EXPECT_EQ(hex.size(), 64U);
}

} // namespace
} // namespace veltrane
