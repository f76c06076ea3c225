#include "Veltrane/Services/ProcessCommandTreeTerminator.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include "tests/support/Sandbox.h"

extern char** environ;

namespace veltrane {
namespace {

using Terminator = ProcessCommandTreeTerminator;
using namespace std::chrono_literals;

// A child of the test spawned directly as the leader of a process group of its own, as the runner
// spawns tools, and reaped through ProcessCommandChild.
std::shared_ptr<ProcessCommandChild> spawnShell(const std::string& script,
                                                std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"/bin/sh", "-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int status = ::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) {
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

pid_t readPid(const std::filesystem::path& path) {
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

TEST(ProcessCommandTreeTerminatorTest, TerminationReachesAGroupMemberThatLeftTheTree) {
    testing::Sandbox sandbox;
    const auto pidFile = sandbox / "orphan.pid";
    // The subshell starts the member and exits, so the member's parent is no longer in the tree;
    // it stays in the group. Both ignore SIGTERM.
    const auto leader = spawnShell("trap '' TERM; (/bin/sh -c 'echo $$ > \"$1\"; exec /bin/sleep "
                                   "600' o \"$1\" &); while :; do /bin/sleep 1; done",
                                   {pidFile.string()});
    ASSERT_TRUE(leader);
    // Whatever the outcome, nothing of the group outlives the test (nor keeps its end waiting).
    const std::shared_ptr<void> cleanup(nullptr,
                                        [&](void*) { (void)leader->signalGroup(SIGKILL); });
    pid_t orphan = 0;
    ASSERT_TRUE(eventually([&] {
        orphan = readPid(pidFile);
        return orphan > 0 && ignoresTerminationSignal(leader->pid());
    }));
    const auto tree = Terminator::collectTree(leader->pid());
    EXPECT_TRUE(std::none_of(tree.begin(), tree.end(), [&](const Terminator::Identity& identity) {
        return identity.pid == orphan;
    }));
    EXPECT_EQ(::getpgid(orphan), leader->pid());

    TimerThread timer;
    Terminator::terminate(leader, timer, 50ms);
    EXPECT_TRUE(eventually([&] { return leader->groupIsEmpty(); }));
    EXPECT_EQ(*leader->reapIfEnded(), 128 + SIGKILL);
    EXPECT_FALSE(Terminator::readIdentity(orphan));
}

TEST(ProcessCommandTreeTerminatorTest, AnEndedProcessAndGroupAreNeitherSignalledNorScheduled) {
    const auto child = spawnShell("exit 7");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->reap(), 7);
    EXPECT_TRUE(child->groupIsEmpty());
    EXPECT_FALSE(child->isRunning());
    EXPECT_FALSE(child->signalGroup(0));
    EXPECT_TRUE(Terminator::collectTree(child->pid()).empty());
    TimerThread timer;
    Terminator::terminate(child, timer, 10ms);
    EXPECT_EQ(timer.pendingCount(), 0U);
    bool waited = false;
    Terminator::terminateAndWait(
        *child, [&](auto) { return waited = true; }, 10ms);
    EXPECT_FALSE(waited);
}

} // namespace
} // namespace veltrane
