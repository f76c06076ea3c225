#include "Veltrane/Vendors/VendorText.h"

#include <string>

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

} // namespace
} // namespace veltrane
