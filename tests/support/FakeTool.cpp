#include "tests/support/FakeTool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane::testing {
namespace {

// Serialises the recording of runs that happen at once; part of util-linux, which every Debian
// system has.
constexpr const char* lockProgram = "/usr/bin/flock";
constexpr std::size_t invocationLogLimit = 64 * 1024 * 1024;

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
    throw std::runtime_error("fake tool " + path.string() + ": " + what + ": " +
                             std::strerror(errno));
}

// Writes the script beside its final place and renames it over, so a run never starts a half
// written script. The descriptor is close-on-exec: a child forked meanwhile by another thread
// would otherwise keep the file open for writing, and running it would fail with ETXTBSY.
void writeExecutable(const std::filesystem::path& path, std::string_view text) {
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(path, "cannot create");
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            fail(path, "cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, 0755) != 0 || ::close(fd) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail(path, "cannot install");
    }
}

} // namespace

FakeTool::FakeTool(const std::filesystem::path& folder, std::string name)
    : path_(folder / name)
    , invocationLog_(folder / ("." + name + ".invocations")) {
    if (name.empty() || name.find('/') != std::string::npos) {
        throw std::invalid_argument("fake tool name must be a plain file name: " + name);
    }
    if (::access(lockProgram, X_OK) != 0) {
        throw std::runtime_error(std::string("fake tools need ") + lockProgram);
    }
    std::filesystem::create_directories(folder);
    script("exit 0\n");
}

FakeTool::FakeTool(const Sandbox& sandbox, std::string name)
    : FakeTool(sandbox / "bin", std::move(name)) {}

void FakeTool::script(std::string_view body) {
    // Each argument is written as 'A' + text + NUL and each run ends with "E" + NUL: arguments
    // cannot contain NUL, so any text (line breaks, quotes, empty) reads back unchanged. The lock
    // keeps runs that happen at once from interleaving their records.
    const auto log = shellQuoted(invocationLog_.string());
    std::string text = fmt::format("#!/bin/sh\n"
                                   "exec 9>>{0}\n"
                                   "{1} 9\n"
                                   "[ $# -eq 0 ] || printf 'A%s\\0' \"$@\" >&9\n"
                                   "printf 'E\\0' >&9\n"
                                   "exec 9>&-\n",
                                   log, lockProgram);
    text += body;
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    writeExecutable(path_, text);
}

void FakeTool::printsAndExits(std::string_view standardOutput, std::string_view standardError,
                              int status) {
    std::string body;
    if (!standardOutput.empty()) {
        body += printCommand(standardOutput) + "\n";
    }
    if (!standardError.empty()) {
        body += printCommand(standardError) + " >&2\n";
    }
    body += fmt::format("exit {}\n", status);
    script(body);
}

std::vector<std::vector<std::string>> FakeTool::invocations() const {
    std::vector<std::vector<std::string>> runs;
    std::error_code error;
    if (!std::filesystem::exists(invocationLog_, error)) {
        return runs;
    }
    const auto text = stringFromData(readFileBounded(invocationLog_, invocationLogLimit));
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        if (end == std::string::npos) {
            break; // a run still writing its record
        }
        const std::string_view record(text.data() + start, end - start);
        if (record == "E") {
            runs.push_back(std::move(arguments));
            arguments.clear();
        } else if (!record.empty() && record.front() == 'A') {
            arguments.emplace_back(record.substr(1));
        } else {
            throw std::runtime_error("fake tool " + path_.string() + ": unreadable invocation log");
        }
        start = end + 1;
    }
    return runs;
}

std::string FakeTool::shellQuoted(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("a shell word cannot hold a NUL byte");
    }
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string FakeTool::printCommand(std::string_view bytes) {
    // The format is printf's only way to write a NUL byte. Printable ASCII goes into it as is,
    // except the characters printf or the quoting would read; every other byte becomes a
    // three-digit octal escape, which printf turns back into that byte. The leading "%s" with its
    // empty argument keeps a format that starts with '-' from being read as an option.
    std::string format = "printf '%s";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%') {
            format += "%%";
        } else if (c == '\\') {
            format += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f && c != '\'') {
            format += c;
        } else {
            format += fmt::format("\\{:03o}", byte);
        }
    }
    format += "' ''";
    return format;
}

} // namespace veltrane::testing
