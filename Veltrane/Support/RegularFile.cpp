#include "Veltrane/Support/RegularFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {

namespace {

namespace fs = std::filesystem;

// A file that keeps growing while it is read is measured again this many times before the limit
// itself is taken as its size.
constexpr std::size_t remeasuringAttempts = 3;

// Measuring reads through this much stack at a time, never through the heap.
constexpr std::size_t measuringChunkBytes = 64 * 1024;

[[noreturn]] void throwLastError(const char* call) {
    throw std::system_error(errno, std::generic_category(), call);
}

fs::file_type fileType(mode_t mode) {
    if (S_ISDIR(mode)) {
        return fs::file_type::directory;
    }
    if (S_ISFIFO(mode)) {
        return fs::file_type::fifo;
    }
    if (S_ISCHR(mode)) {
        return fs::file_type::character;
    }
    if (S_ISBLK(mode)) {
        return fs::file_type::block;
    }
    if (S_ISSOCK(mode)) {
        return fs::file_type::socket;
    }
    return fs::file_type::unknown;
}

std::string refusal(fs::file_type type) {
    const char* kind = "an unknown kind of file";
    switch (type) {
    case fs::file_type::directory:
        kind = "a folder";
        break;
    case fs::file_type::fifo:
        kind = "a named pipe";
        break;
    case fs::file_type::character:
        kind = "a character device";
        break;
    case fs::file_type::block:
        kind = "a block device";
        break;
    case fs::file_type::socket:
        kind = "a socket";
        break;
    default:
        break;
    }
    return std::string(kind) + ", not a regular file";
}

// The bytes from the start of the file to its end, counted without keeping them, up to `cap`.
std::uint64_t measuredLength(const FileDescriptor& file, std::uint64_t cap) {
    std::array<std::uint8_t, measuringChunkBytes> scratch{};
    std::uint64_t length = 0;
    while (length < cap) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), cap - length));
        const std::size_t count = readFileBytes(file, length, std::span(scratch).first(wanted));
        length += count;
        if (count < wanted) {
            break;
        }
    }
    return length;
}

} // namespace

NotRegularFileError::NotRegularFileError(fs::file_type type)
    : std::system_error(type == fs::file_type::directory ? EISDIR : EINVAL, std::generic_category(),
                        refusal(type))
    , type_(type) {}

OpenedRegularFile openRegularFileForReading(const fs::path& path, SymbolicLinks links) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, and opening some devices waits
    // for the device; O_NOCTTY keeps a terminal from becoming this process's controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == SymbolicLinks::refuse) {
        flags |= O_NOFOLLOW;
    }
    FileDescriptor descriptor(::open(path.c_str(), flags));
    if (!descriptor.isValid()) {
        throwLastError("open");
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        throwLastError("fstat");
    }
    if (!S_ISREG(status.st_mode)) {
        throw NotRegularFileError(fileType(status.st_mode));
    }
    const int mode = ::fcntl(descriptor.get(), F_GETFL);
    if (mode == -1 || ::fcntl(descriptor.get(), F_SETFL, mode & ~O_NONBLOCK) == -1) {
        throwLastError("fcntl");
    }
    return OpenedRegularFile{std::move(descriptor), static_cast<std::uint64_t>(status.st_size)};
}

std::size_t readFileBytes(const FileDescriptor& file, std::uint64_t offset,
                          std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = ::pread(file.get(), buffer.data() + filled, buffer.size() - filled,
                                      static_cast<off_t>(offset + filled));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwLastError("read");
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

std::optional<Data> readWholeRegularFile(const OpenedRegularFile& file, std::size_t maximumBytes) {
    const std::uint64_t limit =
        std::min<std::uint64_t>(maximumBytes, std::numeric_limits<std::size_t>::max() - 1);
    std::uint64_t expected = file.size;
    for (std::size_t attempt = 0;; ++attempt) {
        if (expected > limit) {
            return std::nullopt;
        }
        // One byte past the expected end shows a file that is longer than expected.
        Data bytes(static_cast<std::size_t>(expected) + 1);
        const std::size_t filled = readFileBytes(file.descriptor, 0, bytes);
        if (filled <= expected) {
            bytes.resize(filled);
            return bytes;
        }
        if (expected == limit) {
            return std::nullopt;
        }
        // The file grew after it was measured, or reports no size at all. The buffer goes before
        // the file is measured again, so two buffers never coexist; a file that keeps growing is
        // read at last into a buffer of the limit's size.
        bytes = Data();
        expected =
            attempt < remeasuringAttempts ? measuredLength(file.descriptor, limit + 1) : limit;
    }
}

} // namespace veltrane
