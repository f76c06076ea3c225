#include "Veltrane/Services/ProcessCommand.h"

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Veltrane/Homebrew/HomebrewRuntimePolicy.h"
#include "Veltrane/Services/ProcessCommandOutput.h"
#include "Veltrane/Services/ProcessCommandTreeTerminator.h"
#include "Veltrane/Support/FileIO.h"

#include "tests/support/FakeTool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::FakeTool;
using testing::LogCapture;
using testing::Sandbox;
using namespace std::chrono_literals;

// The runner must work without a controlling terminal (the application and its background scan
// have none); a terminal could let a shell without job control pass. Give ours up for the whole
// test program.
class WithoutControllingTerminal : public ::testing::Environment {
public:
    void SetUp() override {
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal >= 0) {
            (void)::ioctl(terminal, TIOCNOTTY);
            ::close(terminal);
        }
    }
};
[[maybe_unused]] auto* const withoutTerminal =
    ::testing::AddGlobalTestEnvironment(new WithoutControllingTerminal);

// Waits (as a hang guard only) until the process has ended.
bool endsWithin(pid_t pid, std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (ProcessCommandTreeTerminator::readIdentity(pid)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

pid_t readPid(const std::filesystem::path& path) {
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

std::string text(const Data& data) {
    return {data.begin(), data.end()};
}

class ProcessCommandTest : public ::testing::Test {
protected:
    ProcessCommand::Collaborators collaborators() {
        ProcessCommand::Collaborators c;
        c.applicationEnvironment = environmentFromMap({
            {"PATH", "/usr/bin:/bin"},
            {"HOME", (sandbox_ / "home").string()},
            {"LANG", "C.UTF-8"},
            {"APPLICATION_SECRET", "never-passed"},
            {"XDG_CONFIG_HOME", "/application/config"},
            {"HOMEBREW_REQUIRE_TAP_TRUST", "yes"},
        });
        c.hostArchitecture = [] { return VeltraneArchitecture::x86_64; };
        c.rosettaRuntimePresent = [] { return false; };
        c.toolEnvironment = [](const URL& tool, ProcessCommand&) {
            return ProcessCommand::EnvironmentMap{{"TOOL_NAME", tool.lastPathComponent()},
                                                  {"LANG", "C.tool"},
                                                  {"HTTPS_PROXY", "http://tool.test:1"}};
        };
        c.networkProxyEnvironment = [] {
            return ProcessCommand::EnvironmentMap{{"HTTPS_PROXY", "http://proxy.test:3128"}};
        };
        c.terminationGracePeriod = 200ms;
        return c;
    }

    ProcessCommand& runner() {
        if (!runner_) {
            runner_ = std::make_unique<ProcessCommand>(log_, timer_, collaborators());
        }
        return *runner_;
    }

    ProcessCommandRequest request(const FakeTool& tool, std::vector<std::string> arguments = {}) {
        return ProcessCommandRequest(URL::fileURL(tool.path(), false), std::move(arguments));
    }

    std::vector<LogEntry> entries() const { return log_.entries(); }

    Sandbox sandbox_;
    LogCapture log_;
    TimerThread timer_;
    std::unique_ptr<ProcessCommand> runner_;
};

TEST_F(ProcessCommandTest, QuickExitGivesTheResultAndTheStartedAndCompletedLines) {
    FakeTool tool(sandbox_, "fake");
    tool.printsAndExits("out\n", "err\n", 0);
    auto r = request(tool, {"a b", "", "$HOME", "-n"});
    r.timeout = 30;
    const auto result = runner().run(r);
    EXPECT_EQ(result.terminationStatus, 0);
    EXPECT_EQ(text(result.standardOutput), "out\n");
    EXPECT_EQ(text(result.standardError), "err\n");
    EXPECT_EQ(result.combinedOutputText(), "out\nerr");
    // Arguments reach the tool unchanged.
    EXPECT_EQ(tool.invocations(),
              (std::vector<std::vector<std::string>>{{"a b", "", "$HOME", "-n"}}));

    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], (LogEntry{"command", LogLevel::info,
                                  "Command started; tool=fake; timeoutSeconds=30.000."}));
    EXPECT_EQ(lines[1].category, "command");
    EXPECT_EQ(lines[1].level, LogLevel::info);
    EXPECT_TRUE(lines[1].message.starts_with(
        "Command completed; tool=fake; exitStatus=0; stdoutBytes=4; stderrBytes=4; "
        "durationSeconds="))
        << lines[1].message;
    EXPECT_TRUE(lines[1].message.ends_with("."));
}

TEST_F(ProcessCommandTest, NonZeroExitIsAResultLoggedAtTheCallersLevel) {
    FakeTool tool(sandbox_, "fake");
    tool.printsAndExits("", "failed\n", 3);
    for (const LogLevel level : {LogLevel::warning, LogLevel::info}) {
        log_.clear();
        auto r = request(tool);
        r.nonZeroExitLogLevel = level;
        const auto result = runner().run(r);
        EXPECT_EQ(result.terminationStatus, 3);
        EXPECT_EQ(result.standardErrorText(), "failed");
        const auto lines = entries();
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_EQ(lines[0].message, "Command started; tool=fake; timeoutSeconds=none.");
        EXPECT_EQ(lines[1].level, level);
        EXPECT_TRUE(lines[1].message.starts_with("Command completed; tool=fake; exitStatus=3;"));
    }
}

TEST_F(ProcessCommandTest, AToolThatCannotRunGivesTheShellsStatusAndMessage) {
    const auto notExecutable = sandbox_.writeFile("plain.txt", "#!/bin/sh\nexit 0\n");
    const auto noInterpreterLine = sandbox_.writeFile("garbage", "\x01\x02 not a program\n");
    std::filesystem::permissions(noInterpreterLine, std::filesystem::perms::owner_all);
    struct Case {
        std::filesystem::path tool;
        int status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {sandbox_ / "no-such-tool", 127, "No such file or directory"},
        {notExecutable / "below-a-file", 127, "Not a directory"},
        {notExecutable, 126, "Permission denied"},
        {sandbox_.path(), 126, "Permission denied"},
        {noInterpreterLine, 126, "Exec format error"},
    };
    for (const auto& c : cases) {
        log_.clear();
        std::string streamed;
        auto r = ProcessCommandRequest(URL::fileURL(c.tool, false), {"x"});
        r.outputHandler = [&](ProcessCommandOutputStream stream,
                              std::span<const std::uint8_t> piece) {
            if (stream == ProcessCommandOutputStream::standardError) {
                streamed.append(piece.begin(), piece.end());
            }
        };
        const auto result = runner().run(r);
        EXPECT_EQ(result.terminationStatus, c.status) << c.tool;
        EXPECT_EQ(text(result.standardError), c.tool.string() + ": " + c.reason + "\n");
        EXPECT_EQ(streamed, text(result.standardError));
        EXPECT_TRUE(result.standardOutput.empty());
        const auto lines = entries();
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_TRUE(lines[1].message.starts_with(fmt::format(
            "Command completed; tool={}; exitStatus={};", c.tool.filename().string(), c.status)))
            << lines[1].message;

        ProcessCommandSynchronousRequest synchronous(URL::fileURL(c.tool, false));
        EXPECT_EQ(runner().runSynchronously(synchronous).terminationStatus, c.status);
    }
}

TEST_F(ProcessCommandTest, ChildEnvironmentIsExactlyTheLayeredOne) {
    // The system's env prints exactly the environment it was given, in order.
    const auto env = URL::fileURL("/usr/bin/env", false);
    const std::string home = "HOME=" + (sandbox_ / "home").string() + "\n";

    ProcessCommandRequest plain(env);
    plain.environment = ProcessCommand::EnvironmentMap{{"PATH", "/caller/bin"}, {"EXTRA", "1"}};
    EXPECT_EQ(text(runner().run(plain).standardOutput),
              "EXTRA=1\n" + home +
                  "HTTPS_PROXY=http://tool.test:1\nLANG=C.tool\nPATH=/caller/bin\nTOOL_NAME=env\n");

    // The proxy variables win over the tool's own, the caller's over everything.
    ProcessCommandSynchronousRequest proxied(env);
    proxied.includesNetworkProxyEnvironment = true;
    proxied.environment = ProcessCommand::EnvironmentMap{{"TOOL_NAME", "caller"}};
    EXPECT_EQ(text(runner().runSynchronously(proxied).standardOutput),
              home + "HTTPS_PROXY=http://proxy.test:3128\nLANG=C.tool\nPATH=/usr/bin:/bin\n"
                     "TOOL_NAME=caller\n");
}

TEST_F(ProcessCommandTest, OnlyStandardDescriptorsReachTheTool) {
    // Descriptors the application holds without close-on-exec, as a library might leave them.
    const int file = ::open("/dev/null", O_RDONLY);
    int pipeEnds[2] = {-1, -1};
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The shell lists its own descriptors through a child (the ":" keeps it from replacing
    // itself with ls, whose own listing handle would show).
    const auto shell = URL::fileURL("/bin/sh", false);
    const std::vector<std::string> list = {"-c", "/bin/ls /proc/$$/fd; :"};

    auto asynchronous = ProcessCommandRequest(shell, list);
    asynchronous.standardInput = Data{'x'};
    EXPECT_EQ(text(runner().run(asynchronous).standardOutput), "0\n1\n2\n");
    EXPECT_EQ(text(runner()
                       .runSynchronously(ProcessCommandSynchronousRequest(shell, list))
                       .standardOutput),
              "0\n1\n2\n");
    ::close(file);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(ProcessCommandTest, StandardInputFromBytesFromADescriptorOrTheNullDevice) {
    FakeTool cat(sandbox_, "reader");
    cat.script("/bin/cat\n");

    // More than a pipe holds, so the writing must go on while the tool reads.
    const std::string large(300000, 'i');
    auto withBytes = request(cat);
    withBytes.standardInput = Data(large.begin(), large.end());
    EXPECT_EQ(text(runner().run(withBytes).standardOutput), large);

    const auto inputFile = sandbox_.writeFile("input.txt", "from a file");
    const int descriptor = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    auto withHandle = request(cat);
    withHandle.standardInputFileHandle = descriptor;
    EXPECT_EQ(text(runner().run(withHandle).standardOutput), "from a file");

    EXPECT_EQ(runner().run(request(cat)).standardOutput, Data{});

    // Both at once is refused before anything starts.
    log_.clear();
    auto both = request(cat);
    both.standardInput = Data{'x'};
    both.standardInputFileHandle = descriptor;
    try {
        (void)runner().run(both);
        FAIL() << "expected invalidStandardInput";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::invalidStandardInput);
    }
    ::close(descriptor);
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].level, LogLevel::error);
    EXPECT_TRUE(lines[1].message.ends_with(
        "; error=A command cannot receive both buffered and file-handle standard input.."))
        << lines[1].message;
    EXPECT_EQ(cat.invocations().size(), 3U);
}

