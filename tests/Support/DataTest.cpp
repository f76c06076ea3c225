#include "Veltrane/Support/Data.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(Data, Base64MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encoded(dataFromString(plain)), encoded);
        EXPECT_EQ(base64Decoded(encoded), dataFromString(plain)) << encoded;
    }
}

TEST(Data, Base64RoundTripsEveryByteValue) {
    Data bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(255 - i));
    }
    for (std::size_t length : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
        const Data slice(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string text = base64Encoded(slice);
        EXPECT_EQ(text.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(base64Decoded(text), slice);
    }
}

TEST(Data, Base64DecodingIsStrict) {
    const char* invalid[] = {
        "Zg",         // missing padding
        "Zg=",        // short padding
        "Z===",       // too much padding
        "=Zg=",       // padding first
        "Zm=v",       // padding inside a group
        "Zg==Zg==",   // padding before the end
        "Zm9v YmFy",  // white space
        "Zm9vYmFy\n", // line break
        "Zm9-",       // URL-safe alphabet
        "Zm9_",
        "Zm9v\xC3\xA9", // non-ASCII
    };
    for (const char* text : invalid) {
        EXPECT_EQ(base64Decoded(text), std::nullopt) << text;
    }
    // Unused low bits of the last group carry nothing and are ignored.
    EXPECT_EQ(base64Decoded("Zh=="), dataFromString("f"));
}

} // namespace
} // namespace veltrane
