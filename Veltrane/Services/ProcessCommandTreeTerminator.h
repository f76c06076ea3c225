#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "Veltrane/Support/TimerThread.h"

namespace veltrane {

// A launched child process of ours (the supervisor of one run). It is reaped only through this
// object, by identifier, never by a wait for any child, so other children of the application stay
// untouched. Reaping and signalling the process by its identifier take the same lock, so the
// identifier is never signalled after it was released for reuse.
class ProcessCommandChild {
public:
    // Takes the identifier of a child we spawned and opens a descriptor that becomes readable
    // when it ends (-1 when the system offers none; waiters then poll).
    explicit ProcessCommandChild(pid_t pid);
    // Closes the descriptor. A child that was never reaped is reaped here, waiting for it.
    ~ProcessCommandChild();
    ProcessCommandChild(const ProcessCommandChild&) = delete;
    ProcessCommandChild& operator=(const ProcessCommandChild&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Readable once the process has ended; -1 when unavailable.
    [[nodiscard]] int endDescriptor() const { return pidfd_; }

    // Neither ended nor reaped.
    [[nodiscard]] bool isRunning() const;
    // Runs `action` with the identifier while the process is still running, holding the lock that
    // reaping takes. Returns whether it ran.
    bool withRunningProcess(const std::function<void(pid_t)>& action) const;

    // Reaps the process when it has ended and returns its exit status (a shell's 128 + n for a
    // signal n); absent while it still runs. Once reaped, the same status is returned again.
    std::optional<std::int32_t> reapIfEnded();
    // Waits for the end and reaps.
    std::int32_t reap();

private:
    std::optional<std::int32_t> reapLocked(bool wait);

    const pid_t pid_;
    int pidfd_ = -1;
    mutable std::mutex mutex_;
    std::optional<std::int32_t> exitStatus_;
};

// Ends the whole tree of processes below a run's supervisor: SIGTERM to every member, deepest and
// newest first, then after a grace period SIGSTOP and SIGKILL to whatever still matches, including
// descendants that left the tool's process group. Members are told apart by identifier and start
// time, so an identifier reused by an unrelated process is never signalled. Keeps no state.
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

    // SIGTERM pass now and the kill pass `gracePeriod` later on the timer. Does nothing (and
    // schedules nothing) when the child has already ended.
    static void terminate(const ProcessCommandChild& child, TimerThread& timer,
                          std::chrono::microseconds gracePeriod = defaultGracePeriod);
    // SIGTERM pass, then waits for the end (through `waitForEnd`, which returns whether the child
    // ended by the given time) at most `gracePeriod`, runs the kill pass whatever the outcome, and
    // when the first wait gave up, waits once more at most `gracePeriod`.
    static void
    terminateAndWait(const ProcessCommandChild& child,
                     const std::function<bool(std::chrono::steady_clock::time_point)>& waitForEnd,
                     std::chrono::microseconds gracePeriod = defaultGracePeriod);
};

} // namespace veltrane
