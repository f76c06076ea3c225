#pragma once

#include <atomic>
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
// destructor to return promptly, and an owner must never be destroyed from one of its own tasks.
class ScanProgressTasks {
public:
    ScanProgressTasks() = default;
    ~ScanProgressTasks();
    ScanProgressTasks(const ScanProgressTasks&) = delete;
    ScanProgressTasks& operator=(const ScanProgressTasks&) = delete;

    // Starts `body` on a new thread with `context` installed, its stop token replaced by the
    // task's own. Returns the source that cancels the task. An exception that escapes `body` is
    // reported to standard error, naming `label`; it never ends the process.
    std::stop_source start(TaskContext context, std::function<void(std::stop_token)> body,
                           std::string label);

    // Requests stop on every task and joins them all.
    void stopAndJoinAll();

private:
    struct Entry {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace veltrane::detail
