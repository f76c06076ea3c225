#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

class FileIOError : public Error {
public:
    enum class Kind { cannotRead, tooLarge, cannotWrite };

    FileIOError(Kind kind, std::filesystem::path path, std::string detail);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    Kind kind_;
    std::filesystem::path path_;
};

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so a reader sees either the old file or the new one, never half of one. When anything
// fails the temporary file is removed and the old file stays as it was.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<std::filesystem::perms> permissions = std::nullopt);
void writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::optional<std::filesystem::perms> permissions = std::nullopt);

// Reads a regular file of at most `maxBytes` bytes, following symbolic links. Throws FileIOError
// (tooLarge) past the limit without reading the rest, and (cannotRead) when the file is missing,
// cannot be read or is not a regular file (a folder, a named pipe or a device is refused without
// waiting on it).
[[nodiscard]] Data readFileBounded(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace veltrane
