#include "Veltrane/Services/VeltraneHTTPClient.h"

#include <atomic>
#include <charconv>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

namespace veltrane {
namespace {

using testing::LogCapture;
using testing::LoopbackProxy;
using testing::LoopbackServer;
using Scheme = LoopbackServer::Scheme;

NetworkProxySettings directSettings() {
    NetworkProxySettings settings;
    settings.mode = NetworkProxyMode::direct;
    return settings;
}

NetworkProxySettings manualSettings(int httpPort, int httpsPort, std::string bypass,
                                    std::string user = {}) {
    NetworkProxySettings settings;
    settings.mode = NetworkProxyMode::manual;
    if (httpPort > 0) {
        settings.manualHTTPHost = "127.0.0.1";
        settings.manualHTTPPort = httpPort;
    }
    if (httpsPort > 0) {
        settings.manualHTTPSHost = "127.0.0.1";
        settings.manualHTTPSPort = httpsPort;
    }
    settings.bypassList = std::move(bypass);
    settings.username = std::move(user);
    return settings;
}

// A client for loopback servers: settings and password from shared state the test may change.
struct ClientFixture {
    LogCapture log;
    std::shared_ptr<NetworkProxySettings> settings =
        std::make_shared<NetworkProxySettings>(directSettings());
    std::shared_ptr<std::optional<std::string>> password =
        std::make_shared<std::optional<std::string>>();

