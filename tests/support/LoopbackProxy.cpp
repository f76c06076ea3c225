#include "tests/support/LoopbackProxy.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Veltrane/Support/Data.h"

namespace veltrane::testing {
namespace {

// A request head larger than this is refused: no test sends one.
constexpr std::size_t maximumHeadSize = 64 * 1024;

std::string lowercasedASCII(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Connects to 127.0.0.1 (the only destination a loopback proxy serves) at `port`.
int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// "127.0.0.1:PORT" or "localhost:PORT" -> PORT; anything else (another host) -> none.
std::optional<int> loopbackPort(std::string_view authority) {
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto host = authority.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost") {
        return std::nullopt;
    }
    int port = 0;
    const auto text = authority.substr(colon + 1);
    if (std::from_chars(text.data(), text.data() + text.size(), port).ec != std::errc() ||
        port <= 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Copies bytes both ways until `endOnFirst`'s side, or either side, closes.
void relay(int client, int origin, int wakeup) {
    char buffer[64 * 1024];
    for (;;) {
        pollfd watched[3] = {{client, POLLIN, 0}, {origin, POLLIN, 0}, {wakeup, POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[2].revents != 0) {
            return;
        }
        for (int side = 0; side < 2; ++side) {
            if (watched[side].revents == 0) {
                continue;
            }
            const int from = side == 0 ? client : origin;
            const int to = side == 0 ? origin : client;
            const auto count = ::recv(from, buffer, sizeof buffer, 0);
            if (count <= 0 ||
                !sendAll(to, std::string_view(buffer, static_cast<std::size_t>(count)))) {
                return;
            }
        }
    }
}

} // namespace

class LoopbackProxy::Impl {
public:
    Impl();
    ~Impl() { stop(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void stop();
    void acceptLoop();
    void serve(int client);
    bool authorised(const Request& request) const;

    int listener_ = -1;
    int wakeup_ = -1;
    int port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    bool stopped_ = false;
    std::optional<std::string> expectedAuthorization_;
    std::vector<Request> requests_;
    std::set<int> sockets_;
    std::list<std::thread> workers_;
};

LoopbackProxy::Impl::Impl() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener_ < 0 || wakeup_ < 0) {
        throw std::runtime_error("loopback proxy: cannot create sockets");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("loopback proxy: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void LoopbackProxy::Impl::acceptLoop() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeup_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(client);
            return;
        }
        sockets_.insert(client);
        workers_.emplace_back([this, client] { serve(client); });
    }
}

bool LoopbackProxy::Impl::authorised(const Request& request) const {
    std::lock_guard lock(mutex_);
    return !expectedAuthorization_ ||
           request.header("Proxy-Authorization") == *expectedAuthorization_;
}

void LoopbackProxy::Impl::serve(int client) {
    int origin = -1;
    const auto finish = [&] {
        std::lock_guard lock(mutex_);
        sockets_.erase(client);
        ::close(client);
        if (origin >= 0) {
            sockets_.erase(origin);
            ::close(origin);
        }
    };
    // Reads the request head.
    std::string received;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        const auto count = ::recv(client, buffer, sizeof buffer, 0);
        if (count <= 0 || received.size() > maximumHeadSize) {
            finish();
            return;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    const std::string head = received.substr(0, headEnd);
    const std::string rest = received.substr(headEnd + 4);

    Request request;
    std::size_t lineStart = 0;
    std::vector<std::string> lines;
    while (lineStart <= head.size()) {
        const auto lineEnd = head.find("\r\n", lineStart);
        lines.push_back(head.substr(lineStart, lineEnd == std::string::npos ? std::string::npos
                                                                            : lineEnd - lineStart));
        if (lineEnd == std::string::npos) {
            break;
        }
        lineStart = lineEnd + 2;
    }
    const auto& requestLine = lines.front();
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
        finish();
        return;
    }
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string::npos) {
            continue;
        }
        auto value = lines[i].substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(lines[i].substr(0, colon), value);
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    if (!authorised(request)) {
        sendAll(client, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                        "Proxy-Authenticate: Basic realm=\"loopback\"\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n");
        finish();
        return;
    }

    std::optional<int> port;
    std::string forwardedHead;
    if (request.method == "CONNECT") {
        port = loopbackPort(request.target);
    } else if (request.target.starts_with("http://")) {
        const auto authorityEnd = request.target.find('/', 7);
        port = loopbackPort(request.target.substr(
            7, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - 7));
        const std::string path =
            authorityEnd == std::string::npos ? "/" : request.target.substr(authorityEnd);
        forwardedHead = request.method + " " + path + " HTTP/1.1\r\n";
        for (const auto& [name, value] : request.headers) {
            const auto lower = lowercasedASCII(name);
            if (lower != "proxy-authorization" && lower != "proxy-connection" &&
                lower != "connection" && lower != "keep-alive") {
                forwardedHead += name + ": " + value + "\r\n";
            }
        }
        forwardedHead += "Connection: close\r\n\r\n";
    }
    if (port) {
        origin = connectLoopback(*port);
    }
    if (origin < 0) {
        sendAll(client,
                "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        finish();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        sockets_.insert(origin);
        if (stopping_) {
            ::shutdown(origin, SHUT_RDWR);
        }
    }
    const bool started = request.method == "CONNECT"
                             ? sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
                                   sendAll(origin, rest)
                             : sendAll(origin, forwardedHead) && sendAll(origin, rest);
    if (started) {
        relay(client, origin, wakeup_);
    }
    finish();
}

void LoopbackProxy::Impl::stop() {
    std::list<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopping_ = true;
        stopped_ = true;
        const std::uint64_t one = 1;
        (void)!::write(wakeup_, &one, sizeof one);
        for (const int fd : sockets_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        worker.join();
    }
    ::close(listener_);
    ::close(wakeup_);
}

LoopbackProxy::LoopbackProxy()
    : impl_(std::make_unique<Impl>()) {}

LoopbackProxy::~LoopbackProxy() {
    impl_->stop();
}

int LoopbackProxy::port() const {
    return impl_->port_;
}

void LoopbackProxy::requireCredentials(std::string user, std::string password) {
    const auto pair = user + ":" + password;
    std::lock_guard lock(impl_->mutex_);
    impl_->expectedAuthorization_ = "Basic " + base64Encoded(Data(pair.begin(), pair.end()));
}

std::vector<LoopbackProxy::Request> LoopbackProxy::requests() const {
    std::lock_guard lock(impl_->mutex_);
    return impl_->requests_;
}

void LoopbackProxy::stop() {
    impl_->stop();
}

} // namespace veltrane::testing
