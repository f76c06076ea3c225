#pragma once

#include <utility>

#include <unistd.h>

namespace veltrane {

// Owns a POSIX file descriptor and closes it on every path out of a scope. A negative value owns
// nothing. An error of closing is not reported: callers that must know whether written data
// reached the file call fsync themselves before the descriptor goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) noexcept
        : descriptor_(descriptor) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] bool isValid() const noexcept { return descriptor_ >= 0; }
    // Gives up ownership without closing.
    int release() noexcept { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

} // namespace veltrane
