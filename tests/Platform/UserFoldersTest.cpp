#include "Veltrane/Platform/UserFolders.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using std::filesystem::path;

TEST(UserFolders, ReadsOnlyPlainValuesOfTheUserDirectoriesFile) {
    const std::string text = "# written by the desktop\n"
                             "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                             "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                             "  XDG_DOCUMENTS_DIR = \"/data/My \\\"Docs\\\"/\"  \n"
                             "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    EXPECT_EQ(
        parseXDGUserDirectories(text, "/home/u"),
        (std::map<UserFolderKind, path>{{UserFolderKind::downloads, "/home/u/Téléchargements"},
                                        {UserFolderKind::documents, "/data/My \"Docs\""}}));

    // Nothing but "$HOME" is expanded and nothing is run; relative and unquoted values are
    // ignored.
    for (const std::string line :
         {"XDG_DOWNLOAD_DIR=\"$(touch /tmp/x)/Downloads\"", "XDG_DOWNLOAD_DIR=\"${HOME}/D\"",
          "XDG_DOWNLOAD_DIR=\"Downloads\"", "XDG_DOWNLOAD_DIR=$HOME/Downloads",
          "XDG_DOWNLOAD_DIR=\"$HOMEX/Downloads\""}) {
        EXPECT_TRUE(parseXDGUserDirectories(line, "/home/u").empty()) << line;
    }
}

TEST(UserFolders, LinuxFoldersComeFromTheConfigurationWithConventionalFallbacks) {
    testing::Sandbox sandbox;
    const auto home = sandbox.makeDirectory("home");
    sandbox.writeFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const LinuxUserFolders configured(
        environmentFromMap(
            {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (sandbox / "config").string()}}),
        [] { return std::optional<path>(); });
    EXPECT_EQ(configured.home(), home);
    EXPECT_EQ(configured.folders(UserFolderKind::documents), std::vector<path>{home / "Papers"});
    EXPECT_EQ(configured.folders(UserFolderKind::downloads), std::vector<path>{home / "Downloads"});
    EXPECT_EQ(configured.folders(UserFolderKind::desktop), std::vector<path>{home / "Desktop"});

    // Without XDG_CONFIG_HOME the file is looked for in the home folder's ".config".
    sandbox.writeFile("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const LinuxUserFolders fallback(environmentFromMap({{"HOME", home.string()}}),
                                    [] { return std::optional<path>(); });
    EXPECT_EQ(fallback.folders(UserFolderKind::desktop), std::vector<path>{home / "Schreibtisch"});
    EXPECT_EQ(fallback.folders(UserFolderKind::documents), std::vector<path>{home / "Documents"});
}

TEST(UserFolders, HomeFolderFallsBackToThePasswordDatabaseThenTheRoot) {
    const auto none = [] { return std::optional<path>(); };
    const auto database = [] { return std::optional<path>("/home/db"); };
    EXPECT_EQ(currentUserHomeFolder(environmentFromMap({{"HOME", "/home/env"}}), database),
              path("/home/env"));
    EXPECT_EQ(currentUserHomeFolder(environmentFromMap({{"HOME", "relative"}}), database),
              path("/home/db"));
    EXPECT_EQ(currentUserHomeFolder(environmentFromMap({}), none), path("/"));
}

} // namespace
} // namespace veltrane
