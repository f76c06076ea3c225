#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Support/Data.h"

namespace veltrane::testing {

class TestCertificate;

// How long a test helper waits for something that should happen at once before it gives up and
// lets the test fail instead of hanging. A bound against hangs, never a measurement.
inline constexpr std::chrono::milliseconds defaultHangGuard{std::chrono::seconds(60)};

// Header fields in the order they were given. Names compare without regard to case.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name`, if any.
[[nodiscard]] std::optional<std::string> headerValue(const HeaderFields& fields,
                                                     std::string_view name);

// A point where a response waits until the test opens it. Waiting also ends, unsuccessfully, when
// the server stops or the client of the waiting response disconnects, so a stalled response never
// keeps a test from finishing.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Lets every waiter, present and future, go on.
    void open();
    [[nodiscard]] bool isOpen() const;

    // Blocks until the gate opens (true), or until the server stops or, when called while serving a
    // request, that request's client goes away (false).
    bool wait();

    // How many waits have begun; tells a test that a response has reached its stall.
    [[nodiscard]] std::size_t arrivals() const;
    // Blocks until at least `count` waits have begun. False when the hang guard ran out first.
    [[nodiscard]] bool
    waitForArrivals(std::size_t count,
                    std::chrono::milliseconds hangGuard = defaultHangGuard) const;

private:
    friend class LoopbackServer;
    // Ends every wait unsuccessfully: the server is stopping.
    void release();

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    int wakeup_ = -1; // an eventfd that becomes readable, and stays so, when waits must end
    bool open_ = false;
    bool released_ = false;
    std::size_t arrivals_ = 0;
};

// Hands a response body to the client piece by piece.
class BodyStream {
public:
    explicit BodyStream(std::function<bool(std::string_view)> send)
        : send_(std::move(send)) {}

    // Sends bytes at once. False when the client can no longer be reached.
    bool write(std::string_view bytes) { return send_(bytes); }

private:
    std::function<bool(std::string_view)> send_;
};

// Writes a whole body. Returning false (or throwing) drops the connection at that point.
using BodyWriter = std::function<bool(BodyStream&)>;

// How the byte-serving routes of a loopback server answer.
struct ByteServingOptions {
    std::string contentType = "application/octet-stream";
    // Answers "Range: bytes=..." with 206 and Content-Range; off, ranges are ignored.
    bool acceptRanges = true;
    // Sent as ETag and Last-Modified. An If-Range naming either keeps a range request ranged;
    // anything else in If-Range gets the whole body.
    std::optional<std::string> etag{};
    std::optional<std::string> lastModified{};
};

// An HTTP or HTTPS server on 127.0.0.1 at a port the system chose, serving on its own threads (one
// per connection, so any number of responses can stall at once) from construction until `stop()`
// or destruction. Routes match the method and the percent-decoded path exactly; a HEAD request
// uses the GET route when it has none of its own. Bodies are sent as given: the server never
// compresses them and never answers byte ranges by itself (the byte-serving routes below do).
class LoopbackServer {
public:
    enum class Scheme { http, https };
    // How a generated body tells its end: a Content-Length or chunked transfer coding.
    enum class Framing { contentLength, chunked };

    struct Request {
        std::string method{};
        // As on the request line: the path and query, or the absolute URL a proxy is asked for.
        std::string target{};
        // The target without its query, percent-decoded.
        std::string path{};
        // The raw text after '?', empty when there is none.
        std::string query{};
        HeaderFields headers{};
        std::string body{};

        [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
            return headerValue(headers, name);
        }
    };

    struct Response {
        int status = 200;
        // Content-Length and Transfer-Encoding are the server's to write: set `contentLength` or
        // leave it empty for chunked coding when `bodyWriter` is used.
        HeaderFields headers{};
        std::string body{};
        // When set, produces the body instead of `body`, after the header has been sent.
        BodyWriter bodyWriter{};
        // The length the header announces for `bodyWriter`; absent sends the body chunked.
        std::optional<std::uint64_t> contentLength{};

        // Replaces every field named `name` with one field.
        void setHeader(std::string_view name, std::string value);
    };

    using Handler = std::function<void(const Request&, Response&)>;

    // HTTPS servers present the shared test certificate.
    explicit LoopbackServer(Scheme scheme = Scheme::http);
    LoopbackServer(Scheme scheme, const TestCertificate& certificate);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] Scheme scheme() const;
    [[nodiscard]] int port() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    [[nodiscard]] std::string baseURL() const;
    // The base URL followed by `pathAndQuery`, which starts with '/'.
    [[nodiscard]] std::string url(std::string_view pathAndQuery) const;
    // The certificate file a client trusts for this server; empty for plain HTTP.
    [[nodiscard]] std::filesystem::path certificatePath() const;

    // Routes `method` `path` to `handler`, replacing an earlier route for both. The handler runs on
    // the connection's thread; it may block on a Gate.
    void on(std::string method, std::string path, Handler handler);

    void serveText(std::string path, std::string body,
                   std::string contentType = "text/plain; charset=utf-8", int status = 200);
    // Serves the bytes, answering single byte ranges (206, or 416 past the end).
    void serveBytes(std::string path, Data bytes, ByteServingOptions options = {});
    // Serves `size` bytes of `patternBytes(0, size)` generated as they are sent, never held whole.
    // With Content-Length framing byte ranges are answered as for serveBytes.
    void servePattern(std::string path, std::uint64_t size,
                      Framing framing = Framing::contentLength, ByteServingOptions options = {});
    // Announces the whole body's length, sends its first `sentBytes` bytes and closes the
    // connection.
    void serveTruncated(std::string path, std::string body, std::size_t sentBytes);
    // Announces the length of head and tail, sends the head, waits at the returned gate and sends
    // the tail once it opens. When the wait ends otherwise the connection is dropped.
    Gate& serveStalled(std::string path, std::string head, std::string tail,
                       std::string contentType = "application/octet-stream");
    void redirect(std::string path, std::string location, int status = 302);

    // A gate owned by the server (valid as long as it), released when the server stops.
    Gate& makeGate();

    // The generated content: every offset error shows, as no short stretch repeats.
    [[nodiscard]] static std::uint8_t patternByte(std::uint64_t offset);
    [[nodiscard]] static std::string patternBytes(std::uint64_t offset, std::size_t count);

    // What arrived so far, in order of arrival (recorded before the handler runs).
    [[nodiscard]] std::vector<Request> requests() const;
    [[nodiscard]] std::size_t requestCount(std::string_view path) const;
    // Blocks until `count` requests have arrived. False when the hang guard ran out first.
    [[nodiscard]] bool
    waitForRequestCount(std::size_t count,
                        std::chrono::milliseconds hangGuard = defaultHangGuard) const;
    // How many connections clients have opened.
    [[nodiscard]] std::size_t connectionCount() const;

    // Stops accepting, ends every wait at a gate, cuts open connections and joins every thread.
    // Idempotent; the destructor calls it.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane::testing
