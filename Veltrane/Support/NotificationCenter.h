#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace veltrane {

// The process's notification centre: named notifications without sender or payload, delivered
// synchronously on the thread that posts them. Observers learn only that something changed and
// read the new state themselves.
//
// Thread-safe: handlers are copied under the lock and called outside it, so a handler may add or
// remove observers (a removal during a post still lets that post reach the removed handler).
class NotificationCenter {
public:
    using Handler = std::function<void()>;
    using ObserverToken = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `handler` for every later post of `name`, in the order observers were added.
    ObserverToken observe(std::string name, Handler handler);
    // Stops the observer; unknown or already removed tokens are ignored.
    void remove(ObserverToken token);

    void post(std::string_view name) const;

    [[nodiscard]] std::size_t observerCount(std::string_view name) const;

private:
    struct Observer {
        std::string name;
        Handler handler;
    };

    mutable std::mutex mutex_;
    std::map<ObserverToken, Observer> observers_;
    ObserverToken nextToken_ = 1;
};

} // namespace veltrane
