#include "tests/support/NamedPipe.h"

#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane::testing {

namespace {

using namespace std::chrono_literals;

// Far beyond what refusing a pipe takes, even under the sanitizers.
constexpr auto hangGuard = 30s;
constexpr auto releaseInterval = 100ms;

} // namespace

std::filesystem::path makeNamedPipe(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
    }
    return path;
}

bool returnsWithoutWaitingOnPipes(const std::vector<std::filesystem::path>& pipes,
                                  const std::function<void()>& read) {
    auto reading = std::async(std::launch::async, read);
    if (reading.wait_for(hangGuard) == std::future_status::ready) {
        reading.get();
        return true;
    }
    // A reader waiting in `open` lets go once a writer opens the pipe, and one waiting in `read`
    // sees the end when the writer closes it. A reader that opens a pipe again is let go again.
    while (reading.wait_for(releaseInterval) != std::future_status::ready) {
        for (const auto& pipe : pipes) {
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    try {
        reading.get();
    } catch (...) {
        // The reader failed after it was let go; it waited all the same.
    }
    return false;
}

} // namespace veltrane::testing
