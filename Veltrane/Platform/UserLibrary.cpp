#include "Veltrane/Platform/UserLibrary.h"

#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "Veltrane/Support/Error.h"

namespace veltrane {

FixedUserLibrary::FixedUserLibrary(UserLibraryFolders folders)
    : folders_(std::move(folders)) {}

std::filesystem::path FixedUserLibrary::applicationSupport() const {
    return folders_.applicationSupport;
}
std::filesystem::path FixedUserLibrary::caches() const {
    return folders_.caches;
}
std::filesystem::path FixedUserLibrary::logs() const {
    return folders_.logs;
}
std::filesystem::path FixedUserLibrary::httpStorages() const {
    return folders_.httpStorages;
}
std::filesystem::path FixedUserLibrary::diagnosticReports() const {
    return folders_.diagnosticReports;
}
std::filesystem::path FixedUserLibrary::preferences() const {
    return folders_.preferences;
}
std::filesystem::path FixedUserLibrary::temporary() const {
    return folders_.temporary;
}

std::optional<std::filesystem::path> passwordDatabaseHome() {
    constexpr long fallbackBufferSize = 16384;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(
        static_cast<std::size_t>(suggested > 0 ? suggested : fallbackBufferSize));
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(result->pw_dir);
}

UserLibraryFolders LinuxUserLibrary::foldersFor(const EnvironmentLookup& environment,
                                                const HomeLookup& home) {
    std::optional<std::filesystem::path> homeFolder;
    const auto homeOrThrow = [&]() -> const std::filesystem::path& {
        if (!homeFolder) {
            homeFolder = absolutePathVariable(environment, "HOME");
            if (!homeFolder) {
                homeFolder = home();
            }
            if (!homeFolder) {
                throw Error("Your home folder could not be found.",
                            "LinuxUserLibrary: no $HOME and no password database entry");
            }
        }
        return *homeFolder;
    };
    const auto base = [&](std::string_view variable, std::string_view fallback) {
        if (auto path = absolutePathVariable(environment, variable)) {
            return *path;
        }
        return homeOrThrow() / fallback;
    };

    UserLibraryFolders folders;
    folders.applicationSupport = base("XDG_DATA_HOME", ".local/share");
    folders.caches = base("XDG_CACHE_HOME", ".cache");
    folders.httpStorages = folders.caches / "HTTPStorages";
    folders.logs = base("XDG_STATE_HOME", ".local/state");
    folders.diagnosticReports = folders.logs / "DiagnosticReports";
    folders.preferences = base("XDG_CONFIG_HOME", ".config");
    folders.temporary = absolutePathVariable(environment, "TMPDIR").value_or("/tmp");
    return folders;
}

LinuxUserLibrary::LinuxUserLibrary(const EnvironmentLookup& environment, const HomeLookup& home)
    : FixedUserLibrary(foldersFor(environment, home)) {}

namespace {

UserLibraryFolders temporaryFolders(const std::filesystem::path& root) {
    UserLibraryFolders folders;
    folders.applicationSupport = root / "Application Support";
    folders.caches = root / "Caches";
    folders.logs = root / "Logs";
    folders.httpStorages = root / "HTTPStorages";
    folders.diagnosticReports = root / "Logs" / "DiagnosticReports";
    folders.preferences = root / "Preferences";
    folders.temporary = root / "tmp";
    for (const auto* folder :
         {&folders.applicationSupport, &folders.caches, &folders.logs, &folders.httpStorages,
          &folders.diagnosticReports, &folders.preferences, &folders.temporary}) {
        std::filesystem::create_directories(*folder);
    }
    return folders;
}

} // namespace

TemporaryUserLibrary::TemporaryUserLibrary(const std::filesystem::path& root)
    : FixedUserLibrary(temporaryFolders(root)) {}

} // namespace veltrane
