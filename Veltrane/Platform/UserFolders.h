#pragma once

// The current user's home folder and the user-domain folders Downloads, Desktop and Documents.

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/Environment.h"
#include "Veltrane/Platform/UserLibrary.h"

namespace veltrane {

enum class UserFolderKind { downloads, desktop, documents };

class UserFolders {
public:
    virtual ~UserFolders() = default;

    // The current user's home folder.
    [[nodiscard]] virtual std::filesystem::path home() const = 0;
    // The folders of this kind in the user domain (usually one; empty when there is none).
    [[nodiscard]] virtual std::vector<std::filesystem::path> folders(UserFolderKind kind) const = 0;
};

// The current user's home folder: $HOME when it is an absolute path, else the password
// database's entry, else "/" (a user without any home folder still gets stable paths).
[[nodiscard]] std::filesystem::path
currentUserHomeFolder(const EnvironmentLookup& environment = processEnvironment(),
                      const LinuxUserLibrary::HomeLookup& passwordHome = passwordDatabaseHome);

// The folders named in an XDG "user-dirs.dirs" text: lines such as
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"
// Only a value starting with "$HOME/" or "/" counts (nothing else is expanded or run); a value
// that names the home folder itself means the folder is disabled and is left out.
[[nodiscard]] std::map<UserFolderKind, std::filesystem::path>
parseXDGUserDirectories(std::string_view text, const std::filesystem::path& home);

// Linux: the folders of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), falling back
// to "Downloads", "Desktop" and "Documents" in the home folder. Read when made.
class LinuxUserFolders final : public UserFolders {
public:
    explicit LinuxUserFolders(
        const EnvironmentLookup& environment = processEnvironment(),
        const LinuxUserLibrary::HomeLookup& passwordHome = passwordDatabaseHome);

    [[nodiscard]] std::filesystem::path home() const override { return home_; }
    [[nodiscard]] std::vector<std::filesystem::path> folders(UserFolderKind kind) const override;

private:
    std::filesystem::path home_;
    std::map<UserFolderKind, std::filesystem::path> folders_;
};

// Folders given by the test.
class FixedUserFolders final : public UserFolders {
public:
    FixedUserFolders(std::filesystem::path home,
                     std::map<UserFolderKind, std::vector<std::filesystem::path>> folders);

    [[nodiscard]] std::filesystem::path home() const override { return home_; }
    [[nodiscard]] std::vector<std::filesystem::path> folders(UserFolderKind kind) const override;

private:
    std::filesystem::path home_;
    std::map<UserFolderKind, std::vector<std::filesystem::path>> folders_;
};

} // namespace veltrane