    VeltraneHTTPClient client(bool allowsRedirects = true, bool trustTestCertificate = true,
                              std::optional<URL> apiBaseURL = std::nullopt) {
        VeltraneHTTPClient::Configuration configuration;
        configuration.settingsProvider = [settings = settings] { return *settings; };
        configuration.passwordProvider = [password = password] { return *password; };
        configuration.allowsRedirects = allowsRedirects;
        configuration.apiBaseURL = std::move(apiBaseURL);
        if (trustTestCertificate) {
            configuration.transportOptions.extraTrustedCertificateFile =
                testing::TestCertificate::shared().certificatePath();
        }
        return VeltraneHTTPClient(std::move(configuration), log);
    }
};

HTTPRequest get(const std::string& url, std::string method = "GET") {
    HTTPRequest request(*URL::fromString(url));
    request.method = std::move(method);
    return request;
}

std::string text(const Data& data) {
    return std::string(data.begin(), data.end());
}

template <class Call>
URLError::Code urlErrorCode(Call&& call) {
    try {
        call();
    } catch (const URLError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no URLError was thrown";
    return URLError::Code::unknown;
}

TEST(VeltraneHTTPClient, DataReturnsBodyAndResponseAndLogsByStatus) {
    LoopbackServer server(Scheme::https);
    server.serveText("/ok.txt", "hello");
    server.serveText("/missing", "nope", "text/plain", 404);
    server.serveText("/down", "later", "text/plain", 503);
    ClientFixture fixture;
    const auto client = fixture.client();

    const auto result = client.data(get(server.url("/ok.txt?secret=1")));
    EXPECT_EQ(text(result.body), "hello");
    EXPECT_EQ(result.response.statusCode, 200);
    EXPECT_EQ(result.response.expectedContentLength, 5);
    EXPECT_EQ(result.response.value("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(result.response.url->absoluteString(), server.url("/ok.txt?secret=1"));

    struct Case {
        std::string path;
        int status;
        LogLevel level;
    };
    for (const auto& c :
         {Case{"/missing", 404, LogLevel::warning}, Case{"/down", 503, LogLevel::error}}) {
        const auto response = client.data(get(server.url(c.path))).response;
        EXPECT_EQ(response.statusCode, c.status); // statuses are not errors
        EXPECT_EQ(fixture.log.entries().back().level, c.level) << c.path;
    }

    const auto entries = fixture.log.entries();
    ASSERT_EQ(entries.size(), 6U);
    EXPECT_EQ(entries[0], (LogEntry{"network", LogLevel::info,
                                    "Request started; method=GET; host=127.0.0.1; path=/ok.txt."}));
    EXPECT_EQ(entries[1].level, LogLevel::info);
    EXPECT_TRUE(entries[1].message.starts_with("Request completed; method=GET; host=127.0.0.1; "
                                               "path=/ok.txt; status=200; responseBytes=5; "
                                               "durationSeconds="))
        << entries[1].message;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find(std::to_string(server.port())), std::string::npos);
    }
}

TEST(VeltraneHTTPClient, UploadSendsTheBodyAndLogsItsSize) {
    LoopbackServer server(Scheme::http);
    server.on("POST", "/submit",
              [](const LoopbackServer::Request& request, LoopbackServer::Response& response) {
                  response.body = "got " + request.body;
              });
    ClientFixture fixture;
    const auto body = dataFromString("payload");
    const auto result = fixture.client().upload(get(server.url("/submit"), "post"), body);
    EXPECT_EQ(text(result.body), "got payload");
    EXPECT_EQ(fixture.log.entries().front().message,
              "Upload started; method=POST; host=127.0.0.1; path=/submit; requestBytes=7.");
}

TEST(VeltraneHTTPClient, RequestLogDestination) {
    HTTPRequest noURL;
    EXPECT_EQ(requestLogDestination(noURL), "method=GET; destination=unavailable");
    struct Case {
        std::string url;
        std::string method;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"https://User:pw@Example.COM:8443/a/b/?q=1#f", "head",
         "method=HEAD; host=example.com; path=/a/b"},
        {"https://example.com", "", "method=GET; host=example.com; path=/"},
        {"mailto:someone", "POST", "method=POST; host=unavailable; path=someone"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requestLogDestination(get(c.url, c.method)), c.expected) << c.url;
    }
}

TEST(VeltraneHTTPClient, ShortTimeoutForTheHostedAPIsQuickCalls) {
    ClientFixture fixture;
    const auto client = fixture.client(true, true, URL::fromString("https://api.example.test"));
    struct Case {
        std::string url;
        std::string method;
        double timeout;
        double expected;
    };
    const std::vector<Case> cases = {
        {"https://api.example.test/v1/beta/known-issues", "GET", 30, 8},
        {"https://API.example.test/v1/beta/known-issues", "", 0, 8},
        {"https://api.example.test/v1/beta/known-issues", "GET", 5, 5},
        {"https://api.example.test/v1/beta/known-issues", "POST", 30, 30},
        {"https://api.example.test/v1/catalog/lookup", "post", 60, 8},
        {"https://api.example.test/v1/client/metrics", "POST", -1, 8},
        {"https://api.example.test/V1/client/metrics", "POST", 60, 60},
        {"https://other.example.test/v1/beta/known-issues", "GET", 30, 30},
    };
    for (const auto& c : cases) {
        auto request = get(c.url, c.method);
        request.timeoutSeconds = c.timeout;
        request.setValue("1", "X-Kept");
        const auto prepared = client.prepareRequest(request);
        EXPECT_EQ(prepared.timeoutSeconds, c.expected) << c.url << " " << c.method;
        EXPECT_EQ(prepared.value("X-Kept"), "1");
    }
    // Without a host in the base URL nothing matches.
    const auto hostless = fixture.client(true, true, URL::fromString("https:"));
    auto request = get("https://api.example.test/v1/beta/known-issues");
    request.timeoutSeconds = 30;
    EXPECT_EQ(hostless.prepareRequest(request).timeoutSeconds, 30);
}

TEST(VeltraneHTTPClient, LimitedDataAcceptsExactlyTheLimit) {
    LoopbackServer server(Scheme::https);
    constexpr std::uint64_t limit = 100'000;
    server.servePattern("/exact", limit);
    server.servePattern("/over", limit + 1);
    server.servePattern("/exact-chunked", limit, LoopbackServer::Framing::chunked);
    server.servePattern("/over-chunked", limit + 1, LoopbackServer::Framing::chunked);
    ClientFixture fixture;
    const auto client = fixture.client();

    for (const std::string path : {"/exact", "/exact-chunked"}) {
        const auto result = client.limitedData(get(server.url(path)), limit);
        EXPECT_EQ(text(result.body), LoopbackServer::patternBytes(0, limit)) << path;
    }
    for (const std::string path : {"/over", "/over-chunked"}) {
        fixture.log.clear();
        EXPECT_EQ(urlErrorCode([&] { (void)client.limitedData(get(server.url(path)), limit); }),
                  URLError::Code::dataLengthExceedsMaximum)
            << path;
        const auto entries = fixture.log.entries();
        ASSERT_EQ(entries.size(), 2U);
        EXPECT_EQ(entries[1].level, LogLevel::error);
        EXPECT_TRUE(
            entries[1].message.ends_with("; error=The resource exceeds the maximum allowed size.."))
            << entries[1].message;
    }

    // A limit below one byte is refused before anything is logged or sent.
    fixture.log.clear();
    const auto before = server.requests().size();
    EXPECT_EQ(urlErrorCode([&] { (void)client.limitedData(get(server.url("/exact")), 0); }),
              URLError::Code::dataLengthExceedsMaximum);
    EXPECT_TRUE(fixture.log.entries().empty());
    EXPECT_EQ(server.requests().size(), before);
}

TEST(VeltraneHTTPClient, LimitedDataRefusesADeclaredOversizeBeforeReadingExceptForHead) {
    LoopbackServer server(Scheme::https);
    // The body never comes unless the gate opens: a refusal must not wait for it.
    auto& gate = server.serveStalled("/big", std::string(10, 'a'), std::string(90, 'b'));
    ClientFixture fixture;
    const auto client = fixture.client();

    EXPECT_EQ(urlErrorCode([&] { (void)client.limitedData(get(server.url("/big")), 50); }),
              URLError::Code::dataLengthExceedsMaximum);
    const auto head = client.limitedData(get(server.url("/big"), "HEAD"), 50);
    EXPECT_EQ(head.response.statusCode, 200);
    EXPECT_EQ(head.response.expectedContentLength, 100);
    EXPECT_TRUE(head.body.empty());
    EXPECT_FALSE(gate.isOpen());
}

TEST(VeltraneHTTPClient, HTTPSRedirectToHTTPIsRefusedByLimitedData) {
    LoopbackServer plain(Scheme::http);
    plain.serveText("/file", "insecure");
    LoopbackServer secure(Scheme::https);
    secure.redirect("/start", plain.url("/file"));
    ClientFixture fixture;

    // Followed, the final URL is http: refused.
    EXPECT_EQ(urlErrorCode(
                  [&] { (void)fixture.client(true).limitedData(get(secure.url("/start")), 1000); }),
              URLError::Code::badURL);
    // Plain data() follows it like any redirect.
    EXPECT_EQ(text(fixture.client(true).data(get(secure.url("/start"))).body), "insecure");

    // Refused, the redirect response itself comes back and the target is never asked.
    const auto asked = plain.requestCount("/file");
    const auto refused = fixture.client(false).limitedData(get(secure.url("/start")), 1000);
    EXPECT_EQ(refused.response.statusCode, 302);
    EXPECT_EQ(refused.response.value("Location"), plain.url("/file"));
    EXPECT_EQ(plain.requestCount("/file"), asked);
}

TEST(VeltraneHTTPClient, RedirectsStayOnHTTPAndHTTPSAndEnd) {
    LoopbackServer server(Scheme::http);
    server.redirect("/ftp", "ftp://127.0.0.1/file");
    server.redirect("/loop", "/loop");
    server.on("POST", "/post", [](const LoopbackServer::Request&, LoopbackServer::Response& r) {
        r.status = 303;
        r.setHeader("Location", "/after");
    });
    server.on("GET", "/after",
              [](const LoopbackServer::Request& request, LoopbackServer::Response& response) {
                  response.body = request.method + (request.header("Authorization") ? " auth" : "");
              });
    ClientFixture fixture;
    const auto client = fixture.client();
    EXPECT_EQ(urlErrorCode([&] { (void)client.data(get(server.url("/ftp"))); }),
              URLError::Code::unsupportedURL);
    EXPECT_EQ(urlErrorCode([&] { (void)client.data(get(server.url("/loop"))); }),
              URLError::Code::httpTooManyRedirects);
    EXPECT_EQ(server.requestCount("/loop"), static_cast<std::size_t>(maximumRedirectCount + 1));

    auto post = get(server.url("/post"), "POST");
    post.setValue("Bearer token", "Authorization");
    const auto result = client.upload(post, dataFromString("x"));
    EXPECT_EQ(text(result.body), "GET auth"); // same origin keeps the field
    EXPECT_EQ(urlErrorCode([&] { (void)client.data(get("ftp://127.0.0.1/x")); }),
              URLError::Code::unsupportedURL);
}

TEST(VeltraneHTTPClient, CredentialsTravelOnlyWithinTheirOrigin) {
    LoopbackServer other(Scheme::http);
    LoopbackServer server(Scheme::http);
    const auto echo = [](const LoopbackServer::Request& request, LoopbackServer::Response& r) {
        for (const auto* name : {"Authorization", "Cookie", "Proxy-Authorization", "X-Note"}) {
            if (request.header(name)) {
                r.body += std::string(name) + ";";
            }
        }
    };
    other.on("GET", "/landing", echo);
    server.on("GET", "/landing", echo);
    // Another port is another origin, even on the same host.
    server.redirect("/away", other.url("/landing"));
    server.redirect("/here", "/landing");
    ClientFixture fixture;
    const auto client = fixture.client();
    const auto withCredentials = [&](const std::string& path) {
        auto request = get(server.url(path));
        request.setValue("Bearer token", "Authorization");
        request.setValue("session=secret", "Cookie");
        request.setValue("Basic cHJveHk6c2VjcmV0", "Proxy-Authorization");
        request.setValue("kept", "X-Note");
        return text(client.data(request).body);
    };
    EXPECT_EQ(withCredentials("/away"), "X-Note;");
    EXPECT_EQ(withCredentials("/here"), "Authorization;Cookie;Proxy-Authorization;X-Note;");
}

// The descriptors of this process that are sockets connected to `port` on the other end.
std::vector<int> socketsConnectedTo(int port) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int descriptor = -1;
        const auto name = entry.path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec != std::errc()) {
            continue;
        }
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.ss_family == AF_INET &&
            ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port) == port) {
            found.push_back(descriptor);
        }
    }
    return found;
}

