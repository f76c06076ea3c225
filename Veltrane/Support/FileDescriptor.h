#pragma once

#include <utility>

#include <unistd.h>

namespace veltrane {

// Owns a POSIX file descriptor and closes it on every path out of a scope. A negative value owns
// nothing. Moving hands the descriptor on and leaves the source owning nothing. An error of
// closing is not reported: callers that must know whether written data reached the file call
// fsync themselves, or close the released descriptor and check the result.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int descriptor) noexcept
        : descriptor_(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] bool isValid() const noexcept { return descriptor_ >= 0; }
    // Gives up ownership without closing.
    int release() noexcept { return std::exchange(descriptor_, -1); }
    // Closes what it owns, then owns `descriptor` (nothing by default).
    void reset(int descriptor = -1) noexcept {
        const int previous = std::exchange(descriptor_, descriptor);
        if (previous >= 0) {
            ::close(previous);
        }
    }

private:
    int descriptor_ = -1;
};

} // namespace veltrane
