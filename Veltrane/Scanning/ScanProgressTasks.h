#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Veltrane/Support/TaskContext.h"

namespace veltrane::detail {

// The unstructured tasks of one scan coordinator or session: each runs on its own thread that
// nobody waits for while it runs. Ended threads are joined when the owner starts the next one;
// the destructor requests stop on the rest and joins them, so an owner can be created and
// destroyed in a loop without leaving threads behind. Tasks must honour their stop token for the
// destructor to return promptly. An owner released from one of its own tasks lets that task end
// on its own (it cannot join itself), so such a task must not touch the owner afterwards.
class ScanProgressTasks {
public:
    ScanProgressTasks();
    ~ScanProgressTasks();
    ScanProgressTasks(const ScanProgressTasks&) = delete;
    ScanProgressTasks& operator=(const ScanProgressTasks&) = delete;

    // Starts `body` on a new thread with `context` installed, its stop token replaced by the
    // task's own. Returns the source that cancels the task. An exception that escapes `body` is
    // reported to standard error, naming `label`; it never ends the process.
    std::stop_source start(TaskContext context, std::function<void(std::stop_token)> body,
                           std::string label);

    // Tasks whose body has not returned yet.
    [[nodiscard]] std::size_t runningCount() const;
    // Blocks until at most `count` tasks are running. `hangGuard` is real time and only keeps a
    // stuck task from hanging the caller; returns false when it ran out.
    bool waitUntilRunningAtMost(std::size_t count, std::chrono::milliseconds hangGuard) const;

    // Requests stop on every task and joins them all.
    void stopAndJoinAll();

private:
    struct Entry {
        std::jthread thread;
        std::shared_ptr<bool> ended;
    };
    // Shared with the threads, which report their end through it.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Entry> entries;
        std::size_t running = 0;
    };

    std::shared_ptr<State> state_;
};

} // namespace veltrane::detail