TEST_F(ProcessCommandTest, InputTheToolNeverReadsDoesNotHoldTheRun) {
    FakeTool tool(sandbox_, "ignorer");
    tool.script("exit 4\n");
    auto r = request(tool);
    r.standardInput = Data(1 << 20, 'x');
    EXPECT_EQ(runner().run(r).terminationStatus, 4);
}

TEST_F(ProcessCommandTest, OutputBeyondACompleteLimitIsAnErrorAndATailIsBounded) {
    FakeTool flood(sandbox_, "flood");
    flood.script("/usr/bin/head -c \"$1\" /dev/zero\n");
    try {
        (void)runner().run(request(flood, {"70000000"}));
        FAIL() << "expected outputLimitExceeded";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::outputLimitExceeded);
        EXPECT_STREQ(error.what(), "standard output exceeded its 67108864-byte capture limit.");
    }
    EXPECT_EQ(entries().back().level, LogLevel::error);

    auto tail = request(flood, {"5000000"});
    tail.outputPolicy = {ProcessCommandOutputPolicy::Retention::tail(65536),
                         ProcessCommandOutputPolicy::Retention::complete(4096)};
    std::size_t streamed = 0;
    tail.outputHandler = [&](ProcessCommandOutputStream, std::span<const std::uint8_t> piece) {
        streamed += piece.size();
    };
    const auto result = runner().run(tail);
    EXPECT_EQ(result.standardOutput.size(), 65536U);
    EXPECT_TRUE(result.standardOutputTruncated);
    EXPECT_EQ(streamed, 5000000U);
}

