#include "tests/support/Sandbox.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace veltrane::testing {

Sandbox::Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    std::string pattern = (base / "veltrane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a sandbox folder under " + base.string());
    }
    // Canonical, so tests can compare paths that the code under test resolves.
    path_ = std::filesystem::canonical(pattern);
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path Sandbox::makeDirectory(const std::filesystem::path& relative) const {
    auto target = path_ / relative;
    std::filesystem::create_directories(target);
    return target;
}

std::filesystem::path Sandbox::writeFile(const std::filesystem::path& relative,
                                         std::string_view contents) const {
    auto target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    return target;
}

} // namespace veltrane::testing
