#include "Veltrane/Updates/SystemSoftwareRules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(SystemSoftwareRules, CommandLineToolsDisplayVersion) {
    struct Case {
        std::string version;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"16.4.0.0.1.1747106510", "16.4"},     // six components, third "0" left out
        {"15.3.1.0.1.1739336700", "15.3.1"},   // third kept
        {"14.3.0.1.1709765470", "14.3"},       // five components
        {"14.3.2.1.1709765470", "14.3.2"},     //
        {"16.4.00.0.1.1747106510", "16.4.00"}, // only "0" itself is left out
        {"16.4", "16.4"},                      // too few components: unchanged
        {"16.4.0.0.1.2.1747106510", "16.4.0.0.1.2.1747106510"},       // seven: unchanged
        {"16.4.0.0.1.174710651", "16.4.0.0.1.174710651"},             // stamp of nine digits
        {"16.4.0.0.1.17471065100", "16.4.0.0.1.17471065100"},         // stamp of eleven digits
        {"16.4..0.1.1747106510", "16.4..0.1.1747106510"},             // empty component
        {"16.4b.0.0.1.1747106510", "16.4b.0.0.1.1747106510"},         // not digits only
        {"16.4.0.0.1.174710651\u0661", "16.4.0.0.1.174710651\u0661"}, // non-ASCII digit
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandLineToolsDisplayVersion(c.version), c.expected)
            << "version: " << c.version;
    }
}

} // namespace
} // namespace veltrane
