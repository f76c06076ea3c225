#include "Veltrane/Services/BoundedFileReading.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "Veltrane/Vendors/FirefoxUpdateError.h"

namespace veltrane {

namespace {

// The buffer grows by this much at a time, so a small file under a large limit costs little.
constexpr std::size_t readChunkBytes = 64 * 1024;

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : descriptor_(descriptor) {}
    ~FileDescriptor() {
        // An error of closing a file we only read changes nothing for the caller.
        ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

} // namespace

Data readBoundedFileData(const URL& fileURL, std::int64_t maximumBytes) {
    const int descriptor = ::open(fileURL.fileSystemPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "open");
    }
    const FileDescriptor file(descriptor);
    if (maximumBytes < 0) {
        throw FirefoxUpdateError(FirefoxUpdateError::Kind::unknownDistribution);
    }
    // One byte past the limit shows that the file is too large.
    const std::uint64_t wanted =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(maximumBytes),
                                std::numeric_limits<std::size_t>::max() - 1) +
        1;
    Data bytes;
    while (bytes.size() < wanted) {
        const std::size_t offset = bytes.size();
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(readChunkBytes, wanted - offset));
        bytes.resize(offset + chunk);
        const ssize_t count = ::read(file.get(), bytes.data() + offset, chunk);
        if (count < 0) {
            bytes.resize(offset);
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "read");
        }
        bytes.resize(offset + static_cast<std::size_t>(count));
        if (count == 0) {
            break;
        }
    }
    if (bytes.empty() || bytes.size() > static_cast<std::uint64_t>(maximumBytes)) {
        throw FirefoxUpdateError(FirefoxUpdateError::Kind::unknownDistribution);
    }
    return bytes;
}

} // namespace veltrane