TEST_F(ProcessCommandTest, TimeOutEndsAToolThatIgnoresTermination) {
    FakeTool tool(sandbox_, "stubborn");
    const auto pidFile = sandbox_ / "stubborn.pid";
    tool.script("trap '' TERM\necho $$ > " + FakeTool::shellQuoted(pidFile.string()) +
                "\nwhile :; do /bin/sleep 1; done\n");
    auto r = request(tool);
    r.timeout = 2.5;
    try {
        (void)runner().run(r);
        FAIL() << "expected timedOut";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::timedOut);
        EXPECT_EQ(error.timeoutSeconds(), 2.5);
        EXPECT_STREQ(error.what(), "Command timed out after 2 seconds.");
    }
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].message, "Command started; tool=stubborn; timeoutSeconds=2.500.");
    EXPECT_EQ(lines[1].level, LogLevel::error);
    EXPECT_TRUE(lines[1].message.ends_with("; error=Command timed out after 2 seconds.."));
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(endsWithin(pid));
}

TEST_F(ProcessCommandTest, AnEndlessFloodIsBoundedAndEndedByTheTimeOut) {
    FakeTool flood(sandbox_, "yes");
    flood.script("exec /usr/bin/yes\n");
    auto r = request(flood);
    r.timeout = 0.5;
    r.outputPolicy = {ProcessCommandOutputPolicy::Retention::tail(1024),
                      ProcessCommandOutputPolicy::Retention::complete(1024)};
    try {
        (void)runner().run(r);
        FAIL() << "expected timedOut";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::timedOut);
        EXPECT_STREQ(error.what(), "Command timed out after 0 seconds.");
    }
}

