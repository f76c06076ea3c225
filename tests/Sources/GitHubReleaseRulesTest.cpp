#include "Veltrane/Model/GitHubReleaseRules.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string upperHex = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

TEST(GitHubReleaseRules, DigestKeepsItsPrefixInLowerCase) {
    struct Case {
        std::optional<std::string> digest;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {hex, "sha256:" + hex},
        {"SHA256:" + upperHex, "sha256:" + hex},
        {" \nsha256:" + hex + "\t", "sha256:" + hex},
        {"sha256:sha256:" + hex, std::nullopt},
        {"sha256:" + hex.substr(1), std::nullopt},
        {"sha256:" + hex + "0", std::nullopt},
        {"sha256:" + hex.substr(1) + "z", std::nullopt},
        {"sha512:" + hex, std::nullopt},
        {"sha256:", std::nullopt},
        {"\xEF\xBC\xA1" + hex.substr(1), std::nullopt}, // fullwidth A
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedGitHubDigest(c.digest), c.expected) << c.digest.value_or("<none>");
    }
}

std::optional<URL> url(const char* text) {
    auto parsed = URL::fromString(text);
    EXPECT_TRUE(parsed) << text;
    return parsed;
}

TEST(GitHubReleaseRules, RecognisesReleaseDownloadURLs) {
    struct Case {
        const char* url;
        bool expected;
    };
    const Case cases[] = {
        {"https://github.com/owner/app/releases/download/v1.2/App.dmg", true},
        {"HTTPS://GitHub.COM/owner/app/Releases/DOWNLOAD/v1.2/App.dmg", true},
        {"https://github.com/owner/app/releases/latest/download/App.dmg", true},
        {"https://github.com//owner//app/releases/download/v1/App.dmg", true},
        {"https://github.com/owner/app/releases/tag/v1", false},
        {"https://github.com/owner/app/releases/download/App.dmg", false},
        {"https://github.com/owner/app/releases/latest/App.dmg/x", false},
        {"https://github.com/owner/app/archive/download/v1/App.dmg", false},
        {"http://github.com/owner/app/releases/download/v1/App.dmg", false},
        {"https://api.github.com/owner/app/releases/download/v1/App.dmg", false},
        {"https://github.com.example.net/owner/app/releases/download/v1/App.dmg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGitHubReleaseDownloadURL(url(c.url)), c.expected) << c.url;
    }
    EXPECT_FALSE(isGitHubReleaseDownloadURL(std::nullopt));
}

TEST(GitHubReleaseRules, MatchesRepositoryByOwnerAndNameIgnoringCase) {
    const auto download = url("https://github.com/Owner/App/releases/download/v1/App.zip");
    struct Case {
        const char* repository;
        bool expected;
    };
    const Case cases[] = {
        {"owner/app", true},    {"OWNER/APP", true},  {"/owner/app", true},
        {"owner/other", false}, {"other/app", false}, {"owner", false},
        {"owner/", false},      {"", false},          {"owner/app/extra", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gitHubReleaseURLMatchesRepository(download, c.repository), c.expected)
            << c.repository;
    }
    EXPECT_FALSE(gitHubReleaseURLMatchesRepository(
        url("https://github.com/owner/app/releases/tag/v1"), "owner/app"));
    EXPECT_FALSE(gitHubReleaseURLMatchesRepository(std::nullopt, "owner/app"));
}

} // namespace
} // namespace veltrane
