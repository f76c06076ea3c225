#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "Veltrane/Support/Error.h"

namespace veltrane {

// At most one load in flight per key. The first caller of a key runs its load on its own thread;
// callers of the same key arriving meanwhile wait and receive a copy of the same value, or the
// same exception rethrown. The key's entry is removed as soon as the load ends, so a call after
// that loads afresh: this merges concurrent requests, it is not a cache. Thread-safe.
template <typename K, typename V, typename Compare = std::less<K>>
class SingleFlight {
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Returns the value of `key`, running `load` only when no load of the key is in flight. A
    // waiting caller whose `token` is stopped stops waiting and throws CancellationError; the load
    // itself goes on for the others (the loading caller's own load decides about its token).
    V run(const K& key, const std::function<V()>& load, std::stop_token token = {}) {
        std::shared_ptr<Flight> flight;
        {
            std::unique_lock lock(mutex_);
            const auto found = flights_.find(key);
            if (found != flights_.end()) {
                flight = found->second;
                ++waiting_;
                changed_.wait(lock, token, [&] { return flight->done; });
                --waiting_;
                if (!flight->done) {
                    throw CancellationError();
                }
                if (flight->error) {
                    std::rethrow_exception(flight->error);
                }
                return *flight->value;
            }
            flight = std::make_shared<Flight>();
            flights_.emplace(key, flight);
        }

        std::optional<V> value;
        std::exception_ptr error;
        try {
            value.emplace(load());
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            flight->done = true;
            flight->error = error;
            if (value) {
                flight->value = value;
            }
            flights_.erase(key);
            changed_.notify_all();
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }

    // Callers waiting for another caller's load right now.
    [[nodiscard]] std::size_t waitingCount() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    // Keys with a load in flight right now.
    [[nodiscard]] std::size_t inFlightCount() const {
        std::lock_guard lock(mutex_);
        return flights_.size();
    }

private:
    struct Flight {
        bool done = false;
        std::optional<V> value;
        std::exception_ptr error;
    };

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<K, std::shared_ptr<Flight>, Compare> flights_;
    std::size_t waiting_ = 0;
};

} // namespace veltrane
