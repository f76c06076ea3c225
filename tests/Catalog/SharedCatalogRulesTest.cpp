#include "Veltrane/Catalog/SharedCatalogRules.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(SharedCatalogRules, NormalizedTeamIdentifier) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {" abcde12345\n", "ABCDE12345"},
        {"ABCDE12345", "ABCDE12345"},
        {"\xC2\xA0"
         "aBcDe12345\t",
         "ABCDE12345"},
        {"ABCDE1234", std::nullopt},
        {"ABCDE123456", std::nullopt},
        {"ABCD-12345", std::nullopt},
        {"ABCD 12345", std::nullopt},
        {"\xC3\x84"
         "BCDE12345",
         std::nullopt}, // Ä: ten characters, not ASCII
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedTeamIdentifier(c.text), c.expected) << c.text.value_or("<none>");
    }
}

} // namespace
} // namespace veltrane