TEST_F(ProcessCommandTest, CancellationEndsTheWholeTreeIncludingAnEscapedDescendant) {
    FakeTool tool(sandbox_, "forker");
    const auto toolPid = sandbox_ / "tool.pid";
    const auto escapedPid = sandbox_ / "escaped.pid";
    const auto groupPid = sandbox_ / "group.pid";
    // A descendant in the tool's group, one that left for a session of its own, and the tool
    // itself: all ignore SIGTERM.
    tool.script("trap '' TERM\n"
                "echo $$ > " +
                FakeTool::shellQuoted(toolPid.string()) +
                "\n"
                "/bin/sh -c 'echo $$ > \"$1\"; while :; do /bin/sleep 1; done' g " +
                FakeTool::shellQuoted(groupPid.string()) +
                " &\n"
                "/usr/bin/setsid /bin/sh -c 'echo $$ > \"$1\"; while :; do /bin/sleep 1; done' e " +
                FakeTool::shellQuoted(escapedPid.string()) +
                " &\n"
                "while [ ! -s " +
                FakeTool::shellQuoted(escapedPid.string()) + " ] || [ ! -s " +
                FakeTool::shellQuoted(groupPid.string()) +
                " ]; do /bin/sleep 0.05; done\n"
                "echo ready\n"
                "while :; do /bin/sleep 1; done\n");

    std::stop_source stop;
    std::promise<void> ready;
    auto readyFuture = ready.get_future();
    auto r = request(tool);
    bool announced = false;
    r.outputHandler = [&](ProcessCommandOutputStream stream, std::span<const std::uint8_t> piece) {
        if (!announced && stream == ProcessCommandOutputStream::standardOutput &&
            std::string(piece.begin(), piece.end()).find("ready") != std::string::npos) {
            announced = true;
            ready.set_value();
        }
    };
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            (void)runner().run(r, stop.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    ASSERT_EQ(readyFuture.wait_for(60s), std::future_status::ready);
    stop.request_stop();
    worker.join();

    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].level, LogLevel::warning);
    EXPECT_TRUE(lines[1].message.starts_with("Command failed; tool=forker; durationSeconds="));
    for (const auto& file : {toolPid, groupPid, escapedPid}) {
        const pid_t pid = readPid(file);
        ASSERT_GT(pid, 0) << file;
        EXPECT_TRUE(endsWithin(pid)) << file;
    }
}

