#include "Veltrane/Services/SecureWebURL.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(SecureWebURL, RequiresHTTPSAndAHost) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"https://example.com/feed.xml", true},
        {"HTTPS://example.com", true},
        {"https://example.com:8443/x", true}, // ports are the callers' concern
        {"http://example.com/", false},
        {"https:///path", false},
        {"https:path", false},
        {"https://%20/x", false}, // a host that is only white space
        {"//example.com/x", false},
        {"ftp://example.com/", false},
        {"file:///Applications", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = URL::fromString(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(isSecureWebURL(*url), c.expected);
    }
}

} // namespace
} // namespace veltrane
