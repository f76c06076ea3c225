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

TEST(URLSafety, ResolveHTTPSLinkURL) {
    const auto base = URL::fromString("https://example.com/releases/notes.html");
    struct Case {
        std::string link;
        bool withBase;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"/download/app.zip", true, "https://example.com/download/app.zip"},
        {"app.zip", true, "https://example.com/releases/app.zip"},
        {"//cdn.example.net/a.zip", true, "https://cdn.example.net/a.zip"},
        {"HTTPS://Other.example/x", false, "HTTPS://Other.example/x"},
        {"/download/app.zip", false, std::nullopt},
        {"http://example.com/app.zip", true, std::nullopt},
        {"mailto:someone@example.com", true, std::nullopt},
        {"bad link", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = resolveHTTPSLinkURL(c.link, c.withBase ? base : std::nullopt);
        EXPECT_EQ(result ? std::optional(result->absoluteString()) : std::nullopt, c.expected)
            << c.link;
    }
    // A plain-http base gives plain-http results: refused.
    EXPECT_EQ(resolveHTTPSLinkURL("/x", URL::fromString("http://example.com/")), std::nullopt);
}

} // namespace
} // namespace veltrane
