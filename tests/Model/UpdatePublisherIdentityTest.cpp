#include "Veltrane/Model/UpdatePublisherIdentity.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(UpdatePublisherIdentity, RepositoryNamesAreNormalizedOrRefused) {
    const struct {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {" owner/repo ", "owner/repo"},
        {"owner//repo/", "owner/repo"},
        {"/owner/repo", "owner/repo"},
        {"owner", std::nullopt},
        {"owner/repo/extra", std::nullopt},
        {"./repo", std::nullopt},
        {"owner/..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(normalizedGitHubRepositoryFullName(item.text), item.expected) << item.text;
    }
}

TEST(UpdatePublisherIdentity, FactoryChecksAndNormalizesEveryValue) {
    const auto identity =
        makeUpdatePublisherIdentity(" com.example.app\n", " abcde12345 ", 42, "owner//repo");
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, (UpdatePublisherIdentity{.bundleIdentifier = "com.example.app",
                                                  .teamIdentifier = "ABCDE12345",
                                                  .githubRepositoryID = 42,
                                                  .githubRepositoryFullName = "owner/repo"}));

    EXPECT_FALSE(makeUpdatePublisherIdentity("  ", "ABCDE12345", 42, "owner/repo"));
    EXPECT_FALSE(makeUpdatePublisherIdentity("com.example.app", "ABCDE1234", 42, "owner/repo"));
    EXPECT_FALSE(makeUpdatePublisherIdentity("com.example.app", "ABCDE-2345", 42, "owner/repo"));
    // Non-ASCII letters are no team identifier characters even when they upper-case.
    EXPECT_FALSE(makeUpdatePublisherIdentity("com.example.app", "ABCDE1234\u00e9", 42, "o/r"));
    EXPECT_FALSE(makeUpdatePublisherIdentity("com.example.app", "ABCDE12345", 0, "owner/repo"));
    EXPECT_FALSE(makeUpdatePublisherIdentity("com.example.app", "ABCDE12345", 42, "a/b/c"));
}

} // namespace
} // namespace veltrane
