#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileDescriptor.h"

namespace veltrane {

// Every reader of a file that someone else may have put in place (a bundle's Info.plist or
// executable, a crash report, a store, an archive) opens it here. A named pipe or a device in
// place of such a file would otherwise block the reader in `open` or `read` for ever, and with it
// a whole scan; these are refused before anything is read from them.

// Whether the last component of the path may be a symbolic link.
enum class SymbolicLinks { follow, refuse };

// Thrown for a path that names something other than a regular file. The code is EISDIR for a
// folder and EINVAL for anything else (a named pipe, a device, a socket).
class NotRegularFileError : public std::system_error {
public:
    explicit NotRegularFileError(std::filesystem::file_type type);

    [[nodiscard]] std::filesystem::file_type type() const { return type_; }

private:
    std::filesystem::file_type type_;
};

// A regular file opened for reading, and its size when it was opened.
struct OpenedRegularFile {
    FileDescriptor descriptor;
    std::uint64_t size = 0;
};

// Opens an existing regular file for reading (close-on-exec). Opening never blocks: the file is
// opened without waiting for a writer or a device, checked, and only a regular file is handed
// back, in blocking mode. Throws std::system_error (generic category) with the error of opening
// (ELOOP for a symbolic link that `links` refuses) and NotRegularFileError for any other kind of
// file.
[[nodiscard]] OpenedRegularFile
openRegularFileForReading(const std::filesystem::path& path,
                          SymbolicLinks links = SymbolicLinks::follow);

// Reads from `offset` until `buffer` is full or the file ends; returns how many bytes were read.
// Throws std::system_error when reading fails.
[[nodiscard]] std::size_t readFileBytes(const FileDescriptor& file, std::uint64_t offset,
                                        std::span<std::uint8_t> buffer);

// The whole file, from its start, when it holds at most `maximumBytes` bytes; none when it holds
// more. The buffer is sized from the file's size, so memory stays within `maximumBytes` + 1
// bytes also while a file grows or shrinks under the reader, or reports no size (as the files of
// /proc do). Throws std::system_error when reading fails.
[[nodiscard]] std::optional<Data> readWholeRegularFile(const OpenedRegularFile& file,
                                                       std::size_t maximumBytes);

} // namespace veltrane
