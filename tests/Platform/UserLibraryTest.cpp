#include "Veltrane/Platform/UserLibrary.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/Error.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Environment = std::map<std::string, std::string>;
using std::filesystem::path;

UserLibraryFolders foldersBeneathHome(const path& home, const path& temporary = "/tmp") {
    return UserLibraryFolders{
        home / ".local/share",
        home / ".cache",
        home / ".local/state",
        home / ".cache/HTTPStorages",
        home / ".local/state/DiagnosticReports",
        home / ".config",
        temporary,
    };
}

TEST(LinuxUserLibrary, FoldersFollowTheXdgVariablesWithHomeFallbacks) {
    struct Case {
        std::string name;
        Environment environment;
        std::optional<path> passwordHome;
        UserLibraryFolders expected;
    };
    const std::vector<Case> cases = {
        {"every variable set",
         {{"XDG_DATA_HOME", "/d"},
          {"XDG_CACHE_HOME", "/c"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_CONFIG_HOME", "/cfg"},
          {"TMPDIR", "/t"},
          {"HOME", "/home/ann"}},
         std::nullopt,
         {"/d", "/c", "/s", "/c/HTTPStorages", "/s/DiagnosticReports", "/cfg", "/t"}},
        {"only HOME", {{"HOME", "/home/ann"}}, "/home/pw", foldersBeneathHome("/home/ann")},
        {"empty and relative values are ignored",
         {{"HOME", "/home/ann"},
          {"XDG_DATA_HOME", "relative"},
          {"XDG_CACHE_HOME", ""},
          {"TMPDIR", "tmp"}},
         std::nullopt,
         foldersBeneathHome("/home/ann")},
        {"no HOME: the password database", {}, "/home/pw", foldersBeneathHome("/home/pw")},
        {"relative HOME: the password database",
         {{"HOME", "ann"}},
         "/home/pw",
         foldersBeneathHome("/home/pw")},
    };
    for (const auto& c : cases) {
        const auto folders = LinuxUserLibrary::foldersFor(environmentFromMap(c.environment),
                                                          [&] { return c.passwordHome; });
        EXPECT_EQ(folders, c.expected) << c.name;
    }
}

TEST(LinuxUserLibrary, HomeIsNeededOnlyForFoldersWithoutVariables) {
    const auto noHome = [] { return std::optional<path>(); };
    Environment environment = {{"XDG_DATA_HOME", "/d"},
                               {"XDG_CACHE_HOME", "/c"},
                               {"XDG_STATE_HOME", "/s"},
                               {"XDG_CONFIG_HOME", "/cfg"}};
    const LinuxUserLibrary library(environmentFromMap(environment), noHome);
    EXPECT_EQ(library.preferences(), path("/cfg"));
    EXPECT_EQ(library.httpStorages(), path("/c/HTTPStorages"));
    environment.erase("XDG_CONFIG_HOME");
    EXPECT_THROW(LinuxUserLibrary(environmentFromMap(environment), noHome), Error);
}

TEST(TemporaryUserLibrary, CreatesSeparateFoldersInsideItsRoot) {
    testing::Sandbox sandbox;
    const TemporaryUserLibrary library(sandbox.path());
    const std::vector<path> folders = {
        library.applicationSupport(),
        library.caches(),
        library.logs(),
        library.httpStorages(),
        library.diagnosticReports(),
        library.preferences(),
        library.temporary(),
    };
    for (const auto& folder : folders) {
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_TRUE(folder.string().starts_with(sandbox.path().string() + "/")) << folder;
    }
    EXPECT_EQ(std::set<path>(folders.begin(), folders.end()).size(), folders.size());
}

} // namespace
} // namespace veltrane
