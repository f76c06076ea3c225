#include "tests/support/LoopbackServer.h"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "tests/support/TestCertificate.h"

namespace veltrane {
namespace {

using testing::ByteServingOptions;
using testing::defaultHangGuard;
using testing::Gate;
using testing::HeaderFields;
using testing::headerValue;
using testing::LoopbackServer;
using testing::TestCertificate;
using Scheme = LoopbackServer::Scheme;

// A bare libcurl client, independent of the application's HTTP client, with TLS verification on.

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    HeaderFields headers; // of the last response
};

struct FetchOptions {
    std::vector<std::string> headers{}; // "Name: value"
    std::optional<std::string> postBody{};
    bool headOnly = false;
    bool followRedirects = false;
    // The extra trusted certificate; the server's own when absent.
    std::optional<std::filesystem::path> trustedCertificate{};
    std::optional<std::string> proxy{};
    std::vector<std::string> resolve{}; // "host:port:address"
    // Sees each piece of the body as it arrives; returning false aborts the transfer.
    std::function<bool(std::string_view)> onBytes{};
};

Fetched fetch(CURL* handle, const LoopbackServer& server, const std::string& url,
              const FetchOptions& options = {}) {
    curl_easy_reset(handle);
    Fetched result;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Hang guard only: a fault shows as a failed transfer instead of a stuck test.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(defaultHangGuard.count()));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const auto certificate = options.trustedCertificate.value_or(server.certificatePath());
    if (!certificate.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, certificate.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    if (options.headOnly) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    }
    if (options.postBody) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, options.postBody->c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE,
                         static_cast<long>(options.postBody->size()));
    }
    if (options.proxy) {
        curl_easy_setopt(handle, CURLOPT_PROXY, options.proxy->c_str());
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& header : options.headers) {
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    std::unique_ptr<curl_slist, HeaderListDeleter> resolve;
    for (const auto& entry : options.resolve) {
        resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));
    }
    curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());

    struct Sinks {
        Fetched* result;
        const FetchOptions* options;
    } sinks{&result, &options};
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sinks);
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION,
        +[](char* data, size_t, size_t count, void* context) -> size_t {
            auto* sinks = static_cast<Sinks*>(context);
            sinks->result->body.append(data, count);
            if (sinks->options->onBytes &&
                !sinks->options->onBytes(std::string_view(data, count))) {
                return 0;
            }
            return count;
        });
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &result);
    curl_easy_setopt(
        handle, CURLOPT_HEADERFUNCTION,
        +[](char* data, size_t, size_t count, void* context) -> size_t {
            auto* result = static_cast<Fetched*>(context);
            std::string_view line(data, count);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.remove_suffix(1);
            }
            if (line.starts_with("HTTP/")) {
                result->headers.clear(); // a new response after a redirect
            } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
                auto value = line.substr(colon + 1);
                while (value.starts_with(' ')) {
                    value.remove_prefix(1);
                }
                result->headers.emplace_back(line.substr(0, colon), value);
            }
            return count;
        });
    result.code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

Fetched fetch(const LoopbackServer& server, const std::string& url,
              const FetchOptions& options = {}) {
    CurlHandle handle(curl_easy_init());
    return fetch(handle.get(), server, url, options);
}

// Collects what a client thread has received so a test can wait for a given amount.
class Received {
public:
    bool add(std::string_view bytes) {
        {
            std::lock_guard lock(mutex_);
            bytes_ += bytes;
        }
        changed_.notify_all();
        return true;
    }
    bool waitForSize(std::size_t size) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, defaultHangGuard, [&] { return bytes_.size() >= size; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
};

class LoopbackServerSchemes : public ::testing::TestWithParam<Scheme> {};

TEST_P(LoopbackServerSchemes, RoutesAnswerAndRecordWhatArrived) {
    LoopbackServer server(GetParam());
    server.serveText("/feed.xml", "<rss>é</rss>", "text/xml");
    server.on("POST", "/submit",
              [](const LoopbackServer::Request& request, LoopbackServer::Response& response) {
                  response.status = 201;
                  response.setHeader("X-Reply", "yes");
                  response.body =
                      "got " + request.body + " for " + request.header("x-token").value_or("-");
              });

    // The server must not compress behind the test's back, even when the client accepts it.
    const auto feed = fetch(server, server.url("/feed.xml?channel=beta%20one"),
                            {.headers = {"X-Token: abc", "Accept-Encoding: gzip, deflate"}});
    ASSERT_EQ(feed.code, CURLE_OK) << curl_easy_strerror(feed.code);
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.body, "<rss>é</rss>");
    EXPECT_EQ(headerValue(feed.headers, "content-type"), "text/xml");
    EXPECT_EQ(headerValue(feed.headers, "Content-Encoding"), std::nullopt);

