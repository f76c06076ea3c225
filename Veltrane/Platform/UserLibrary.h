#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "Veltrane/Platform/Environment.h"

namespace veltrane {

// The user's folder roots. Callers add the folder names they use beneath them (the product's
// folder is "Veltrane"); nothing here creates a folder of the product.
struct UserLibraryFolders {
    std::filesystem::path applicationSupport;
    std::filesystem::path caches;
    std::filesystem::path logs;
    std::filesystem::path httpStorages;
    std::filesystem::path diagnosticReports;
    std::filesystem::path preferences;
    std::filesystem::path temporary;

    bool operator==(const UserLibraryFolders&) const = default;
};

class UserLibrary {
public:
    virtual ~UserLibrary() = default;

    [[nodiscard]] virtual std::filesystem::path applicationSupport() const = 0;
    [[nodiscard]] virtual std::filesystem::path caches() const = 0;
    [[nodiscard]] virtual std::filesystem::path logs() const = 0;
    [[nodiscard]] virtual std::filesystem::path httpStorages() const = 0;
    [[nodiscard]] virtual std::filesystem::path diagnosticReports() const = 0;
    [[nodiscard]] virtual std::filesystem::path preferences() const = 0;
    [[nodiscard]] virtual std::filesystem::path temporary() const = 0;
};

// Folders decided once, when the library is made.
class FixedUserLibrary : public UserLibrary {
public:
    explicit FixedUserLibrary(UserLibraryFolders folders);

    [[nodiscard]] std::filesystem::path applicationSupport() const override;
    [[nodiscard]] std::filesystem::path caches() const override;
    [[nodiscard]] std::filesystem::path logs() const override;
    [[nodiscard]] std::filesystem::path httpStorages() const override;
    [[nodiscard]] std::filesystem::path diagnosticReports() const override;
    [[nodiscard]] std::filesystem::path preferences() const override;
    [[nodiscard]] std::filesystem::path temporary() const override;

    [[nodiscard]] const UserLibraryFolders& folders() const { return folders_; }

private:
    UserLibraryFolders folders_;
};

// The home folder recorded for the current user in the password database; absent when there is
// none.
[[nodiscard]] std::optional<std::filesystem::path> passwordDatabaseHome();

// The Linux folders, after the XDG base-directory conventions:
//   application support  $XDG_DATA_HOME    (~/.local/share)
//   caches               $XDG_CACHE_HOME   (~/.cache), HTTP storages in its "HTTPStorages"
//   logs                 $XDG_STATE_HOME   (~/.local/state), diagnostic reports in its
//                                          "DiagnosticReports"
//   preferences          $XDG_CONFIG_HOME  (~/.config)
//   temporary            $TMPDIR           (/tmp)
// A variable that is unset, empty or not an absolute path is ignored, as the conventions say.
// The home folder is $HOME, or the password database's entry when $HOME is unset or not absolute.
class LinuxUserLibrary final : public FixedUserLibrary {
public:
    using HomeLookup = std::function<std::optional<std::filesystem::path>()>;

    // Throws Error when a folder needs the home folder and none can be found.
    explicit LinuxUserLibrary(const EnvironmentLookup& environment = processEnvironment(),
                              const HomeLookup& home = passwordDatabaseHome);

    [[nodiscard]] static UserLibraryFolders foldersFor(const EnvironmentLookup& environment,
                                                       const HomeLookup& home);
};

// For tests: every folder inside `root`, laid out like the user's Library folder ("Application
// Support", "Caches", "Logs", "HTTPStorages", "Logs/DiagnosticReports", "Preferences", "tmp"),
// created on construction.
class TemporaryUserLibrary final : public FixedUserLibrary {
public:
    explicit TemporaryUserLibrary(const std::filesystem::path& root);
};

} // namespace veltrane