TEST(VeltraneHTTPClient, ConnectionsAreClosedOnExec) {
    LoopbackServer server(Scheme::https);
    std::vector<int> flags;
    server.on("GET", "/x", [&](const LoopbackServer::Request&, LoopbackServer::Response& r) {
        // While the request is served, its connection is surely open.
        for (const int descriptor : socketsConnectedTo(server.port())) {
            flags.push_back(::fcntl(descriptor, F_GETFD));
        }
        r.body = "x";
    });
    ClientFixture fixture;
    EXPECT_EQ(text(fixture.client().data(get(server.url("/x"))).body), "x");
    ASSERT_FALSE(flags.empty());
    for (const int flag : flags) {
        EXPECT_TRUE(flag >= 0 && (flag & FD_CLOEXEC) != 0) << flag;
    }
}

TEST(VeltraneHTTPClient, HeaderFieldsCannotSmuggleLines) {
    LoopbackServer server(Scheme::http);
    server.serveText("/x", "x");
    ClientFixture fixture;
    auto request = get(server.url("/x"));
    request.setValue("a\r\nX-Injected: 1", "X-Note");
    EXPECT_EQ(urlErrorCode([&] { (void)fixture.client().data(request); }), URLError::Code::badURL);
    auto badMethod = get(server.url("/x"), "GET /other HTTP/1.1\r\n");
    EXPECT_EQ(urlErrorCode([&] { (void)fixture.client().data(badMethod); }),
              URLError::Code::badURL);
    EXPECT_TRUE(server.requests().empty());
}

