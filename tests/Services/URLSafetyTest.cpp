#include "Veltrane/Services/URLSafety.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(URLSafety, IsSecureWebURL) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/download.dmg", true},
        {"HTTPS://Example.com", true},
        {"hTTps://example.com:8443/a?b#c", true},
        {"https://user@example.com/", true},
        {"http://example.com/", false},
        {"ftp://example.com/", false},
        {"https:///path", false},   // no host
        {"https:path", false},      // no authority
        {"https://%20%20/", false}, // a host of only spaces
        {"https://%09/", false},
        {"//example.com/path", false}, // no scheme
        {"/relative/path", false},
        {"file:///Applications/App.app", false},
    };
    for (const auto& [text, expected] : cases) {
        const auto url = URL::fromString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(isSecureWebURL(*url), expected) << text;
    }
}

} // namespace
} // namespace veltrane
