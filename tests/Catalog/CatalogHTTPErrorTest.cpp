#include "Veltrane/Catalog/CatalogHTTPError.h"

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogFileReading.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "tests/support/Sandbox.h"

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

TEST(CatalogHTTPError, ResolveGitHubToken) {
    const TestClock clock;
    EXPECT_EQ(resolveGitHubToken(sources(clock, 100s, {{"GH_TOKEN", "gh"}})), "gh");
    EXPECT_EQ(resolveGitHubToken(sources(clock, 600s, {{"VELTRANE_GITHUB_TOKEN", "env"}})),
              " stored-token ");
    EXPECT_EQ(resolveGitHubToken(sources(clock, std::nullopt,
                                         {{"VELTRANE_GITHUB_TOKEN", "   "},
                                          {"GITHUB_TOKEN", " github\n"},
                                          {"GH_TOKEN", "gh"}})),
              "github");
    EXPECT_EQ(resolveGitHubToken(sources(clock, std::nullopt, {})), std::nullopt);
    EXPECT_EQ(noStoredGitHubAccessToken(clock.now()), std::nullopt);
}

TEST(CatalogHTTPError, GitHubLookupFailureTexts) {
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(403),
              "GitHub release lookup was rate-limited (HTTP 403). Connect GitHub under Settings > "
              "Updates to raise the limit.");
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(429),
              "GitHub release lookup was rate-limited (HTTP 429). Connect GitHub under Settings > "
              "Updates to raise the limit.");
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(404), "GitHub release lookup returned HTTP 404.");
    EXPECT_EQ(gitHubReleaseLookupFailureMessage(500), "GitHub release lookup returned HTTP 500.");
}

TEST(CatalogHTTPError, HostedFailuresSplitOnlyForServerErrorsOfTheServiceItself) {
    const auto splittable = [](auto error) {
        return isSplittableHostedCatalogFailure(std::make_exception_ptr(error));
    };
    EXPECT_STREQ(HostedCatalogHTTPError(503, "x").what(), "Veltrane catalog returned HTTP 503.");
    EXPECT_FALSE(splittable(HostedCatalogHTTPError(503)));
    EXPECT_TRUE(splittable(HostedCatalogHTTPError(502)));
    EXPECT_TRUE(splittable(HostedCatalogHTTPError(500, "something_else")));
    EXPECT_FALSE(splittable(HostedCatalogHTTPError(500, "upstream_deadline")));
    EXPECT_FALSE(splittable(HostedCatalogHTTPError(502, "catalog_database_unavailable")));
    EXPECT_TRUE(splittable(HostedCatalogHTTPError(500, "UPSTREAM_DEADLINE")));
    EXPECT_FALSE(splittable(URLError(URLError::Code::timedOut)));
    EXPECT_FALSE(splittable(std::runtime_error("decoding")));
    EXPECT_FALSE(isSplittableHostedCatalogFailure(nullptr));
}

TEST(CatalogFileReading, ReadsWithinTheLimitAndRefusesTheRest) {
    const testing::Sandbox sandbox;
    const auto file = [&](const char* name, std::string contents) {
        return URL::fileURL(sandbox.writeFile(name, contents), false);
    };
    EXPECT_EQ(readCatalogFile(file("exact", std::string(16, 'a')), 16).size(), 16U);
    EXPECT_TRUE(readCatalogFile(file("empty", ""), 16).empty());
    try {
        (void)readCatalogFile(file("over", std::string(17, 'a')), 16);
        ADD_FAILURE() << "an oversized file was read";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum);
    }

    const auto unknownRead = [](const URL& url) {
        try {
            (void)readCatalogFile(url, 16);
        } catch (const CocoaError& error) {
            return error.code() == CocoaError::Code::fileReadUnknown;
        }
        return false;
    };
    EXPECT_TRUE(unknownRead(URL::fileURL(sandbox.makeDirectory("folder"), true)));
    std::filesystem::create_symlink(sandbox / "gone", sandbox / "broken");
    EXPECT_TRUE(unknownRead(URL::fileURL(sandbox / "broken", false)));
    ASSERT_EQ(::mkfifo((sandbox / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(unknownRead(URL::fileURL(sandbox / "pipe", false)));

    EXPECT_THROW((void)readCatalogFile(URL::fileURL(sandbox / "missing", false), 16),
                 std::system_error);
}

} // namespace
} // namespace veltrane
