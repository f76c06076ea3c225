#include "Veltrane/Support/NotificationCenter.h"

#include <utility>
#include <vector>

namespace veltrane {

NotificationCenter::ObserverToken NotificationCenter::observe(std::string name, Handler handler) {
    std::lock_guard lock(mutex_);
    const auto token = nextToken_++;
    observers_.emplace(token, Observer{std::move(name), std::move(handler)});
    return token;
}

void NotificationCenter::remove(ObserverToken token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void NotificationCenter::post(std::string_view name) const {
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : observers_) {
            if (observer.name == name) {
                handlers.push_back(observer.handler);
            }
        }
    }
    for (const auto& handler : handlers) {
        handler();
    }
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [token, observer] : observers_) {
        count += observer.name == name ? 1 : 0;
    }
    return count;
}

} // namespace veltrane
