#include "Veltrane/Sources/GitHubOwnerConsistency.h"

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEntry.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::testURL;

TEST(GitHubOwnerConsistency, OwnersComeOnlyFromPlainHTTPSGitHubURLs) {
    struct Case {
        const char* url;
        std::optional<std::string> owner;
    };
    const Case cases[] = {
        {"https://github.com/Example-Org/app/releases/download/v1/App.zip", "example-org"},
        {"HTTPS://GitHub.com/owner/repo", "owner"},
        {"https://raw.githubusercontent.com/owner/repo/main/appcast.xml", "owner"},
        {"https://api.github.com/repos/Owner/repo/releases", "owner"},
        {"https://github.com:443/owner/repo", "owner"},
        {"https://api.github.com/users/owner/repos", std::nullopt},
        {"https://api.github.com/repos/owner", std::nullopt},
        {"https://github.com/owner", std::nullopt},
        {"http://github.com/owner/repo", std::nullopt},
        {"https://user@github.com/owner/repo", std::nullopt},
        {"https://github.com:8443/owner/repo", std::nullopt},
        {"https://github.com/-owner/repo", std::nullopt},
        {"https://github.com/own_er/repo", std::nullopt},
        {"https://gitlab.com/owner/repo", std::nullopt},
        {"https://www.github.com/owner/repo", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gitHubRepositoryOwner(testURL(c.url)), c.owner) << c.url;
    }
    EXPECT_EQ(gitHubRepositoryOwner(std::nullopt), std::nullopt);
}

TEST(GitHubOwnerConsistency, ItemURLsMustShareTheAppcastOwner) {
    const auto item = [](const char* appcast, const char* download, const char* notes,
                         const char* artifact) {
        return testing::makeTestItem([&](AppInventoryItem& i) {
            i.appcastURL = testURL(appcast);
            i.updateDownloadURL = testURL(download);
            i.releaseNotesURL = testURL(notes);
            UpdateArtifact a;
            a.downloadURL = testURL(artifact);
            i.availableUpdateArtifacts = {a};
        });
    };
    const char* appcast = "https://raw.githubusercontent.com/Owner/app/main/appcast.xml";
    EXPECT_TRUE(itemGitHubOwnerIsConsistent(
        item(appcast, "https://github.com/owner/app/releases/download/v2/App.zip",
             "https://example.com/notes", "https://cdn.example.com/App.zip")));
    EXPECT_FALSE(itemGitHubOwnerIsConsistent(
        item(appcast, "https://github.com/owner/app/releases/download/v2/App.zip",
             "https://example.com/notes", "https://github.com/other/app/releases/App.zip")));
    EXPECT_FALSE(itemGitHubOwnerIsConsistent(item(appcast, "https://example.com/App.zip",
                                                  "https://github.com/other/app/releases",
                                                  "https://example.com/App.zip")));
    // A feed elsewhere is not checked.
    EXPECT_TRUE(itemGitHubOwnerIsConsistent(
        item("https://example.com/appcast.xml", "https://github.com/a/app/App.zip",
             "https://github.com/b/app/releases", "https://github.com/c/app/App.zip")));
}

TEST(GitHubOwnerConsistency, CatalogNotesAndHomepageCountOnlyForGitHubReleaseSources) {
    CatalogEntry entry;
    UpdateArtifact artifact;
    artifact.downloadURL = testURL("https://github.com/owner/app/releases/download/v2/App.zip");
    entry.updateArtifacts = {artifact};
    entry.releaseNotesURL = testURL("https://github.com/other/app/releases");
    entry.homepageURL = testURL("https://github.com/other/app");
    const auto appcast = std::optional(testURL("https://github.com/OWNER/app/appcast.xml"));

    EXPECT_TRUE(catalogEntryGitHubOwnerIsConsistent(entry, appcast));
    entry.isGitHubReleaseSource = true;
    EXPECT_FALSE(catalogEntryGitHubOwnerIsConsistent(entry, appcast));
    EXPECT_TRUE(catalogEntryGitHubOwnerIsConsistent(entry, std::nullopt));
    entry.isGitHubReleaseSource = false;
    entry.updateDownloadURL = testURL("https://api.github.com/repos/other/app/zipball");
    EXPECT_FALSE(catalogEntryGitHubOwnerIsConsistent(entry, appcast));
}

TEST(GitHubOwnerConsistency, ThreePartNumericVersions) {
    for (const char* accepted : {"3.12.1", "0.0.0", "١٢.٣.٤"}) {
        EXPECT_EQ(threePartNumericVersion(accepted), std::string(accepted)) << accepted;
    }
    for (const char* refused :
         {"3.12", "3.12.1.2", "3..1", ".3.12", "3.12.", "3.12.1rc1", "v3.12.1", "", "3.12.\xFF"}) {
        EXPECT_EQ(threePartNumericVersion(refused), std::nullopt) << refused;
    }
}

} // namespace
} // namespace veltrane
