#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "Veltrane/Support/FileDescriptor.h"
#include "Veltrane/Support/TimerThread.h"

namespace veltrane {

// The exit status and message of a run whose tool could not be placed in a process group of its
// own (or whose group could not be confirmed); such a tool is never left running.
inline constexpr int processCommandGroupIsolationFailureStatus = 125;
inline constexpr std::string_view processCommandGroupIsolationFailureMessage =
    "Veltrane could not isolate the command process group.";

// A tool we launched, normally as the leader of a process group of its own whose identifier is the
// tool's. It is reaped only through this object, by identifier, never by a wait for any child, so
// other children of the application stay untouched. The run lasts until the tool has ended and its
// group has no member left.
//
// The tool's identifier cannot be reused while it is unreaped, nor the group's while a member
// lives; once the group was seen empty it is never signalled again. Reaping, the emptiness check
// and every signal take the same lock, so neither identifier is signalled after this object saw
// it released.
class ProcessCommandChild {
public:
    enum class Group {
        // The child leads a process group of its own: the run waits for the group, and
        // terminations signal it.
        led,
        // The group is not the child's to signal (it could not be confirmed as its own).
        none,
    };

    // Takes the identifier of a child we spawned and opens a descriptor that becomes readable
    // when it ends (-1 when the system offers none; waiters then poll).
    explicit ProcessCommandChild(pid_t pid, Group group = Group::led);
    // A child that was never reaped is reaped here, waiting for it.
    ~ProcessCommandChild();
    ProcessCommandChild(const ProcessCommandChild&) = delete;
    ProcessCommandChild& operator=(const ProcessCommandChild&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Readable once the child itself has ended; -1 when unavailable.
    [[nodiscard]] int endDescriptor() const { return pidfd_.get(); }

    // The child has not ended, or its group still has a member.
    [[nodiscard]] bool isRunning();
    // Runs `action` with the identifier while the child itself is still running, holding the lock
    // that reaping takes. Returns whether it ran.
    bool withRunningProcess(const std::function<void(pid_t)>& action);
    // Sends `signal` to every member of the child's group unless the group was seen empty.
    // Returns whether it was sent.
    bool signalGroup(int signal);

    // Reaps the child when it has ended and returns its exit status (a shell's 128 + n for a
    // signal n); absent while it still runs. Once reaped, the same status is returned again.
    // Members of its group may still run.
    std::optional<std::int32_t> reapIfEnded();
    // Waits for the child's end and reaps it.
    std::int32_t reap();
    // The child was reaped and its group has no member left (always, once seen so).
    [[nodiscard]] bool groupIsEmpty();

private:
    std::optional<std::int32_t> reapLocked(bool wait);
    // Reaps an ended child and, once it is reaped, looks whether its group has emptied.
    void refreshLocked();

    const pid_t pid_;
    const FileDescriptor pidfd_;
    std::mutex mutex_;
    std::optional<std::int32_t> exitStatus_;
    bool groupSeenEmpty_;
};

// Ends the whole tree of processes of a run and the tool's process group: SIGTERM to every member,
// deepest and newest first, then after a grace period SIGSTOP and SIGKILL to whatever still
// matches, including descendants that left the tool's process group and members of the group that
// left the tree. Members of the tree are told apart by identifier and start time, so an identifier
// reused by an unrelated process is never signalled. Keeps no state.
//
// A daemon that leaves the group and detaches from the tree before the termination starts cannot
// be found and keeps running; nothing short of a container could tell it from an unrelated
// process.
class ProcessCommandTreeTerminator {
public:
    ProcessCommandTreeTerminator() = delete;

    struct Identity {
        std::int32_t pid = 0;
        std::uint64_t startSeconds = 0;
        std::uint64_t startMicroseconds = 0;

        bool operator==(const Identity&) const = default;
    };

    // At most this many children are read per process.
    static constexpr std::size_t maximumChildrenPerProcess = 4096;
    // A walk stops expanding once it holds this many processes.
    static constexpr std::size_t maximumTreeSize = 4096;
    static constexpr std::chrono::microseconds defaultGracePeriod = std::chrono::seconds(2);

    // The identity of a live process; absent when it does not exist or has ended (a zombie).
    [[nodiscard]] static std::optional<Identity> readIdentity(pid_t pid);
    // Reading the identity again gives the same start time.
    [[nodiscard]] static bool stillMatches(const Identity& identity);

    // The identifiers of the direct children of `pid`, at most `maximumChildrenPerProcess`.
    [[nodiscard]] static std::vector<pid_t> childProcessIdentifiers(pid_t pid);
    // The root and its descendants, root first, breadth first; empty when the root has ended.
    [[nodiscard]] static std::vector<Identity> collectTree(pid_t root);
    // Collects the tree and sends SIGTERM to every member that still matches, last to first (the
    // root last). Returns the collected list.
    static std::vector<Identity> terminateTree(pid_t root);
    // Stops the members that still match and their new descendants, then kills them all.
    static void killSurvivors(const std::vector<Identity>& identities);

    // SIGTERM pass over the tree and the group now, and the kill pass `gracePeriod` later on the
    // timer. Does nothing (and schedules nothing) when the child and its group have ended.
    static void terminate(const std::shared_ptr<ProcessCommandChild>& child, TimerThread& timer,
                          std::chrono::microseconds gracePeriod = defaultGracePeriod);
    // SIGTERM pass, then waits for the end (through `waitForEnd`, which returns whether the child
    // and its group ended by the given time) at most `gracePeriod`, runs the kill pass whatever the
    // outcome, and when the first wait gave up, waits once more at most `gracePeriod`.
    static void
    terminateAndWait(ProcessCommandChild& child,
                     const std::function<bool(std::chrono::steady_clock::time_point)>& waitForEnd,
                     std::chrono::microseconds gracePeriod = defaultGracePeriod);

private:
    // The SIGTERM pass: the tree while the child runs (deepest first, the child last), then the
    // group. Returns the tree and whether anything was still running.
    static std::pair<std::vector<Identity>, bool> terminatePass(ProcessCommandChild& child);
    // The kill pass: the group frozen, the tree's survivors frozen and killed, the group killed.
    static void killPass(ProcessCommandChild* child, const std::vector<Identity>& tree);
};

} // namespace veltrane
