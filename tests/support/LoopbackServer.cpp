#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/TestCertificate.h"

namespace veltrane::testing {
namespace {

// Every path, including ones with decoded line breaks, which '.' would not match.
const std::string anyPath = R"([\s\S]*)";

// Fields the server library adds to a request for its handlers; no client sent them.
constexpr std::string_view libraryFields[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                              "LOCAL_PORT"};

// Generated bodies go out in pieces of this size.
constexpr std::size_t generatedPieceSize = 64 * 1024;
// Connections the system queues before the server accepts them.
constexpr int connectionBacklog = 256;
// Enough requests on one connection for any test that checks connection reuse.
constexpr std::size_t keepAliveRequestLimit = 1000;
// A client that stops reading (a paused download) must not make the server give up early; stop()
// cuts connections, so a long bound never delays a test.
constexpr auto writeTimeout = std::chrono::seconds(120);

// A duplicate of the socket of the connection this worker thread serves, -1 before its first
// request. Being our own descriptor, it names the same socket until we close it, so stop() can cut
// it without racing the server library closing and the system reusing the number.
thread_local int connectionSocket = -1;
// Whether the request being answered on this thread went through our routing; requests the server
// library answers by itself are recorded once answered.
thread_local bool requestRouted = false;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void blockBrokenPipeSignals() {
    // OpenSSL writes to sockets with write(2), which raises SIGPIPE when a client has gone away;
    // blocked, the write fails with EPIPE instead of ending the test program.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Finds the accepted socket with this local and remote port and returns a duplicate of it, or -1.
int duplicateConnectionSocket(int localPort, int remotePort) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int found = -1;
    while (const dirent* entry = ::readdir(folder)) {
        int fd = -1;
        const std::string_view name(entry->d_name);
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc() ||
            fd == ::dirfd(folder)) {
            continue;
        }
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != localPort ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != remotePort) {
            continue;
        }
        // Only the connection this thread is serving has both ports, and the server library
        // closes it on this thread alone, so the number cannot change under us here.
        found = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        break;
    }
    ::closedir(folder);
    return found;
}

LoopbackServer::Request convertedRequest(const httplib::Request& in) {
    LoopbackServer::Request request;
    request.method = in.method;
    request.target = in.target;
    request.path = in.path;
    if (const auto mark = in.target.find('?'); mark != std::string::npos) {
        request.query = in.target.substr(mark + 1);
    }
    for (const auto& [name, value] : in.headers) {
        if (std::none_of(std::begin(libraryFields), std::end(libraryFields),
                         [&](std::string_view field) { return equalIgnoringCase(name, field); })) {
            request.headers.emplace_back(name, value);
        }
    }
    request.body = in.body;
    return request;
}

bool runWriter(const BodyWriter& writer, BodyStream& stream) {
    try {
        return writer(stream);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "loopback server: body writer failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "loopback server: body writer failed\n");
    }
    return false;
}

// The part of a byte-serving route's body to send.
struct ByteSpan {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
};

std::uint64_t parsedNumber(std::string_view text, bool& valid) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    valid = !text.empty() && end == text.data() + text.size() &&
            (error == std::errc() || error == std::errc::result_out_of_range);
    // A number too large to hold lies past the end of any body we serve.
    return error == std::errc::result_out_of_range ? UINT64_MAX : value;
}

