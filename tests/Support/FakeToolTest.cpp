#include "tests/support/FakeTool.h"

#include <algorithm>
#include <cerrno>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Sandbox.h"

extern char** environ;

namespace veltrane {
namespace {

using testing::FakeTool;
using testing::Sandbox;

struct Ran {
    std::string standardOutput;
    std::string standardError;
    int status = -1;
};

// Runs the program directly (no shell in between) and collects both outputs.
Ran run(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    Ran ran;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&ran.standardOutput, &ran.standardError};
    int open = 2;
    while (spawned == 0 && open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                char buffer[4096];
                const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        ran.status = WEXITSTATUS(status);
    }
    return ran;
}

TEST(FakeTool, PrintsExactBytesAndExitStatus) {
    Sandbox sandbox;
    FakeTool tool(sandbox, "hdiutil");
    EXPECT_EQ(tool.path(), sandbox / "bin" / "hdiutil");
    struct Case {
        std::string standardOutput;
        std::string standardError;
        int status;
    } cases[] = {
        {"plain\n", "", 0},
        {"it's \"quoted\" $HOME `id` $(id) \\n \\\\ \\c %s %% 100%", "err $1 ${x}\n", 3},
        {std::string("nul\0byte\x01\x7f\xff", 12), "no line break at the end", 255},
        {"-n", "-e", 1},
        {"line 1\nline 2\n\n", "\t\r\n", 0},
        {"é ✓ ünïcode", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        tool.printsAndExits(c.standardOutput, c.standardError, c.status);
        const auto ran = run(tool.path(), {});
        EXPECT_EQ(ran.standardOutput, c.standardOutput);
        EXPECT_EQ(ran.standardError, c.standardError);
        EXPECT_EQ(ran.status, c.status);
    }
    // Changing what the fake does keeps the record of earlier runs.
    EXPECT_EQ(tool.invocations().size(), std::size(cases));
}

TEST(FakeTool, RecordsArgumentsExactly) {
    Sandbox sandbox;
    FakeTool tool(sandbox.path() / "usr" / "sbin", "pkgutil");
    EXPECT_TRUE(tool.invocations().empty());
    const std::vector<std::string> awkward = {
        "plain",     "with space", "it's", "\"double\"", "$HOME",      "`id`", "back\\slash",
        "new\nline", "",           "-n",   "%s\\0",      "trailing\n", "é",    "*"};
    EXPECT_EQ(run(tool.path(), awkward).status, 0);
    EXPECT_EQ(run(tool.path(), {}).status, 0);
    EXPECT_EQ(run(tool.path(), {""}).status, 0);
    const std::vector<std::vector<std::string>> expected = {awkward, {}, {""}};
    EXPECT_EQ(tool.invocations(), expected);
}

TEST(FakeTool, CustomScriptSeesArgumentsAndQuotedText) {
    Sandbox sandbox;
    FakeTool tool(sandbox, "codesign");
    const std::string text = "it's $1 and \\ and\nmore";
    tool.script(FakeTool::printCommand("first: ") + "\nprintf '%s|' \"$@\"\nprintf '%s' " +
                FakeTool::shellQuoted(text) + " >&2\nexit 9");
    const auto ran = run(tool.path(), {"a b", "c"});
    EXPECT_EQ(ran.standardOutput, "first: a b|c|");
    EXPECT_EQ(ran.standardError, text);
    EXPECT_EQ(ran.status, 9);
    EXPECT_THROW((void)FakeTool::shellQuoted(std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_THROW(FakeTool(sandbox, "../escape"), std::invalid_argument);
}

TEST(FakeTool, RunsAtOnceKeepTheirRecordsWhole) {
    Sandbox sandbox;
    FakeTool tool(sandbox, "spctl");
    tool.printsAndExits("ok");
    constexpr int runs = 16;
    // Long arguments, so that unserialised records would be written in several pieces.
    const std::string filler(20000, 'x');
    std::vector<std::future<Ran>> results;
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < runs; ++i) {
        expected.push_back({"--run", std::to_string(i), filler + std::to_string(i)});
        results.push_back(std::async(std::launch::async, [&, arguments = expected.back()] {
            return run(tool.path(), arguments);
        }));
    }
    for (auto& result : results) {
        EXPECT_EQ(result.get().standardOutput, "ok");
    }
    auto recorded = tool.invocations();
    std::sort(recorded.begin(), recorded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
}

} // namespace
} // namespace veltrane
