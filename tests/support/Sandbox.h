#pragma once

#include <filesystem>
#include <string_view>

namespace veltrane::testing {

// A temporary folder for one test, under $TMPDIR (or /tmp), removed with everything in it when the
// sandbox goes away.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

    // Creates the folder (and its parents) inside the sandbox and returns its path.
    std::filesystem::path makeDirectory(const std::filesystem::path& relative) const;
    // Writes a file inside the sandbox, creating its folders, and returns its path.
    std::filesystem::path writeFile(const std::filesystem::path& relative,
                                    std::string_view contents) const;

private:
    std::filesystem::path path_;
};

} // namespace veltrane::testing
