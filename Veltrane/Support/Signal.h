#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace veltrane {

// A list of handlers called when something changed. Thread-safe: handlers are copied under the
// lock and called outside it, so a handler may connect or disconnect others.
template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;
    using ConnectionId = std::uint64_t;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    ConnectionId connect(Handler handler) {
        std::lock_guard lock(mutex_);
        const auto id = nextId_++;
        handlers_.emplace(id, std::move(handler));
        return id;
    }

    void disconnect(ConnectionId id) {
        std::lock_guard lock(mutex_);
        handlers_.erase(id);
    }

    void emit(Args... args) const {
        std::vector<Handler> handlers;
        {
            std::lock_guard lock(mutex_);
            handlers.reserve(handlers_.size());
            for (const auto& [id, handler] : handlers_) {
                handlers.push_back(handler);
            }
        }
        for (const auto& handler : handlers) {
            handler(args...);
        }
    }

    [[nodiscard]] std::size_t connectionCount() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }

private:
    mutable std::mutex mutex_;
    std::map<ConnectionId, Handler> handlers_;
    ConnectionId nextId_ = 1;
};

} // namespace veltrane