// Sets the status and header fields for a body of `size` bytes and returns what to send; absent
// when the requested range cannot be satisfied.
std::optional<ByteSpan> prepareByteResponse(const LoopbackServer::Request& request,
                                            LoopbackServer::Response& response, std::uint64_t size,
                                            const ByteServingOptions& options) {
    response.setHeader("Content-Type", options.contentType);
    if (options.acceptRanges) {
        response.setHeader("Accept-Ranges", "bytes");
    }
    if (options.etag) {
        response.setHeader("ETag", *options.etag);
    }
    if (options.lastModified) {
        response.setHeader("Last-Modified", *options.lastModified);
    }
    const ByteSpan whole{0, size};
    const auto range = request.header("Range");
    if (!options.acceptRanges || !range) {
        return whole;
    }
    if (const auto ifRange = request.header("If-Range")) {
        const bool current = (options.etag && *ifRange == *options.etag) ||
                             (options.lastModified && *ifRange == *options.lastModified);
        if (!current) {
            return whole;
        }
    }
    // One range of bytes is answered; anything else may be, and is, answered with the whole body.
    const auto text = trimmed(*range);
    constexpr std::string_view unit = "bytes=";
    if (text.size() < unit.size() || !equalIgnoringCase(text.substr(0, unit.size()), unit)) {
        return whole;
    }
    const auto rangeText = text.substr(unit.size());
    const auto dash = rangeText.find('-');
    if (rangeText.find(',') != std::string_view::npos || dash == std::string_view::npos) {
        return whole;
    }
    const auto firstText = trimmed(rangeText.substr(0, dash));
    const auto lastText = trimmed(rangeText.substr(dash + 1));
    bool valid = false;
    std::uint64_t first = 0;
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (firstText.empty()) {
        const auto suffix = parsedNumber(lastText, valid);
        if (!valid) {
            return whole;
        }
        if (suffix == 0 || size == 0) {
            first = size; // unsatisfiable below
        } else {
            first = suffix >= size ? 0 : size - suffix;
        }
    } else {
        first = parsedNumber(firstText, valid);
        if (!valid) {
            return whole;
        }
        if (!lastText.empty()) {
            const auto requestedLast = parsedNumber(lastText, valid);
            if (!valid || requestedLast < first) {
                return whole;
            }
            last = std::min(last, requestedLast);
        }
    }
    if (first >= size) {
        response.status = 416;
        response.setHeader("Content-Range", fmt::format("bytes */{}", size));
        return std::nullopt;
    }
    response.status = 206;
    response.setHeader("Content-Range", fmt::format("bytes {}-{}/{}", first, last, size));
    return ByteSpan{first, last - first + 1};
}

BodyWriter patternWriter(ByteSpan span) {
    return [span](BodyStream& stream) {
        for (std::uint64_t sent = 0; sent < span.count;) {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(generatedPieceSize, span.count - sent));
            if (!stream.write(LoopbackServer::patternBytes(span.offset + sent, count))) {
                return false;
            }
            sent += count;
        }
        return true;
    };
}

} // namespace