TEST(VeltraneHTTPClient, CertificateVerificationStaysOn) {
    LoopbackServer server(Scheme::https);
    server.serveText("/x", "x");
    ClientFixture fixture;
    const auto code =
        urlErrorCode([&] { (void)fixture.client(true, false).data(get(server.url("/x"))); });
    EXPECT_TRUE(code == URLError::Code::serverCertificateHasUnknownRoot ||
                code == URLError::Code::serverCertificateUntrusted)
        << static_cast<int>(code);
}

TEST(VeltraneHTTPClient, SlowServerHitsTheIdleTimeout) {
    LoopbackServer server(Scheme::https);
    server.serveStalled("/slow", "head", "tail");
    server.on("GET", "/late", [&](const LoopbackServer::Request&, LoopbackServer::Response& r) {
        (void)server.makeGate().wait(); // never answers until the server stops
        r.body = "late";
    });
    ClientFixture fixture;
    const auto client = fixture.client();
    for (const std::string path : {"/slow", "/late"}) {
        auto request = get(server.url(path));
        request.timeoutSeconds = 0.3;
        EXPECT_EQ(urlErrorCode([&] { (void)client.data(request); }), URLError::Code::timedOut)
            << path;
        EXPECT_TRUE(
            fixture.log.entries().back().message.ends_with("; error=The request timed out.."));
    }
}

