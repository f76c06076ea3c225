#include "Veltrane/Catalog/UpdateSourceReference.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

const AllowedURLSchemes httpsOnly{"https"};

bool isDownload(const char* text) {
    return isDownloadArtifactURL(*URL::fromString(text));
}

bool isAppcast(const char* text) {
    return isAppcastURL(*URL::fromString(text));
}

TEST(UpdateSourceReference, GitHubRepositoryReference) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"acme/tool", "acme/tool"},
        {"acme/tool.git", "acme/tool"},
        {"acme/tool.GIT", "acme/tool"},
        {"https://github.com/acme/tool/releases", "acme/tool"},
        {"https://GitHub.com/acme/tool/releases/tag/v1.0", "acme/tool"},
        {"https://api.github.com/repos/acme/tool/releases/latest", "acme/tool"},
        {"https://api.github.com/REPOS/acme/tool", "acme/tool"},
        {"[Tool](https://github.com/acme/tool)", "acme/tool"},
        {"<https://github.com/acme/tool>", "acme/tool"},
        {"acme/tool\u2022", "acme/tool"},
        {"acme/tool%e2%80%8b", "acme/tool"},
        {"\u200Bacme/tool", "acme/tool"},
        // Only an owner, a blank in the owner, a third piece, slashes at the ends.
        {"https://github.com/acme", std::nullopt},
        {"https://github.com/ac%20me/tool", std::nullopt},
        {"acme/tool/extra", std::nullopt},
        {"/acme/tool", std::nullopt},
        {"acme/tool/", std::nullopt},
        // Other hosts, and the API host without "repos".
        {"https://gist.github.com/acme/tool", std::nullopt},
        {"https://api.github.com/users/acme/tool", std::nullopt},
        {"https://example.com/acme/tool", std::nullopt},
        // Plain http is not an address here, and as "owner/repository" it has too many pieces.
        {"http://github.com/acme/tool", std::nullopt},
        {"[Tool]()", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gitHubRepositoryReference(c.text), c.expected) << c.text;
    }
}

TEST(UpdateSourceReference, ParseWebURLUndoesPasteArtefacts) {
    const auto parsed = [](const char* text, const AllowedURLSchemes& schemes) {
        const auto url = parseWebURL(text, schemes);
        return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
    };
    EXPECT_EQ(parsed("  https://example.com/a\\_b?x=1\\&y=2 ", httpsOnly),
              "https://example.com/a_b?x=1&y=2");
    EXPECT_EQ(parsed("< https://Example.com/Feed.xml >", httpsOnly),
              "https://Example.com/Feed.xml");
    EXPECT_EQ(parsed("https://example.com/feed.xml%C2%B7", httpsOnly),
              "https://example.com/feed.xml");
    EXPECT_EQ(parsed("HTTPS://example.com/", httpsOnly), "HTTPS://example.com/");
    EXPECT_EQ(parsed("http://example.com/", httpsOnly), std::nullopt);
    EXPECT_EQ(parsed("http://example.com/", AllowedURLSchemes{"http", "https"}),
              "http://example.com/");
    EXPECT_EQ(parsed("https:///path-only", httpsOnly), std::nullopt);
    EXPECT_EQ(parsed("example.com/feed.xml", httpsOnly), std::nullopt);
    EXPECT_EQ(parsed("https://exa mple.com/", httpsOnly), std::nullopt);
}

TEST(UpdateSourceReference, AppStoreIdentifier) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"497799835", "497799835"},
        {"Mac App Store id: 497799835", "497799835"},
        {"mas 497799835", "497799835"},
        {"App Store #497799835", "497799835"},
        {"https://apps.apple.com/us/app/some-app/id497799835", "497799835"},
        {"https://apps.apple.com/app/id497799835/", "497799835"},
        {"1234", std::nullopt},
        {"123456789012345678901", std::nullopt},
        {"http://apps.apple.com/us/app/some-app/id497799835", std::nullopt},
        {"https://example.com/us/app/some-app/id497799835", std::nullopt},
        {"https://apps.apple.com/us/app/some-app/xid497799835", std::nullopt},
        {"store 497799835", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appStoreIdentifier(c.text), c.expected) << c.text;
    }
}

TEST(UpdateSourceReference, DownloadAndAppcastAddresses) {
    EXPECT_TRUE(isDownload("https://example.com/files/App.DMG"));
    EXPECT_TRUE(isDownload("https://example.com/get?format=tar.gz"));
    EXPECT_TRUE(isDownload("https://example.com/get?TYPE=Zip"));
    // The dot is added to the value, so a value with its own dot names nothing.
    EXPECT_FALSE(isDownload("https://example.com/get?format=.dmg"));
    EXPECT_FALSE(isDownload("https://example.com/get?name=app.dmg"));

    EXPECT_TRUE(isAppcast("https://example.com/updates/appcast.xml"));
    EXPECT_TRUE(isAppcast("https://example.com/feed.XML"));
    EXPECT_TRUE(isAppcast("https://example.com/updates?feed=AppCast-stable"));
    EXPECT_FALSE(isAppcast("https://example.com/appcast.zip"));
    EXPECT_FALSE(isAppcast("https://example.com/updates"));
}

TEST(UpdateSourceReference, Classification) {
    using enum UpdateSourceReferenceKind;
    struct Case {
        const char* text;
        UpdateSourceReferenceKind expected;
    };
    const Case cases[] = {
        {"497799835", appStore},
        {"https://github.com/acme/tool/releases", gitHubRepository},
        {"https://example.com/appcast.xml", appcast},
        {"http://example.com/appcast.xml", notAWebURL},
        {"https://example.com/App.dmg", downloadArtifact},
        {"https://example.com/download", otherWebPage},
        {"not an address", notAWebURL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyUpdateSourceReference(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace veltrane
