#include "Veltrane/Vendors/VendorText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(VendorText, HasNonASCIIDigit) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"", false},
        {"0", false},
        {"0123456789", false},
        {"12a", true},
        {"1 2", true},
        {"-1", true},
        {"\u0661", true}, // another script's digit is not an ASCII digit
        {std::string("1\0"
                     "2",
                     3),
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasNonASCIIDigit(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(VendorText, SplitIntoWordTokens) {
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(splitIntoWordTokens("arm64 x86_64,Apple-Silicon"),
              (Tokens{"arm64", "x86_64", "Apple", "Silicon"}));
    EXPECT_EQ(splitIntoWordTokens("  \u00e9t\u00e9 \u0661\u0662;;"), (Tokens{"\u00e9t\u00e9", "\u0661\u0662"}));
    EXPECT_TRUE(splitIntoWordTokens(" -,.; ").empty());
}

} // namespace
} // namespace veltrane
