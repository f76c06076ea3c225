#include "Veltrane/Platform/UserFolders.h"

#include <exception>
#include <string>
#include <utility>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileIO.h"

namespace veltrane {

namespace {

// A user-dirs file is a handful of lines; anything larger is not one.
constexpr std::size_t maximumUserDirectoriesFileSize = 64 * 1024;

std::optional<UserFolderKind> kindForVariable(std::string_view name) {
    if (name == "XDG_DOWNLOAD_DIR") {
        return UserFolderKind::downloads;
    }
    if (name == "XDG_DESKTOP_DIR") {
        return UserFolderKind::desktop;
    }
    if (name == "XDG_DOCUMENTS_DIR") {
        return UserFolderKind::documents;
    }
    return std::nullopt;
}

std::string_view defaultFolderName(UserFolderKind kind) {
    switch (kind) {
    case UserFolderKind::downloads:
        return "Downloads";
    case UserFolderKind::desktop:
        return "Desktop";
    case UserFolderKind::documents:
        return "Documents";
    }
    return "";
}

// The text between the quotes with backslash escapes undone; absent when it is not quoted.
std::optional<std::string> unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return std::nullopt;
    }
    value = value.substr(1, value.size() - 2);
    std::string result;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '\\' && index + 1 < value.size()) {
            ++index;
        }
        result.push_back(value[index]);
    }
    return result;
}

std::string_view trimmedASCII(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::filesystem::path currentUserHomeFolder(const EnvironmentLookup& environment,
                                            const LinuxUserLibrary::HomeLookup& passwordHome) {
    if (auto home = absolutePathVariable(environment, "HOME")) {
        return *home;
    }
    if (passwordHome) {
        if (auto home = passwordHome(); home && home->is_absolute()) {
            return *home;
        }
    }
    return "/";
}

std::map<UserFolderKind, std::filesystem::path>
parseXDGUserDirectories(std::string_view text, const std::filesystem::path& home) {
    std::map<UserFolderKind, std::filesystem::path> folders;
    const auto homeText = home.lexically_normal().string();
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmedASCII(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const auto kind = kindForVariable(trimmedASCII(line.substr(0, equals)));
        const auto value = unquoted(trimmedASCII(line.substr(equals + 1)));
        if (!kind || !value) {
            continue;
        }
        std::filesystem::path path;
        if (value->starts_with("$HOME/") || *value == "$HOME") {
            path = home / std::filesystem::path(value->substr(5)).relative_path();
        } else if (value->starts_with('/')) {
            path = *value;
        } else {
            continue;
        }
        path = path.lexically_normal();
        auto pathText = path.string();
        while (pathText.size() > 1 && pathText.back() == '/') {
            pathText.pop_back();
        }
        auto homeCompared = homeText;
        while (homeCompared.size() > 1 && homeCompared.back() == '/') {
            homeCompared.pop_back();
        }
        if (pathText == homeCompared) {
            // The conventions' way of saying that the folder is disabled.
            continue;
        }
        folders.insert_or_assign(*kind, std::filesystem::path(pathText));
    }
    return folders;
}

LinuxUserFolders::LinuxUserFolders(const EnvironmentLookup& environment,
                                   const LinuxUserLibrary::HomeLookup& passwordHome)
    : home_(currentUserHomeFolder(environment, passwordHome)) {
    const auto configHome =
        absolutePathVariable(environment, "XDG_CONFIG_HOME").value_or(home_ / ".config");
    try {
        const auto data =
            readFileBounded(configHome / "user-dirs.dirs", maximumUserDirectoriesFileSize);
        folders_ = parseXDGUserDirectories(stringFromData(data), home_);
    } catch (const std::exception&) {
        // No readable user-dirs file: the conventional folder names below apply.
    }
    for (const auto kind :
         {UserFolderKind::downloads, UserFolderKind::desktop, UserFolderKind::documents}) {
        if (!folders_.contains(kind)) {
            folders_.emplace(kind, home_ / defaultFolderName(kind));
        }
    }
}

std::vector<std::filesystem::path> LinuxUserFolders::folders(UserFolderKind kind) const {
    const auto found = folders_.find(kind);
    if (found == folders_.end()) {
        return {};
    }
    return {found->second};
}

FixedUserFolders::FixedUserFolders(
    std::filesystem::path home,
    std::map<UserFolderKind, std::vector<std::filesystem::path>> folders)
    : home_(std::move(home))
    , folders_(std::move(folders)) {}

std::vector<std::filesystem::path> FixedUserFolders::folders(UserFolderKind kind) const {
    const auto found = folders_.find(kind);
    return found == folders_.end() ? std::vector<std::filesystem::path>{} : found->second;
}

} // namespace veltrane