    const auto posted =
        fetch(server, server.url("/submit"), {.headers = {"X-Token: abc"}, .postBody = "a=1&b=2"});
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "got a=1&b=2 for abc");
    EXPECT_EQ(headerValue(posted.headers, "X-Reply"), "yes");

    const auto head = fetch(server, server.url("/feed.xml"), {.headOnly = true});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(headerValue(head.headers, "Content-Length"), "13");

    const auto missing = fetch(server, server.url("/submit")); // only POST is routed
    EXPECT_EQ(missing.status, 404);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/feed.xml");
    EXPECT_EQ(requests[0].query, "channel=beta%20one");
    EXPECT_EQ(requests[0].target, "/feed.xml?channel=beta%20one");
    EXPECT_EQ(requests[0].header("X-TOKEN"), "abc");
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(requests[0].header("REMOTE_ADDR"), std::nullopt); // the library's, not the client's
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    EXPECT_EQ(requests[2].method, "HEAD");
    EXPECT_EQ(server.requestCount("/feed.xml"), 2u);
    EXPECT_EQ(server.requestCount("/submit"), 2u);
}

TEST_P(LoopbackServerSchemes, GeneratedBodiesArriveWhole) {
    LoopbackServer server(GetParam());
    constexpr std::uint64_t size = 3 * 1024 * 1024 + 123;
    server.servePattern("/sized.bin", size);
    server.servePattern("/chunked.bin", size, LoopbackServer::Framing::chunked);
    const auto expected = LoopbackServer::patternBytes(0, size);

    const auto sized = fetch(server, server.url("/sized.bin"));
    ASSERT_EQ(sized.code, CURLE_OK) << curl_easy_strerror(sized.code);
    EXPECT_EQ(headerValue(sized.headers, "Content-Length"), std::to_string(size));
    EXPECT_TRUE(sized.body == expected);

    const auto chunked = fetch(server, server.url("/chunked.bin"));
    ASSERT_EQ(chunked.code, CURLE_OK) << curl_easy_strerror(chunked.code);
    EXPECT_EQ(headerValue(chunked.headers, "Transfer-Encoding"), "chunked");
    EXPECT_EQ(headerValue(chunked.headers, "Content-Length"), std::nullopt);
    EXPECT_TRUE(chunked.body == expected);
}

TEST_P(LoopbackServerSchemes, TruncatedBodyEndsTheConnectionEarly) {
    LoopbackServer server(GetParam());
    const auto body = LoopbackServer::patternBytes(0, 1000);
    server.serveTruncated("/cut.bin", body, 300);
    const auto cut = fetch(server, server.url("/cut.bin"));
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(cut.code);
    EXPECT_EQ(headerValue(cut.headers, "Content-Length"), "1000");
    EXPECT_EQ(cut.body, body.substr(0, 300));
}

TEST_P(LoopbackServerSchemes, StalledResponseWaitsForTheTest) {
    LoopbackServer server(GetParam());
    Gate& gate = server.serveStalled("/slow.bin", "first part|", "second part");
    Received received;
    std::atomic<bool> finished = false;
    auto client = std::async(std::launch::async, [&] {
        auto result =
            fetch(server, server.url("/slow.bin"),
                  {.onBytes = [&](std::string_view bytes) { return received.add(bytes); }});
        finished = true;
        return result;
    });

    ASSERT_TRUE(gate.waitForArrivals(1));
    ASSERT_TRUE(received.waitForSize(11)); // the head arrived...
    EXPECT_FALSE(finished);                // ...and the response is held at the gate
    gate.open();
    const auto result = client.get();
    EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.body, "first part|second part");
    EXPECT_TRUE(gate.isOpen());
}

TEST_P(LoopbackServerSchemes, ClientLeavingEndsTheWaitAndLeavesTheServerServing) {
    LoopbackServer server(GetParam());
    Gate& gate = server.makeGate();
    std::promise<bool> waited;
    server.on("GET", "/held", [&](const auto&, LoopbackServer::Response& response) {
        response.contentLength = 2;
        response.bodyWriter = [&](testing::BodyStream& stream) {
            const bool opened = stream.write("x") && gate.wait();
            waited.set_value(opened);
            return opened && stream.write("y");
        };
    });
    const auto left = fetch(server, server.url("/held"), {.onBytes = [](auto) { return false; }});
    EXPECT_EQ(left.code, CURLE_WRITE_ERROR);
    auto outcome = waited.get_future();
    ASSERT_EQ(outcome.wait_for(defaultHangGuard), std::future_status::ready);
    EXPECT_FALSE(outcome.get());
    EXPECT_FALSE(gate.isOpen());

    // A client that leaves while a large body is being written must not take the server (or the
    // test program) down with a broken pipe.
    server.servePattern("/large.bin", 64 * 1024 * 1024);
    const auto abandoned =
        fetch(server, server.url("/large.bin"), {.onBytes = [](auto) { return false; }});
    EXPECT_EQ(abandoned.code, CURLE_WRITE_ERROR);
    server.serveText("/after", "still here");
    EXPECT_EQ(fetch(server, server.url("/after")).body, "still here");
}

