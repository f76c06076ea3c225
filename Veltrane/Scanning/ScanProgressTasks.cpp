#include "Veltrane/Scanning/ScanProgressTasks.h"

#include <exception>
#include <utility>

#include "Veltrane/Support/JobFailure.h"

namespace veltrane::detail {

ScanProgressTasks::~ScanProgressTasks() {
    stopAndJoinAll();
}

std::stop_source ScanProgressTasks::start(TaskContext context,
                                          std::function<void(std::stop_token)> body,
                                          std::string label) {
    // Threads whose body has returned, joined when this returns (after the lock is released): they
    // are a few instructions from exiting.
    std::vector<Entry> ended;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->ended->load()) {
            ended.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    auto endedFlag = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([context = std::move(context), body = std::move(body),
                         label = std::move(label), endedFlag](std::stop_token stop) mutable {
        {
            context.stopToken = stop;
            TaskContextScope scope(std::move(context));
            try {
                body(stop);
            } catch (...) {
                reportJobFailure({}, std::current_exception(), label);
            }
        }
        endedFlag->store(true);
    });
    std::stop_source source = thread.get_stop_source();
    entries_.push_back(Entry{std::move(thread), std::move(endedFlag)});
    return source;
}

void ScanProgressTasks::stopAndJoinAll() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
    }
    for (auto& entry : entries) {
        entry.thread.request_stop();
    }
    for (auto& entry : entries) {
        if (!entry.thread.joinable()) {
            continue;
        }
        // An owner released from one of its own tasks cannot wait for that task: let it end on
        // its own rather than deadlock.
        if (entry.thread.get_id() == std::this_thread::get_id()) {
            entry.thread.detach();
        } else {
            entry.thread.join();
        }
    }
}

} // namespace veltrane::detail
