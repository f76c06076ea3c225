#include "Veltrane/Support/LocalPathSafety.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(LocalPathSafety, ContainsControlCharacters) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", false},
        {"/Applications/Example App.app", false},
        {"Caf\u00E9 \u00B7 \u65E5\u672C", false},
        {std::string("a\0b", 3), true}, // NUL
        {"a\tb", true},
        {"line\n", true},
        {"a\x7F", true},          // DEL
        {"a\u0085b", true},       // C1 next line
        {"a\u200Bb", true},       // zero-width space (format)
        {"a\u202Eb", true},       // right-to-left override (format)
        {"a\uFEFF", true},        // byte order mark (format)
        {"a\u00A0b", false},      // no-break space is white space, not control
        {"bad \xff byte", false}, // an invalid byte reads as U+FFFD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(containsControlCharacters(c.text), c.expected);
    }
}

} // namespace
} // namespace veltrane
