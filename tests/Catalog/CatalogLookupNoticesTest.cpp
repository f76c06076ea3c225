#include "Veltrane/Catalog/CatalogLookupNotices.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

struct Failure {
    std::string bundleIdentifier;
    std::string reason;
};

struct Identity {
    std::string bundleIdentifier;
    std::string teamIdentifier;
};

URL url(std::string_view text) {
    return *URL::fromString(text);
}

TEST(CatalogLookupNoticesTest, NoticesForKnownReasonsOnly) {
    const std::vector<Failure> failures{{"Com.Example.App", "source_withdrawn"},
                                        {"com.example.other", "SOURCE_WITHDRAWN"},
                                        {"com.example.app", "source_not_fresh"},
                                        {"com.example.third", "native_inspection_pending"}};
    const auto notices = sourceStatusNotices(failures);
    ASSERT_EQ(notices.size(), 3U);
    EXPECT_EQ(notices[0].first, "com.example.app");
    EXPECT_EQ(notices[0].second, "Update source unavailable. Downloads remain blocked until the "
                                 "publisher\u2019s source is verified again.");
    EXPECT_EQ(notices[2].second, "Verifying installer. Veltrane is checking the publisher\u2019s "
                                 "package before offering this update.");

    // The first notice of an application stays.
    const auto map = sourceStatusNoticeMap(notices);
    EXPECT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at("com.example.app"), notices[0].second);

    EXPECT_TRUE(hasUnwithdrawnLookupFailure(failures));
    EXPECT_FALSE(hasUnwithdrawnLookupFailure(std::vector<Failure>{}));
    EXPECT_FALSE(hasUnwithdrawnLookupFailure(std::vector<Failure>{{"a", "source_withdrawn"}}));
}

TEST(CatalogLookupNoticesTest, VerifiableIdentityNeedsAWellFormedTeam) {
    const auto verifiable = [](std::string team) {
        return hasVerifiableApplicationIdentity(
            std::vector<Identity>{{"COM.EXAMPLE.APP", std::move(team)}}, "com.example.app");
    };
    EXPECT_TRUE(verifiable("  abcde12345\n"));
    EXPECT_FALSE(verifiable("ABCDE1234"));
    EXPECT_FALSE(verifiable("ABCD-12345"));
    EXPECT_FALSE(hasVerifiableApplicationIdentity(
        std::vector<Identity>{{"com.other", "ABCDE12345"}}, "com.example.app"));
}

TEST(CatalogLookupNoticesTest, PreferredDownloadForTheArchitecture) {
    const auto choose = [](std::vector<std::string_view> names,
                           VeltraneArchitecture architecture) -> std::optional<std::string> {
        std::vector<URL> urls;
        for (const auto name : names) {
            urls.push_back(url("https://example.com/download/" + std::string(name)));
        }
        const auto chosen = preferredDownloadURL(urls, architecture);
        return chosen ? std::optional(chosen->lastPathComponent()) : std::nullopt;
    };
    using A = VeltraneArchitecture;
    EXPECT_EQ(choose({"app-x86_64.dmg", "app-arm64.dmg"}, A::arm64), "app-arm64.dmg");
    EXPECT_EQ(choose({"app-x86_64.dmg", "app.dmg"}, A::arm64), "app.dmg");
    EXPECT_EQ(choose({"app-apple-silicon.zip"}, A::x86_64), std::nullopt);
    // An unknown machine takes only universal or neutral names.
    EXPECT_EQ(choose({"app-arm64.dmg", "app-x64.dmg", "app-universal.dmg"}, A::unknown),
              "app-universal.dmg");
    EXPECT_EQ(choose({"app-arm64.dmg", "app.dmg"}, A::unknown), "app.dmg");
    EXPECT_EQ(choose({"app-arm64.dmg", "app%20universal.zip"}, A::x86_64), "app universal.zip");
    EXPECT_EQ(choose({}, A::arm64), std::nullopt);
    // Decoded once: an escaped "%" stays a "%", so this name names no architecture.
    EXPECT_EQ(choose({"app%252Darm64.dmg"}, A::x86_64), "app%2Darm64.dmg");
}

TEST(CatalogLookupNoticesTest, ReleaseURLMustBelongToTheRepository) {
    const auto release = url("https://github.com/Owner/Repo/releases/download/v1/app.zip");
    EXPECT_EQ(gitHubReleaseURLForRepository(release, std::string("owner/repo")), release);
    EXPECT_EQ(gitHubReleaseURLForRepository(release, std::string("owner/other")), std::nullopt);
    EXPECT_EQ(gitHubReleaseURLForRepository(release, std::nullopt), std::nullopt);
    EXPECT_EQ(gitHubReleaseURLForRepository(std::nullopt, std::string("owner/repo")), std::nullopt);
    EXPECT_EQ(presentURLs({std::nullopt, release, std::nullopt}), std::vector<URL>{release});
}

} // namespace
} // namespace veltrane
