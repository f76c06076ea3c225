#include "Veltrane/Services/ProcessCommandTreeTerminator.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include "Veltrane/Services/ProcessCommandSupervisor.h"

#include "tests/support/FakeTool.h"
#include "tests/support/Sandbox.h"

extern char** environ;

namespace veltrane {
namespace {

using Terminator = ProcessCommandTreeTerminator;
using namespace std::chrono_literals;

// A child of the test spawned directly, reaped through ProcessCommandChild.
std::shared_ptr<ProcessCommandChild> spawnShell(const std::string& script,
                                                std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"/bin/sh", "-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) {
        return nullptr;
    }
    return std::make_shared<ProcessCommandChild>(pid);
}

// Whether the process has set SIGTERM to be ignored (its shell ran `trap '' TERM`), read from
// the kernel's mask of ignored signals, so a test never signals it before the trap is in place.
bool ignoresTerminationSignal(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

// Hang guard: waits until `predicate` holds.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(ProcessCommandTreeTerminatorTest, CollectsTheTreeRootFirstAndTerminatesIt) {
    // Two children of the root, one grandchild below the first.
    const auto root = spawnShell("/bin/sh -c '/bin/sleep 600 & wait' & /bin/sleep 600 & wait");
    ASSERT_TRUE(root);
    std::vector<Terminator::Identity> tree;
    ASSERT_TRUE(eventually([&] {
        tree = Terminator::collectTree(root->pid());
        return tree.size() >= 4;
    }));
    EXPECT_EQ(tree.front().pid, root->pid());
    EXPECT_EQ(tree.size(), 4U);
    const auto children = Terminator::childProcessIdentifiers(root->pid());
    EXPECT_EQ(children.size(), 2U);

    (void)Terminator::terminateTree(root->pid());
    EXPECT_TRUE(eventually([&] { return root->reapIfEnded().has_value(); }));
    for (const auto& identity : tree) {
        EXPECT_TRUE(eventually([&] { return !Terminator::stillMatches(identity); }))
            << identity.pid;
    }
}

TEST(ProcessCommandTreeTerminatorTest, KillPassStopsAndKillsSurvivorsButNeverAReusedIdentifier) {
    const auto stubborn = spawnShell("trap '' TERM; while :; do /bin/sleep 1; done");
    const auto bystander = spawnShell("exec /bin/sleep 600");
    ASSERT_TRUE(stubborn && bystander);
    std::optional<Terminator::Identity> stubbornIdentity;
    std::optional<Terminator::Identity> bystanderIdentity;
    ASSERT_TRUE(eventually([&] {
        stubbornIdentity = Terminator::readIdentity(stubborn->pid());
        bystanderIdentity = Terminator::readIdentity(bystander->pid());
        return stubbornIdentity && bystanderIdentity && ignoresTerminationSignal(stubborn->pid());
    }));
    // The bystander's identifier with another start time: as if the identifier had been reused.
    Terminator::Identity reused = *bystanderIdentity;
    reused.startSeconds += 1;
    EXPECT_FALSE(Terminator::stillMatches(reused));

    const auto tree = Terminator::terminateTree(stubborn->pid());
    Terminator::killSurvivors({tree.begin(), tree.end()});
    Terminator::killSurvivors({reused});
    EXPECT_TRUE(eventually([&] { return stubborn->reapIfEnded().has_value(); }));
    EXPECT_EQ(*stubborn->reapIfEnded(), 128 + SIGKILL);
    EXPECT_TRUE(bystander->isRunning());
    EXPECT_TRUE(Terminator::stillMatches(*bystanderIdentity));

    ::kill(bystander->pid(), SIGKILL);
    EXPECT_EQ(bystander->reap(), 128 + SIGKILL);
}

TEST(ProcessCommandTreeTerminatorTest, AnEndedProcessIsNeitherSignalledNorScheduled) {
    const auto child = spawnShell("exit 7");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->reap(), 7);
    EXPECT_FALSE(child->isRunning());
    EXPECT_TRUE(Terminator::collectTree(child->pid()).empty());
    TimerThread timer;
    Terminator::terminate(*child, timer, 10ms);
    EXPECT_EQ(timer.pendingCount(), 0U);
    bool waited = false;
    Terminator::terminateAndWait(
        *child, [&](auto) { return waited = true; }, 10ms);
    EXPECT_FALSE(waited);
}

TEST(ProcessCommandTreeTerminatorTest, VerificationRefusesAProcessThatDoesNotLeadItsGroup) {
    testing::Sandbox sandbox;
    testing::FakeTool tool(sandbox, "fake");
    // Started straight from the test, the verification shell stays in the test's group.
    const auto child =
        spawnShell(std::string(processCommandGroupVerificationScript()), {tool.path().string()});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->reap(), processCommandGroupIsolationFailureStatus);
    EXPECT_TRUE(tool.invocations().empty());
}

TEST(ProcessCommandTreeTerminatorTest, SupervisorInvocationPassesArgumentsUnchanged) {
    const auto invocation = processCommandSupervisorInvocation(
        URL::fileURL("/usr/bin/tool name", false), {"a", "", "$(x)"});
    EXPECT_EQ(invocation.executable, "/bin/bash");
    ASSERT_EQ(invocation.arguments.size(), 8U);
    EXPECT_EQ(invocation.arguments[0], "-c");
    EXPECT_EQ(invocation.arguments[2], "veltrane-command-supervisor");
    EXPECT_EQ(invocation.arguments[4], "/usr/bin/tool name");
    EXPECT_EQ(
        (std::vector<std::string>(invocation.arguments.begin() + 5, invocation.arguments.end())),
        (std::vector<std::string>{"a", "", "$(x)"}));
}

} // namespace
} // namespace veltrane