TEST_F(ProcessCommandTest, CancelledBeforeTheCallStartsNoProcess) {
    FakeTool tool(sandbox_, "fake");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW((void)runner().run(request(tool), stop.get_token()), CancellationError);
    EXPECT_TRUE(tool.invocations().empty());
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].message, "Command started; tool=fake; timeoutSeconds=none.");
    EXPECT_EQ(lines[1].level, LogLevel::warning);
}

TEST_F(ProcessCommandTest, CancellingFromTheOutputHandlerIsSafe) {
    FakeTool tool(sandbox_, "talker");
    tool.printsAndExits("something\n");
    // The output of a tool, and the message about a tool that could not be started.
    for (const auto& path : {tool.path(), sandbox_ / "missing"}) {
        std::stop_source stop;
        ProcessCommandRequest r(URL::fileURL(path, false));
        r.outputHandler = [&](ProcessCommandOutputStream, std::span<const std::uint8_t>) {
            stop.request_stop();
        };
        EXPECT_THROW((void)runner().run(r, stop.get_token()), CancellationError) << path;
        EXPECT_EQ(entries().back().level, LogLevel::warning);
    }
}

TEST_F(ProcessCommandTest, ABackgroundDescendantInTheGroupKeepsTheRunUntilItEnds) {
    FakeTool tool(sandbox_, "parent");
    tool.script("(/bin/sleep 0.3; echo late) &\necho early\nexit 3\n");
    const auto result = runner().run(request(tool));
    EXPECT_EQ(result.terminationStatus, 3);
    EXPECT_EQ(text(result.standardOutput), "early\nlate\n");
}

TEST_F(ProcessCommandTest, AGroupMemberLeftBehindHoldsTheRunUntilTheTimeOutEndsIt) {
    FakeTool tool(sandbox_, "starter");
    const auto pidFile = sandbox_ / "member.pid";
    // The member ignores SIGTERM and outlives the tool, which has ended long before the time-out.
    tool.script("/bin/sh -c 'trap \"\" TERM; echo $$ > \"$1\"; exec /bin/sleep 600' m " +
                FakeTool::shellQuoted(pidFile.string()) + " </dev/null >/dev/null 2>&1 &\n" +
                "while [ ! -s " + FakeTool::shellQuoted(pidFile.string()) +
                " ]; do /bin/sleep 0.05; done\necho started\n");
    auto r = request(tool);
    r.timeout = 1;
    std::string output;
    r.outputHandler = [&](ProcessCommandOutputStream, std::span<const std::uint8_t> piece) {
        output.append(piece.begin(), piece.end());
    };
    try {
        (void)runner().run(r);
        FAIL() << "expected timedOut";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::timedOut);
    }
    EXPECT_EQ(output, "started\n");
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(endsWithin(pid));
}

TEST_F(ProcessCommandTest, ADescendantOutsideTheGroupHoldingThePipeDoesNotHoldTheRun) {
    FakeTool tool(sandbox_, "leaver");
    const auto pidFile = sandbox_ / "leaver.pid";
    tool.script("/usr/bin/setsid /bin/sh -c 'echo $$ > \"$1\"; exec /bin/sleep 600' x " +
                FakeTool::shellQuoted(pidFile.string()) + " &\nwhile [ ! -s " +
                FakeTool::shellQuoted(pidFile.string()) +
                " ]; do /bin/sleep 0.05; done\necho done\n");
    const auto result = runner().run(request(tool));
    EXPECT_EQ(result.terminationStatus, 0);
    EXPECT_EQ(text(result.standardOutput), "done\n");
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(endsWithin(pid));
}

TEST_F(ProcessCommandTest, IntelHomebrewWithoutRosettaOnAppleSiliconIsRefusedSilently) {
    auto c = collaborators();
    c.hostArchitecture = [] { return VeltraneArchitecture::arm64; };
    ProcessCommand arm(log_, timer_, c);
    EXPECT_THROW(
        (void)arm.run(ProcessCommandRequest(URL::fileURL("/usr/local/bin/../bin/brew", false))),
        HomebrewRuntimePolicy::IntelHomebrewUnavailable);
    EXPECT_TRUE(entries().empty());
}

