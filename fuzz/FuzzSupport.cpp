#include "fuzz/FuzzSupport.h"

#include <deque>
#include <fstream>
#include <memory>
#include <system_error>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane::fuzz {

namespace {

constexpr int maximumLinkHops = 64;

std::filesystem::path realPathOrAbort(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        contractBroken("FuzzSupport", "cannot resolve " + path.string());
    }
    return resolved.get();
}

} // namespace

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/veltrane-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        contractBroken("FuzzSupport", "cannot create a scratch folder in " + pattern);
    }
    path_ = realPathOrAbort(pattern);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Whatever the code under test left must be removable by its owner: restore search and write
    // rights on folders first, since extracted folders may come without them.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        contractBroken("FuzzSupport", "cannot write " + path.string());
    }
}

std::filesystem::path resolvedAsFarAsExists(const std::filesystem::path& path) {
    std::deque<std::string> pending;
    for (const auto& part : path.lexically_normal().relative_path()) {
        pending.push_back(part.string());
    }
    std::filesystem::path result = "/";
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            result = result.parent_path();
            continue;
        }
        std::filesystem::path candidate = result / part;
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) ||
            ++hops > maximumLinkHops) {
            result = std::move(candidate);
            continue;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        if (length <= 0) {
            result = std::move(candidate);
            continue;
        }
        target.resize(static_cast<std::size_t>(length));
        const std::filesystem::path targetPath(target);
        if (targetPath.is_absolute()) {
            result = "/";
        }
        std::vector<std::string> targetParts;
        for (const auto& targetPart : targetPath.relative_path()) {
            targetParts.push_back(targetPart.string());
        }
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
    }
    return result;
}

bool isInsideOrSame(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::string text = path.lexically_normal().string();
    std::string prefix = folder.lexically_normal().string();
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    if (text == prefix) {
        return true;
    }
    return text.starts_with(prefix == "/" ? prefix : prefix + "/");
}

} // namespace veltrane::fuzz
