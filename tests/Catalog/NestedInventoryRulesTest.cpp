#include "Veltrane/Catalog/NestedInventoryRules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(NestedInventoryRules, IsValidCatalogVersionString) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"1.2.3", true},
        {"2024.1", true},
        {"7", true},
        {"1.0.0-beta.1", true},
        {"3.1+build.5", true},
        {"1.0.0-rc-1+exp.sha.5114f85", true},
        {"", false},
        {"v1.2.3", false},
        {"1..2", false},
        {"1.", false},
        {".1", false},
        {"1.2 ", false},
        {" 1.2", false},
        {"1.2.3\n", false}, // a line break never rides along into a path or URL
        {"1.2-", false},
        {"1.2+", false},
        {"1.2-beta_1", false},
        {"1.2+build/5", false},
        {"1.2-b\u00E9ta", false},
        {"\u0661.\u0662", false}, // Arabic-Indic digits are no catalog version digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidCatalogVersionString(c.text), c.expected) << "text: " << c.text;
    }
}

TEST(NestedInventoryRules, CatalogVersionStringLengthLimit) {
    const std::string atLimit = "1." + std::string(catalogVersionStringMaximumLength - 2, '0');
    EXPECT_TRUE(isValidCatalogVersionString(atLimit));
    EXPECT_FALSE(isValidCatalogVersionString(atLimit + "0"));
}

} // namespace
} // namespace veltrane
