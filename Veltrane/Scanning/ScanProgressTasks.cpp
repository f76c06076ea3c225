#include "Veltrane/Scanning/ScanProgressTasks.h"

#include <exception>
#include <utility>

#include "Veltrane/Support/JobFailure.h"

namespace veltrane::detail {

ScanProgressTasks::ScanProgressTasks()
    : state_(std::make_shared<State>()) {}

ScanProgressTasks::~ScanProgressTasks() {
    stopAndJoinAll();
}

std::stop_source ScanProgressTasks::start(TaskContext context,
                                          std::function<void(std::stop_token)> body,
                                          std::string label) {
    // Threads whose body has returned, joined when this returns (after the lock is released):
    // they are a few instructions from exiting.
    std::vector<Entry> ended;
    std::lock_guard lock(state_->mutex);
    auto& entries = state_->entries;
    for (auto it = entries.begin(); it != entries.end();) {
        if (*it->ended) {
            ended.push_back(std::move(*it));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    auto endedFlag = std::make_shared<bool>(false);
    std::jthread thread([state = state_, context = std::move(context), body = std::move(body),
                         label = std::move(label), endedFlag](std::stop_token stop) mutable {
        {
            context.stopToken = stop;
            TaskContextScope scope(std::move(context));
            try {
                body(stop);
            } catch (...) {
                reportJobFailure({}, std::current_exception(), label);
            }
            body = nullptr; // its captures go while the owner still waits for this task
        }
        {
            std::lock_guard endLock(state->mutex);
            *endedFlag = true;
            --state->running;
        }
        state->changed.notify_all();
    });
    ++state_->running;
    std::stop_source source = thread.get_stop_source();
    entries.push_back(Entry{std::move(thread), std::move(endedFlag)});
    return source;
}

std::size_t ScanProgressTasks::runningCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

bool ScanProgressTasks::waitUntilRunningAtMost(std::size_t count,
                                               std::chrono::milliseconds hangGuard) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, hangGuard, [&] { return state_->running <= count; });
}

void ScanProgressTasks::stopAndJoinAll() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(state_->mutex);
        entries.swap(state_->entries);
    }
    for (auto& entry : entries) {
        entry.thread.request_stop();
    }
    for (auto& entry : entries) {
        if (!entry.thread.joinable()) {
            continue;
        }
        if (entry.thread.get_id() == std::this_thread::get_id()) {
            entry.thread.detach();
        } else {
            entry.thread.join();
        }
    }
}

} // namespace veltrane::detail