INSTANTIATE_TEST_SUITE_P(Both, LoopbackServerSchemes,
                         ::testing::Values(Scheme::http, Scheme::https), [](const auto& info) {
                             return info.param == Scheme::http ? "http" : "https";
                         });

TEST(LoopbackServer, CertificateVerificationStaysOn) {
    LoopbackServer server(Scheme::https);
    const TestCertificate stranger;
    const auto port = std::to_string(server.port());
    struct Case {
        std::string host;
        std::optional<std::filesystem::path> trusted;
        CURLcode expected;
    } cases[] = {
        {"127.0.0.1", std::nullopt, CURLE_OK},
        {"localhost", std::nullopt, CURLE_OK},
        // Signed by a key the client does not trust.
        {"127.0.0.1", stranger.certificatePath(), CURLE_PEER_FAILED_VERIFICATION},
        // A name the certificate does not cover.
        {"updates.example.test", std::nullopt, CURLE_PEER_FAILED_VERIFICATION},
    };
    server.serveText("/", "hello");
    for (const auto& c : cases) {
        const auto result = fetch(
            server, "https://" + c.host + ":" + port + "/",
            {.trustedCertificate = c.trusted, .resolve = {c.host + ":" + port + ":127.0.0.1"}});
        EXPECT_EQ(result.code, c.expected) << c.host << ": " << curl_easy_strerror(result.code);
        if (c.expected == CURLE_OK) {
            EXPECT_EQ(result.body, "hello");
        }
    }
    EXPECT_EQ(server.scheme(), Scheme::https);
    EXPECT_EQ(server.baseURL(), "https://127.0.0.1:" + port);
    EXPECT_EQ(server.certificatePath(), TestCertificate::shared().certificatePath());
}

TEST(LoopbackServer, ByteRangesOfServedBytes) {
    LoopbackServer server;
    server.serveBytes("/file.bin", dataFromString("0123456789"), {.etag = "\"v1\""});
    server.serveBytes("/plain.bin", dataFromString("0123456789"), {.acceptRanges = false});
    struct Case {
        std::string path;
        std::vector<std::string> headers;
        long status;
        std::string body;
        std::optional<std::string> contentRange;
    } cases[] = {
        {"/file.bin", {}, 200, "0123456789", std::nullopt},
        {"/file.bin", {"Range: bytes=2-5"}, 206, "2345", "bytes 2-5/10"},
        {"/file.bin", {"Range: bytes=7-"}, 206, "789", "bytes 7-9/10"},
        {"/file.bin", {"Range: bytes=-3"}, 206, "789", "bytes 7-9/10"},
        {"/file.bin", {"Range: bytes=-30"}, 206, "0123456789", "bytes 0-9/10"},
        {"/file.bin", {"Range: bytes=8-100"}, 206, "89", "bytes 8-9/10"},
        {"/file.bin", {"Range: bytes=10-"}, 416, "", "bytes */10"},
        {"/file.bin", {"Range: bytes=0-1,4-5"}, 200, "0123456789", std::nullopt},
        {"/file.bin", {"Range: bytes=2-5", "If-Range: \"v1\""}, 206, "2345", "bytes 2-5/10"},
        {"/file.bin", {"Range: bytes=2-5", "If-Range: \"v0\""}, 200, "0123456789", std::nullopt},
        {"/plain.bin", {"Range: bytes=2-5"}, 200, "0123456789", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = fetch(server, server.url(c.path), {.headers = c.headers});
        const auto label = c.path + " " + (c.headers.empty() ? "" : c.headers.front());
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_EQ(result.body, c.body) << label;
        EXPECT_EQ(headerValue(result.headers, "Content-Range"), c.contentRange) << label;
    }
    const auto ranged = fetch(server, server.url("/file.bin"));
    EXPECT_EQ(headerValue(ranged.headers, "Accept-Ranges"), "bytes");
    EXPECT_EQ(headerValue(ranged.headers, "ETag"), "\"v1\"");
    const auto unranged = fetch(server, server.url("/plain.bin"));
    EXPECT_EQ(headerValue(unranged.headers, "Accept-Ranges"), std::nullopt);

    // A range of a generated body is the same stretch of the pattern.
    server.servePattern("/big.bin", 1 << 20);
    const auto middle =
        fetch(server, server.url("/big.bin"), {.headers = {"Range: bytes=1000-1999"}});
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(headerValue(middle.headers, "Content-Range"), "bytes 1000-1999/1048576");
    EXPECT_TRUE(middle.body == LoopbackServer::patternBytes(1000, 1000));
    EXPECT_NE(LoopbackServer::patternBytes(0, 64), LoopbackServer::patternBytes(1, 64));
}

TEST(LoopbackServer, RedirectsAndFailingHandlers) {
    LoopbackServer server;
    server.redirect("/old", server.url("/new"), 301);
    server.serveText("/new", "moved here");
    server.on("GET", "/throws", [](const auto&, auto&) { throw std::runtime_error("boom"); });
    server.on("GET", "/lies", [](const auto&, LoopbackServer::Response& response) {
        response.setHeader("Content-Length", "99");
        response.body = "short";
    });

    const auto unfollowed = fetch(server, server.url("/old"));
    EXPECT_EQ(unfollowed.status, 301);
    EXPECT_EQ(headerValue(unfollowed.headers, "Location"), server.url("/new"));
    const auto followed = fetch(server, server.url("/old"), {.followRedirects = true});
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "moved here");
    EXPECT_EQ(server.requestCount("/old"), 2u);
    EXPECT_EQ(server.requestCount("/new"), 1u);

    const auto thrown = fetch(server, server.url("/throws"));
    EXPECT_EQ(thrown.status, 500);
    EXPECT_NE(thrown.body.find("boom"), std::string::npos);
    // Framing is the server's: a handler cannot send a body that contradicts its header.
    const auto lying = fetch(server, server.url("/lies"));
    EXPECT_EQ(lying.code, CURLE_OK);
    EXPECT_EQ(lying.status, 500);
}