TEST(VeltraneHTTPClient, CancellingTheCallerEndsTheTransfer) {
    LoopbackServer server(Scheme::https);
    auto& gate = server.serveStalled("/slow", "head", "tail");
    ClientFixture fixture;
    const auto client = fixture.client();
    for (const bool limited : {false, true}) {
        std::stop_source stop;
        auto outcome = std::async(std::launch::async, [&] {
            try {
                if (limited) {
                    (void)client.limitedData(get(server.url("/slow")), 1000, {}, stop.get_token());
                } else {
                    (void)client.data(get(server.url("/slow")), stop.get_token());
                }
            } catch (const CancellationError&) {
                return std::string("cancelled");
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
            return std::string("finished");
        });
        ASSERT_TRUE(gate.waitForArrivals(limited ? 2 : 1));
        stop.request_stop();
        ASSERT_EQ(outcome.wait_for(testing::defaultHangGuard), std::future_status::ready);
        EXPECT_EQ(outcome.get(), "cancelled");
        EXPECT_TRUE(fixture.log.entries().back().message.starts_with("Request failed; "));
    }
    EXPECT_FALSE(gate.isOpen());
}

TEST(VeltraneHTTPClient, SessionsAreSharedPerSettingsAndPassword) {
    NetworkProxySessionCache cache;
    int made = 0;
    const auto make = [&] {
        ++made;
        return makeProxySession(directSettings(), std::nullopt, true);
    };
    const NetworkProxySessionCache::Key first{directSettings(), std::nullopt};
    const auto a = cache.session(first, make);
    EXPECT_EQ(cache.session(first, make), a);
    EXPECT_EQ(made, 1);
    // An absent password differs from an empty one; any field change makes a new session.
    const auto b = cache.session({directSettings(), std::string()}, make);
    EXPECT_NE(b, a);
    auto other = manualSettings(1234, 0, "");
    EXPECT_NE(cache.session({other, std::string()}, make), b);
    EXPECT_EQ(made, 3);
}

TEST(VeltraneHTTPClient, ChangedPasswordReplacesTheSessionWithoutCuttingARunningTransfer) {
    LoopbackServer server(Scheme::https);
    auto& gate = server.serveStalled("/slow", "head|", "tail");
    server.serveText("/fast", "fast");
    ClientFixture fixture;
    *fixture.password = "first";
    const auto client = fixture.client();
    auto slow = std::async(std::launch::async,
                           [&] { return text(client.data(get(server.url("/slow"))).body); });
    ASSERT_TRUE(gate.waitForArrivals(1));
    *fixture.password = "second";
    EXPECT_EQ(text(client.data(get(server.url("/fast"))).body), "fast");
    gate.open();
    ASSERT_EQ(slow.wait_for(testing::defaultHangGuard), std::future_status::ready);
    EXPECT_EQ(slow.get(), "head|tail");
    // The cache now holds the session of the second password.
    int made = 0;
    (void)client.sessionCache()->session({directSettings(), std::string("second")}, [&] {
        ++made;
        return makeProxySession(directSettings(), std::nullopt, true);
    });
    EXPECT_EQ(made, 0);
}

TEST(VeltraneHTTPClient, ConcurrentRequestsShareOneSessionAndReuseConnections) {
    LoopbackServer server(Scheme::https);
    server.serveText("/doc", "document");
    ClientFixture fixture;
    const auto client = fixture.client();
    constexpr int threads = 8;
    constexpr int requestsPerThread = 5;
    std::vector<std::future<int>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(std::async(std::launch::async, [&] {
            int good = 0;
            for (int i = 0; i < requestsPerThread; ++i) {
                good += text(client.data(get(server.url("/doc"))).body) == "document" ? 1 : 0;
            }
            return good;
        }));
    }
    for (auto& worker : workers) {
        EXPECT_EQ(worker.get(), requestsPerThread);
    }
    // Each engine keeps its connection between requests, so far fewer connections than requests.
    EXPECT_LT(server.connectionCount(), static_cast<std::size_t>(threads * requestsPerThread));
}

