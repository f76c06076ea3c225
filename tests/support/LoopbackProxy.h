#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace veltrane::testing {

// A forward HTTP proxy on 127.0.0.1 at a port the system chose. It relays absolute-form requests
// ("GET http://127.0.0.1:PORT/x") to the origin and tunnels CONNECT requests, to loopback
// destinations only. It can ask for Basic credentials (407) before it relays anything.
class LoopbackProxy {
public:
    struct Request {
        std::string method;
        // "http://host:port/path" for relayed requests, "host:port" for CONNECT.
        std::string target;
        HeaderFields headers;

        [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
            return headerValue(headers, name);
        }
    };

    LoopbackProxy();
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    [[nodiscard]] int port() const;

    // From now on, requests without "Proxy-Authorization: Basic base64(user:password)" get 407.
    void requireCredentials(std::string user, std::string password);

    // Every request that arrived, answered with 407 or not, in order.
    [[nodiscard]] std::vector<Request> requests() const;

    // Stops accepting, cuts open connections and joins every thread. Idempotent.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane::testing
