#pragma once

// Shared pieces of the fuzz harnesses: reading a fuzzer's bytes as several values, reporting a
// broken contract (which must stop the run like a crash, so libFuzzer keeps the input) and a
// scratch folder for harnesses that need the file system.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::fuzz {

// Prints what broke and aborts: libFuzzer records the input as a crash, the replay program fails.
[[noreturn]] inline void contractBroken(std::string_view harness, std::string_view message) {
    std::fprintf(stderr, "\n%.*s: contract broken: %.*s\n", static_cast<int>(harness.size()),
                 harness.data(), static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

// Checks `condition`; `describe()` builds the message only when it fails.
template <class Describe>
void expect(bool condition, std::string_view harness, Describe&& describe) {
    if (!condition) {
        contractBroken(harness, describe());
    }
}

// The bytes as a text (not necessarily UTF-8).
[[nodiscard]] inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Reads the input front to back: single bytes for choices, then texts split at a separator.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : rest_(asText(data, size)) {}

    // The next byte, 0 once the input is used up.
    [[nodiscard]] std::uint8_t takeByte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }

    // The text up to the next `separator` (dropped), or the rest when there is none.
    [[nodiscard]] std::string_view takeUntil(char separator) {
        const std::size_t end = rest_.find(separator);
        const std::string_view piece = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return piece;
    }

    [[nodiscard]] std::string_view rest() const { return rest_; }
    [[nodiscard]] bool empty() const { return rest_.empty(); }

    // Up to `maximum` texts, one a line, while input is left.
    [[nodiscard]] std::vector<std::string_view> takeLines(std::size_t maximum) {
        std::vector<std::string_view> lines;
        while (lines.size() < maximum && !rest_.empty()) {
            lines.push_back(takeUntil('\n'));
        }
        return lines;
    }

private:
    std::string_view rest_;
};

// A new empty folder under $TMPDIR (or /tmp), removed with everything in it when the value goes.
// Its path has symbolic links resolved, so contained paths can be compared as texts.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `bytes` to `path`, replacing it; aborts when that fails (the harness, not the code under
// test, is broken then).
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The path with every symbolic link resolved as far as the path exists; the part that does not
// exist is appended with "." and ".." removed by text. Follows at most 64 links.
[[nodiscard]] std::filesystem::path resolvedAsFarAsExists(const std::filesystem::path& path);

// Whether `path` is `folder` or lies inside it, both compared as resolved texts.
[[nodiscard]] bool isInsideOrSame(const std::filesystem::path& path,
                                  const std::filesystem::path& folder);

} // namespace veltrane::fuzz