TEST_F(ProcessCommandTest, AToolWhoseGroupIsNotConfirmedIsEndedWithStatus125) {
    FakeTool tool(sandbox_, "fake");
    tool.script("while :; do /bin/sleep 1; done\n");
    auto c = collaborators();
    pid_t launched = 0;
    // As if the tool had stayed in the application's group.
    c.processGroupOf = [&](pid_t pid) {
        launched = pid;
        return ::getpgrp();
    };
    ProcessCommand unconfirmed(log_, timer_, c);
    auto r = request(tool);
    r.timeout = 60;
    const auto result = unconfirmed.run(r);
    EXPECT_EQ(result.terminationStatus, processCommandGroupIsolationFailureStatus);
    EXPECT_TRUE(result.standardErrorText().ends_with(processCommandGroupIsolationFailureMessage))
        << result.standardErrorText();
    ASSERT_GT(launched, 0);
    EXPECT_FALSE(ProcessCommandTreeTerminator::readIdentity(launched));
    EXPECT_EQ(entries().back().level, LogLevel::warning);
    // The application's own group was never signalled: this test is still running.
}

TEST_F(ProcessCommandTest, AnArgumentWithNULIsALaunchFailure) {
    FakeTool tool(sandbox_, "fake");
    try {
        (void)runner().run(request(tool, {std::string("a\0b", 3)}));
        FAIL() << "expected launchFailed";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::launchFailed);
    }
    EXPECT_EQ(entries().back().level, LogLevel::error);
    EXPECT_TRUE(tool.invocations().empty());
}

TEST_F(ProcessCommandTest, SynchronousRunResultsAndLevels) {
    FakeTool tool(sandbox_, "pkgutil");
    tool.printsAndExits("<plist/>", "", 0);
    ProcessCommandSynchronousRequest r(URL::fileURL(tool.path(), false), {"--pkgs"});
    r.timeout = 5;
    EXPECT_EQ(text(runner().runSynchronously(r).standardOutput), "<plist/>");
    auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].message, "Command started; tool=pkgutil; timeoutSeconds=5.000.");
    EXPECT_EQ(lines[1].level, LogLevel::info);

    log_.clear();
    tool.printsAndExits("", "", 1);
    EXPECT_EQ(runner().runSynchronously(r).terminationStatus, 1);
    lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].level, LogLevel::warning);
}

TEST_F(ProcessCommandTest, SynchronousTimeOutEndsTheTreeBeforeThrowing) {
    FakeTool tool(sandbox_, "sleeper");
    const auto pidFile = sandbox_ / "sleeper.pid";
    tool.script("trap '' TERM\necho $$ > " + FakeTool::shellQuoted(pidFile.string()) +
                "\nwhile :; do /bin/sleep 1; done\n");
    ProcessCommandSynchronousRequest r(URL::fileURL(tool.path(), false));
    r.timeout = 2;
    try {
        (void)runner().runSynchronously(r);
        FAIL() << "expected timedOut";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::timedOut);
        EXPECT_STREQ(error.what(), "Command timed out after 2 seconds.");
    }
    const auto lines = entries();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].level, LogLevel::error);
    EXPECT_TRUE(lines[1].message.ends_with("; error=Command timed out after 2 seconds.."));
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(endsWithin(pid));
}

TEST_F(ProcessCommandTest, SynchronousRunInheritsTheApplicationsStandardInput) {
    FakeTool cat(sandbox_, "reader");
    cat.script("/bin/cat\n");
    const auto inputFile = sandbox_.writeFile("stdin.txt", "application input");
    const int saved = ::dup(STDIN_FILENO);
    const int file = ::open(inputFile.c_str(), O_RDONLY);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, STDIN_FILENO);
    ::close(file);
    const auto result = runner().runSynchronously(
        ProcessCommandSynchronousRequest(URL::fileURL(cat.path(), false)));
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(text(result.standardOutput), "application input");
}

} // namespace
} // namespace veltrane