TEST(LoopbackServer, ProxyRequestsAreRecordedAsSent) {
    LoopbackServer proxy;
    proxy.serveText("http://updates.example.test/feed.xml", "through the proxy");
    const auto result =
        fetch(proxy, "http://updates.example.test/feed.xml?x=1", {.proxy = proxy.baseURL()});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "through the proxy");

    // A tunnel request is not routed, but the test still sees that it was made.
    const auto tunnel =
        fetch(proxy, "https://updates.example.test/feed.xml", {.proxy = proxy.baseURL()});
    EXPECT_NE(tunnel.code, CURLE_OK);
    ASSERT_TRUE(proxy.waitForRequestCount(2));
    const auto requests = proxy.requests();
    EXPECT_EQ(requests[0].target, "http://updates.example.test/feed.xml?x=1");
    EXPECT_EQ(requests[0].path, "http://updates.example.test/feed.xml");
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[0].header("Host"), "updates.example.test");
    EXPECT_EQ(requests[1].method, "CONNECT");
    EXPECT_EQ(requests[1].target, "updates.example.test:443");
}

TEST(LoopbackServer, ManyResponsesStallAtOnce) {
    LoopbackServer server;
    Gate& gate = server.serveStalled("/slow", "a", "b");
    constexpr std::size_t clients = 24; // more than any fixed worker pool would hold
    std::vector<std::future<Fetched>> results;
    for (std::size_t i = 0; i < clients; ++i) {
        results.push_back(
            std::async(std::launch::async, [&] { return fetch(server, server.url("/slow")); }));
    }
    ASSERT_TRUE(gate.waitForArrivals(clients));
    gate.open();
    for (auto& result : results) {
        EXPECT_EQ(result.get().body, "ab");
    }
    EXPECT_EQ(server.connectionCount(), clients);
}

TEST(LoopbackServer, StopsWhileClientsAreConnected) {
    LoopbackServer server;
    server.serveText("/quick", "done");
    Gate& gate = server.serveStalled("/slow", "part", "never sent");

    // One connection kept alive after its responses, one response stalled at the gate.
    CurlHandle idle(curl_easy_init());
    EXPECT_EQ(fetch(idle.get(), server, server.url("/quick")).body, "done");
    EXPECT_EQ(fetch(idle.get(), server, server.url("/quick")).body, "done");
    EXPECT_EQ(server.connectionCount(), 1u);
    auto stalled =
        std::async(std::launch::async, [&] { return fetch(server, server.url("/slow")); });
    ASSERT_TRUE(gate.waitForArrivals(1));

    server.stop();
    const auto result = stalled.get();
    EXPECT_NE(result.code, CURLE_OK);
    EXPECT_EQ(result.body, "part");
    EXPECT_FALSE(gate.isOpen());
    // Nothing listens any more, and a gate made now does not hold anyone.
    EXPECT_EQ(fetch(server, server.url("/quick")).code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(server.makeGate().wait());
    server.stop(); // idempotent
}

} // namespace
} // namespace veltrane
