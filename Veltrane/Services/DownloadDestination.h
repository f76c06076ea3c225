#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A failed file operation, with the sentence the platform's file errors give.
class FileOperationError : public Error {
public:
    enum class Code {
        fileReadUnsupportedScheme, // not a file URL, or not the kind of item the operation takes
        fileReadFailed,
        fileWriteFailed,
    };

    FileOperationError(Code code, std::filesystem::path path, std::error_code cause = {});

    [[nodiscard]] Code code() const { return code_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string debugDescription() const override;

private:
    Code code_;
    std::filesystem::path path_;
    std::error_code cause_;
};

// The installer extensions a saved name is compared under: a name is taken when a file exists
// with the same base name and any of these.
inline constexpr std::string_view installerExtensions[] = {
    "dmg", "zip", "7z", "pkg", "mpkg", "gz", "tgz", "xz", "txz", "bz2", "tbz", "tbz2"};

// A file URL in `folder` that no existing file and no reserved path occupies. Creates the folder
// (with missing parents) first and throws FileOperationError when it cannot. The name is cleaned
// ("/", ":", line breaks and control characters become "-", white space trimmed, an empty name,
// "." or ".." becomes "update"); then "name", "base 2.ext" ... "base 999.ext" are tried, where a
// candidate is taken when a file exists at it or at the same base name with any installer
// extension, or when it equals a reserved path (both standardized, links resolved, lower-cased).
// When all are taken: a new UUID, "-" and the cleaned name.
[[nodiscard]] URL uniqueDownloadDestinationURL(const URL& folder, std::string_view fileName,
                                               const std::set<std::string>& reservedPaths);

// The cleaned file name used above.
[[nodiscard]] std::string cleanedDownloadFileName(std::string_view fileName);

} // namespace veltrane