TEST(VeltraneHTTPClient, ManualProxyIsUsedAndBypassedForListedHosts) {
    LoopbackProxy proxy;
    LoopbackServer plain(Scheme::http);
    plain.serveText("/p", "plain");
    LoopbackServer secure(Scheme::https);
    secure.serveText("/s", "secure");
    ClientFixture fixture;
    const auto client = fixture.client();

    // Listed elsewhere: both schemes go through the proxy (https by CONNECT).
    *fixture.settings = manualSettings(proxy.port(), proxy.port(), "*.example.invalid");
    EXPECT_EQ(text(client.data(get(plain.url("/p"))).body), "plain");
    EXPECT_EQ(text(client.data(get(secure.url("/s"))).body), "secure");
    auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, plain.url("/p"));
    EXPECT_EQ(requests[1].method, "CONNECT");
    EXPECT_EQ(requests[1].target, "127.0.0.1:" + std::to_string(secure.port()));

    // Only an HTTP proxy: https traffic goes direct.
    *fixture.settings = manualSettings(proxy.port(), 0, "*.example.invalid");
    EXPECT_EQ(text(client.data(get(secure.url("/s"))).body), "secure");
    EXPECT_EQ(proxy.requests().size(), 2U);

    // The host is on the bypass list (the default list names 127.0.0.1): straight to the server.
    for (const std::string bypass : {"", "127.0.0.1", "other.test, 127.0.0.1"}) {
        *fixture.settings = manualSettings(proxy.port(), proxy.port(), bypass);
        EXPECT_EQ(text(client.data(get(plain.url("/p"))).body), "plain");
        EXPECT_EQ(text(client.data(get(secure.url("/s"))).body), "secure");
    }
    EXPECT_EQ(proxy.requests().size(), 2U);

    // Direct mode never uses a proxy.
    *fixture.settings = directSettings();
    EXPECT_EQ(text(client.data(get(plain.url("/p"))).body), "plain");
    EXPECT_EQ(proxy.requests().size(), 2U);
}

TEST(VeltraneHTTPClient, ProxyCredentialsGoOnlyToTheProxyAndNeverToTheLog) {
    LoopbackProxy proxy;
    proxy.requireCredentials("proxy user", "pa:ss word");
    LoopbackServer plain(Scheme::http);
    plain.serveText("/p", "plain");
    LoopbackServer secure(Scheme::https);
    secure.serveText("/s", "secure");
    ClientFixture fixture;
    const auto client = fixture.client();
    *fixture.settings = manualSettings(proxy.port(), proxy.port(), "other.test", " proxy user ");

    // Without a password the proxy's refusal is the answer.
    EXPECT_EQ(client.data(get(plain.url("/p"))).response.statusCode, 407);

    *fixture.password = "pa:ss word";
    EXPECT_EQ(text(client.data(get(plain.url("/p"))).body), "plain");
    EXPECT_EQ(text(client.data(get(secure.url("/s"))).body), "secure");
    const auto requests = proxy.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().header("Proxy-Authorization").has_value());
    for (const auto* server : {&plain, &secure}) {
        for (const auto& request : server->requests()) {
            EXPECT_FALSE(request.header("Proxy-Authorization").has_value());
            EXPECT_FALSE(request.header("Authorization").has_value());
        }
    }
    for (const auto& entry : fixture.log.entries()) {
        EXPECT_EQ(entry.message.find("pa:ss"), std::string::npos) << entry.message;
    }
}

TEST(VeltraneHTTPClient, TranslatesBypassEntriesForLibcurl) {
    EXPECT_EQ(curlNoProxyList({"localhost", "127.0.0.1", "::1", "*.local"}),
              "localhost,127.0.0.1,::1,.local");
    EXPECT_EQ(curlNoProxyList({"*", "a*b.test", "*.x.*", "with space", "ok.test"}), "*,ok.test");

    NetworkProxySession manual(manualSettings(3128, 0, "*.corp.test"), std::nullopt, true);
    EXPECT_EQ(manual.proxyFor(*URL::fromString("http://a.test/")), "http://127.0.0.1:3128");
    EXPECT_EQ(manual.proxyFor(*URL::fromString("HTTPS://a.test/")), "");
    EXPECT_EQ(manual.noProxyList(), ".corp.test");
    NetworkProxySession system(NetworkProxySettings{}, std::nullopt, true);
    EXPECT_EQ(system.proxyFor(*URL::fromString("http://a.test/")), std::nullopt);
    NetworkProxySession direct(directSettings(), std::nullopt, true);
    EXPECT_EQ(direct.proxyFor(*URL::fromString("https://a.test/")), "");
    // Invalid manual settings fall back to the system's proxies.
    NetworkProxySession invalid(manualSettings(0, 0, ""), std::nullopt, true);
    EXPECT_EQ(invalid.proxyFor(*URL::fromString("http://a.test/")), std::nullopt);
}

} // namespace
} // namespace veltrane
