#include "Veltrane/Support/FileIO.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Veltrane/Support/FileDescriptor.h"
#include "Veltrane/Support/RegularFile.h"

namespace veltrane {
namespace {

std::string kindText(FileIOError::Kind kind) {
    switch (kind) {
    case FileIOError::Kind::cannotRead:
        return "cannotRead";
    case FileIOError::Kind::tooLarge:
        return "tooLarge";
    case FileIOError::Kind::cannotWrite:
        return "cannotWrite";
    }
    return "unknown";
}

std::string userText(FileIOError::Kind kind, const std::filesystem::path& path) {
    switch (kind) {
    case FileIOError::Kind::cannotRead:
        return fmt::format("The file “{}” could not be read.", path.filename().string());
    case FileIOError::Kind::tooLarge:
        return fmt::format("The file “{}” is too large.", path.filename().string());
    case FileIOError::Kind::cannotWrite:
        return fmt::format("The file “{}” could not be saved.", path.filename().string());
    }
    return "The file could not be used.";
}

std::string errnoText(int error) {
    return std::strerror(error);
}

} // namespace

FileIOError::FileIOError(Kind kind, std::filesystem::path path, std::string detail)
    : Error(userText(kind, path),
            fmt::format("FileIOError.{}({}: {})", kindText(kind), path.string(), detail))
    , kind_(kind)
    , path_(std::move(path)) {}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<std::filesystem::perms> permissions) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // Close-on-exec: a child started meanwhile by another thread must not inherit the descriptor.
    const int raw = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (raw < 0) {
        throw FileIOError(FileIOError::Kind::cannotWrite, path, errnoText(errno));
    }
    FileDescriptor fd(raw);
    const std::filesystem::path temporary(pattern);
    auto fail = [&](const std::string& detail) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw FileIOError(FileIOError::Kind::cannotWrite, path, detail);
    };

    const auto mode = permissions ? static_cast<mode_t>(*permissions) : static_cast<mode_t>(0644);
    if (::fchmod(fd.get(), mode) != 0) {
        fail(errnoText(errno));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errnoText(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        fail(errnoText(errno));
    }
    if (::close(fd.release()) != 0) {
        fail(errnoText(errno));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail(errnoText(errno));
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::optional<std::filesystem::perms> permissions) {
    writeFileAtomically(path,
                        std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        permissions);
}

Data readFileBounded(const std::filesystem::path& path, std::size_t maxBytes) {
    std::optional<Data> data;
    try {
        data = readWholeRegularFile(openRegularFileForReading(path), maxBytes);
    } catch (const std::system_error& error) {
        throw FileIOError(FileIOError::Kind::cannotRead, path, error.what());
    }
    if (!data) {
        throw FileIOError(FileIOError::Kind::tooLarge, path,
                          fmt::format("more than the limit of {} bytes", maxBytes));
    }
    return std::move(*data);
}

} // namespace veltrane
