#include "Veltrane/Catalog/CatalogGitHubToken.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// A stored session whose token expires `lifetime` after the test clock's start; it counts only
// while more than two minutes remain.
GitHubTokenSources sources(const TestClock& clock, std::optional<std::chrono::seconds> lifetime,
                           std::map<std::string, std::string> environment) {
    const Date expiry = clock.now() + lifetime.value_or(0s);
    return {
        .freshStoredAccessToken = [=](Date now) -> std::optional<std::string> {
            if (lifetime && expiry - now > 120s) {
                return std::string(" stored-token ");
            }
            return std::nullopt;
        },
        .environment = environmentFromMap(std::move(environment)),
        .clock = &clock,
    };
}

TEST(CatalogGitHubToken, ResolveGitHubToken) {
    const TestClock clock;
    EXPECT_EQ(resolveGitHubToken(sources(clock, 100s, {{"GH_TOKEN", "gh"}})), "gh");
    EXPECT_EQ(resolveGitHubToken(sources(clock, 600s, {{"VELTRANE_GITHUB_TOKEN", "env"}})),
              " stored-token ");
    EXPECT_EQ(
        resolveGitHubToken(sources(
            clock, std::nullopt,
            {{"VELTRANE_GITHUB_TOKEN", "   "}, {"GITHUB_TOKEN", " github\n"}, {"GH_TOKEN", "gh"}})),
        "github");
    EXPECT_EQ(resolveGitHubToken(sources(clock, std::nullopt, {})), std::nullopt);
    EXPECT_EQ(noStoredGitHubAccessToken(clock.now()), std::nullopt);
}

TEST(CatalogGitHubToken, GitHubLookupFailureTexts) {
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(403),
              "GitHub release lookup was rate-limited (HTTP 403). Connect GitHub under Settings > "
              "Updates to raise the limit.");
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(429),
              "GitHub release lookup was rate-limited (HTTP 429). Connect GitHub under Settings > "
              "Updates to raise the limit.");
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(404), "GitHub release lookup returned HTTP 404.");
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(500), "GitHub release lookup returned HTTP 500.");
}

} // namespace
} // namespace veltrane