std::optional<std::string> headerValue(const HeaderFields& fields, std::string_view name) {
    for (const auto& [fieldName, value] : fields) {
        if (equalIgnoringCase(fieldName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void LoopbackServer::Response::setHeader(std::string_view name, std::string value) {
    std::erase_if(headers, [&](const auto& field) { return equalIgnoringCase(field.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

// MARK: - Gate

Gate::Gate()
    : wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeup_ < 0) {
        throw std::runtime_error("cannot create a gate: no eventfd");
    }
}

Gate::~Gate() {
    ::close(wakeup_);
}

void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    const std::uint64_t one = 1;
    (void)!::write(wakeup_, &one, sizeof one);
}

void Gate::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    const std::uint64_t one = 1;
    (void)!::write(wakeup_, &one, sizeof one);
}

bool Gate::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t Gate::arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

bool Gate::waitForArrivals(std::size_t count, std::chrono::milliseconds hangGuard) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, hangGuard, [&] { return arrivals_ >= count; });
}

bool Gate::wait() {
    {
        std::lock_guard lock(mutex_);
        ++arrivals_;
    }
    arrived_.notify_all();
    // The eventfd is never read, so once written it wakes every waiter for good.
    const int connection = connectionSocket;
    for (;;) {
        pollfd watched[2] = {{wakeup_, POLLIN, 0}, {connection, POLLRDHUP, 0}};
        const int ready = ::poll(watched, connection >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (open_) {
                return true;
            }
            if (released_) {
                return false;
            }
        }
        if (ready < 0 || (watched[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            return false;
        }
    }
}

// MARK: - Server

class LoopbackServer::Impl {
public:
    Impl(Scheme scheme, const TestCertificate* certificate);
    ~Impl() { stop(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void stop();
    void dispatch(const httplib::Request& in, httplib::Response& out);
    void recordUnrouted(const httplib::Request& in);
    void adoptConnection(const httplib::Request& in);
    void connectionFinished();
    void record(Request request);
    [[nodiscard]] std::shared_ptr<const Handler> route(const std::string& method,
                                                       const std::string& path) const;

    class ConnectionThreads;

    const Scheme scheme_;
    std::filesystem::path certificatePath_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread listenThread_;
    std::atomic<bool> listenEnded_ = false;
    std::atomic<std::size_t> connectionCount_ = 0;

    std::mutex stopMutex_; // held through stop(), so concurrent calls join once
    bool stopped_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const Handler>> routes_;
    std::vector<Request> requests_;
    std::list<std::unique_ptr<Gate>> gates_;
    std::set<int> connections_;
};

// Serves each connection on its own thread: a fixed pool would leave clients waiting behind
// responses stalled at a gate. Threads that have finished are joined as new ones start.
class LoopbackServer::Impl::ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(Impl& owner)
        : owner_(owner) {}
    ~ConnectionThreads() override { shutdown(); }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> serve) override {
        ++owner_.connectionCount_;
        std::unique_lock lock(mutex_);
        joinFinishedLocked();
        workers_.emplace_back();
        const auto worker = std::prev(workers_.end());
        try {
            worker->thread = std::thread([this, worker, serve] {
                try {
                    serve();
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "loopback server: connection failed: %s\n", error.what());
                } catch (...) {
                    std::fprintf(stderr, "loopback server: connection failed\n");
                }
                owner_.connectionFinished();
                std::lock_guard finishedLock(mutex_);
                worker->finished = true;
            });
        } catch (const std::system_error&) {
            // No thread to be had: serve here rather than drop the connection unanswered.
            workers_.erase(worker);
            lock.unlock();
            serve();
            owner_.connectionFinished();
        }
    }

    void shutdown() override {
        std::list<Worker> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) {
            if (worker.thread.joinable()) {
                worker.thread.join();
            }
        }
    }

private:
    struct Worker {
        std::thread thread;
        bool finished = false;
    };

    void joinFinishedLocked() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->finished) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    Impl& owner_;
    std::mutex mutex_;
    std::list<Worker> workers_;
};

LoopbackServer::Impl::Impl(Scheme scheme, const TestCertificate* certificate)
    : scheme_(scheme) {
    if (scheme == Scheme::https) {
        certificatePath_ = certificate->certificatePath();
        server_ = std::make_unique<httplib::SSLServer>(certificate->certificatePath().c_str(),
                                                       certificate->keyPath().c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        throw std::runtime_error("loopback server: cannot set up TLS with the test certificate");
    }
    server_->new_task_queue = [this] { return new ConnectionThreads(*this); };
    const auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        dispatch(in, out);
    };
    server_->Get(anyPath, handler);
    server_->Post(anyPath, handler);
    server_->Put(anyPath, handler);
    server_->Patch(anyPath, handler);
    server_->Delete(anyPath, handler);
    server_->Options(anyPath, handler);
    // Called on the connection's thread once a response has been written, including responses the
    // library makes without routing (a malformed Range, a method it does not route).
    server_->set_logger([this](const httplib::Request& in, const httplib::Response&) {
        if (!std::exchange(requestRouted, false)) {
            recordUnrouted(in);
        }
    });
    server_->set_keep_alive_max_count(keepAliveRequestLimit);
    // The header and a small body go out in separate writes; with Nagle's algorithm the second
    // waits for the client's delayed acknowledgement, about 40 ms per response.
    server_->set_tcp_nodelay(true);
    server_->set_write_timeout(writeTimeout);

    int listeningSocket = -1;
    server_->set_socket_options([&listeningSocket](int fd) {
        httplib::default_socket_options(fd);
        listeningSocket = fd;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    // The library's backlog of 5 makes the system drop connections that arrive together, and
    // clients then retry a second later; tests that start many clients at once would crawl.
    (void)::listen(listeningSocket, connectionBacklog);
    server_->set_socket_options(httplib::default_socket_options);
    // The socket listens from here on; the thread only starts accepting.
    listenThread_ = std::thread([this] {
        blockBrokenPipeSignals(); // inherited by the connection threads started from here
        server_->listen_after_bind();
        listenEnded_ = true;
    });
}

void LoopbackServer::Impl::stop() {
    std::lock_guard stopLock(stopMutex_);
    if (stopped_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& gate : gates_) {
            gate->release();
        }
    }
    // The library ignores stop() until its accept loop has begun, which the listen thread may not
    // have reached yet.
    while (!server_->is_running() && !listenEnded_) {
        std::this_thread::yield();
    }
    server_->stop();
    {
        // Wakes connection threads blocked reading, writing or waiting for the next request.
        std::lock_guard lock(mutex_);
        for (const int fd : connections_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    if (listenThread_.joinable()) {
        listenThread_.join(); // joins every connection thread too
    }
    stopped_ = true;
}

void LoopbackServer::Impl::record(Request request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    requestArrived_.notify_all();
}

void LoopbackServer::Impl::recordUnrouted(const httplib::Request& in) {
    if (!in.method.empty()) {
        record(convertedRequest(in));
    }
}

void LoopbackServer::Impl::adoptConnection(const httplib::Request& in) {
    if (connectionSocket >= 0) {
        return;
    }
    const int fd = duplicateConnectionSocket(in.local_port, in.remote_port);
    if (fd < 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    connections_.insert(fd);
    connectionSocket = fd;
    if (stopping_) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

void LoopbackServer::Impl::connectionFinished() {
    requestRouted = false;
    const int fd = std::exchange(connectionSocket, -1);
    if (fd < 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        connections_.erase(fd);
    }
    ::close(fd);
}

std::shared_ptr<const LoopbackServer::Handler>
LoopbackServer::Impl::route(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (const auto it = routes_.find({method, path}); it != routes_.end()) {
        return it->second;
    }
    if (method == "HEAD") {
        if (const auto it = routes_.find({"GET", path}); it != routes_.end()) {
            return it->second;
        }
    }
    return nullptr;
}

void LoopbackServer::Impl::dispatch(const httplib::Request& in, httplib::Response& out) {
    requestRouted = true;
    Request request = convertedRequest(in);
    record(request);
    adoptConnection(in);

    // The request object is the library's own, not const; handlers just see it as such. Clearing
    // these keeps the library from answering ranges and compressing bodies behind the routes' back.
    auto& libraryRequest = const_cast<httplib::Request&>(in);
    libraryRequest.ranges.clear();
    libraryRequest.headers.erase("Accept-Encoding");

    Response response;
    const auto fail = [&](int status, std::string message) {
        response = Response{};
        response.status = status;
        response.setHeader("Content-Type", "text/plain; charset=utf-8");
        response.body = std::move(message);
    };
    if (const auto handler = route(request.method, request.path)) {
        try {
            (*handler)(request, response);
        } catch (const std::exception& error) {
            fail(500, fmt::format("handler failed: {}\n", error.what()));
        } catch (...) {
            fail(500, "handler failed\n");
        }
    } else {
        fail(404, fmt::format("no route for {} {}\n", request.method, request.path));
    }
    const auto framingField =
        std::find_if(response.headers.begin(), response.headers.end(), [](const auto& field) {
            return equalIgnoringCase(field.first, "Content-Length") ||
                   equalIgnoringCase(field.first, "Transfer-Encoding");
        });
    if (framingField != response.headers.end()) {
        fail(500, "handler set " + framingField->first + "; use Response::contentLength instead\n");
    }
    const bool announcedBody =
        response.bodyWriter && (!response.contentLength || *response.contentLength > 0);

    out.status = response.status;
    std::string contentType = "application/octet-stream";
    for (const auto& [name, value] : response.headers) {
        if (announcedBody && equalIgnoringCase(name, "Content-Type")) {
            contentType = value; // the library writes it along with the body
        } else {
            out.set_header(name, value);
        }
    }
    if (!announcedBody) {
        out.body = std::move(response.body);
        return;
    }

    auto writer = std::make_shared<BodyWriter>(std::move(response.bodyWriter));
    if (response.contentLength) {
        const std::uint64_t length = *response.contentLength;
        out.set_content_provider(
            static_cast<std::size_t>(length), contentType,
            [writer, length, started = false](std::size_t, std::size_t,
                                              httplib::DataSink& sink) mutable {
                // Called again only when the writer ended early: drop the connection then.
                if (std::exchange(started, true)) {
                    return false;
                }
                std::uint64_t sent = 0;
                BodyStream stream([&](std::string_view bytes) {
                    if (bytes.size() > length - sent) {
                        throw std::logic_error("body writer wrote past the announced length");
                    }
                    if (bytes.empty()) {
                        return true;
                    }
                    if (!sink.write(bytes.data(), bytes.size())) {
                        return false;
                    }
                    sent += bytes.size();
                    return true;
                });
                return runWriter(*writer, stream);
            });
    } else {
        out.set_chunked_content_provider(
            contentType, [writer, started = false](std::size_t, httplib::DataSink& sink) mutable {
                if (std::exchange(started, true)) {
                    return false;
                }
                BodyStream stream([&](std::string_view bytes) {
                    // An empty chunk would end the body.
                    return bytes.empty() || sink.write(bytes.data(), bytes.size());
                });
                if (!runWriter(*writer, stream)) {
                    return false;
                }
                sink.done();
                return true;
            });
    }
}

LoopbackServer::LoopbackServer(Scheme scheme)
    : LoopbackServer(scheme, TestCertificate::shared()) {}

LoopbackServer::LoopbackServer(Scheme scheme, const TestCertificate& certificate)
    : impl_(std::make_unique<Impl>(scheme, &certificate)) {}

LoopbackServer::~LoopbackServer() {
    impl_->stop();
}

LoopbackServer::Scheme LoopbackServer::scheme() const {
    return impl_->scheme_;
}

int LoopbackServer::port() const {
    return impl_->port_;
}

std::string LoopbackServer::baseURL() const {
    return fmt::format("{}://127.0.0.1:{}", impl_->scheme_ == Scheme::https ? "https" : "http",
                       impl_->port_);
}

std::string LoopbackServer::url(std::string_view pathAndQuery) const {
    return baseURL() + std::string(pathAndQuery);
}

std::filesystem::path LoopbackServer::certificatePath() const {
    return impl_->certificatePath_;
}

void LoopbackServer::on(std::string method, std::string path, Handler handler) {
    auto shared = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard lock(impl_->mutex_);
    impl_->routes_[{std::move(method), std::move(path)}] = std::move(shared);
}

void LoopbackServer::serveText(std::string path, std::string body, std::string contentType,
                               int status) {
    on("GET", std::move(path),
       [body = std::move(body), contentType = std::move(contentType), status](const Request&,
                                                                              Response& response) {
           response.status = status;
           response.setHeader("Content-Type", contentType);
           response.body = body;
       });
}

void LoopbackServer::serveBytes(std::string path, Data bytes, ByteServingOptions options) {
    on("GET", std::move(path),
       [bytes = std::move(bytes), options = std::move(options)](const Request& request,
                                                                Response& response) {
           if (const auto span = prepareByteResponse(request, response, bytes.size(), options)) {
               const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(span->offset);
               response.body.assign(first, first + static_cast<std::ptrdiff_t>(span->count));
           }
       });
}

void LoopbackServer::servePattern(std::string path, std::uint64_t size, Framing framing,
                                  ByteServingOptions options) {
    if (framing == Framing::chunked) {
        on("GET", std::move(path),
           [size, contentType = std::move(options.contentType)](const Request&,
                                                                Response& response) {
               response.setHeader("Content-Type", contentType);
               response.bodyWriter = patternWriter({0, size});
           });
        return;
    }
    on("GET", std::move(path),
       [size, options = std::move(options)](const Request& request, Response& response) {
           if (const auto span = prepareByteResponse(request, response, size, options)) {
               response.contentLength = span->count;
               response.bodyWriter = patternWriter(*span);
           }
       });
}

void LoopbackServer::serveTruncated(std::string path, std::string body, std::size_t sentBytes) {
    if (sentBytes >= body.size()) {
        throw std::invalid_argument("serveTruncated: sentBytes must be less than the body size");
    }
    // Writers run after the handler has returned, possibly after the route was replaced: they
    // share what they send rather than point into the handler.
    auto shared = std::make_shared<const std::string>(std::move(body));
    on("GET", std::move(path), [shared, sentBytes](const Request&, Response& response) {
        response.setHeader("Content-Type", "application/octet-stream");
        response.contentLength = shared->size();
        response.bodyWriter = [shared, sentBytes](BodyStream& stream) {
            stream.write(std::string_view(*shared).substr(0, sentBytes));
            return false;
        };
    });
}

Gate& LoopbackServer::serveStalled(std::string path, std::string head, std::string tail,
                                   std::string contentType) {
    if (head.empty() && tail.empty()) {
        throw std::invalid_argument("serveStalled: a stalled body needs bytes to send");
    }
    Gate& gate = makeGate();
    auto parts = std::make_shared<const std::pair<std::string, std::string>>(std::move(head),
                                                                             std::move(tail));
    on("GET", std::move(path),
       [&gate, parts, contentType = std::move(contentType)](const Request&, Response& response) {
           response.setHeader("Content-Type", contentType);
           response.contentLength = parts->first.size() + parts->second.size();
           response.bodyWriter = [&gate, parts](BodyStream& stream) {
               return stream.write(parts->first) && gate.wait() && stream.write(parts->second);
           };
       });
    return gate;
}

void LoopbackServer::redirect(std::string path, std::string location, int status) {
    on("GET", std::move(path),
       [location = std::move(location), status](const Request&, Response& response) {
           response.status = status;
           response.setHeader("Location", location);
       });
}

Gate& LoopbackServer::makeGate() {
    auto gate = std::make_unique<Gate>();
    std::lock_guard lock(impl_->mutex_);
    if (impl_->stopping_) {
        gate->release();
    }
    return *impl_->gates_.emplace_back(std::move(gate));
}

std::uint8_t LoopbackServer::patternByte(std::uint64_t offset) {
    // Fibonacci hashing: neighbouring offsets give unrelated bytes.
    std::uint64_t mixed = (offset + 1) * 0x9E3779B97F4A7C15ULL;
    mixed ^= mixed >> 29;
    return static_cast<std::uint8_t>(mixed >> 56);
}

std::string LoopbackServer::patternBytes(std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(patternByte(offset + i));
    }
    return bytes;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(impl_->mutex_);
    return impl_->requests_;
}

std::size_t LoopbackServer::requestCount(std::string_view path) const {
    std::lock_guard lock(impl_->mutex_);
    return static_cast<std::size_t>(
        std::count_if(impl_->requests_.begin(), impl_->requests_.end(),
                      [&](const Request& request) { return request.path == path; }));
}

bool LoopbackServer::waitForRequestCount(std::size_t count,
                                         std::chrono::milliseconds hangGuard) const {
    std::unique_lock lock(impl_->mutex_);
    return impl_->requestArrived_.wait_for(lock, hangGuard,
                                           [&] { return impl_->requests_.size() >= count; });
}

std::size_t LoopbackServer::connectionCount() const {
    return impl_->connectionCount_;
}

void LoopbackServer::stop() {
    impl_->stop();
}

} // namespace veltrane::testing
