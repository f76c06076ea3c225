#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::testing {

class Sandbox;

// A small /bin/sh script standing in for a command-line tool. Every run first records its
// arguments, then does what the test told it. A new fake records and exits with status 0.
class FakeTool {
public:
    // Writes the script `name` into `folder`, creating the folder when missing.
    FakeTool(const std::filesystem::path& folder, std::string name);
    // Writes the script into the sandbox's "bin" folder.
    FakeTool(const Sandbox& sandbox, std::string name);
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Replaces what the script does after recording its arguments with `body`, shell code that
    // sees the arguments as "$@". Build texts into it with shellQuoted() and printCommand().
    void script(std::string_view body);
    // Makes the fake print exactly these bytes (any bytes, NUL included) and exit with `status`.
    void printsAndExits(std::string_view standardOutput, std::string_view standardError = {},
                        int status = 0);

    // The arguments of every run so far (without the program name), in the order the runs began
    // recording.
    [[nodiscard]] std::vector<std::vector<std::string>> invocations() const;

    // `text` as one shell word that stands for exactly these bytes. Throws std::invalid_argument
    // for a NUL byte, which no shell word can hold.
    [[nodiscard]] static std::string shellQuoted(std::string_view text);
    // A shell command that prints exactly these bytes, NUL included.
    [[nodiscard]] static std::string printCommand(std::string_view bytes);

private:
    std::filesystem::path path_;
    std::filesystem::path invocationLog_;
};

} // namespace veltrane::testing
