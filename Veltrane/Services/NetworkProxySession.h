#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Services/NetworkProxySettings.h"

// OpenSSL's certificate store (X509_STORE), kept opaque here.
struct x509_store_st;

namespace veltrane {

// The certificates a client trusts: libcurl's system roots plus an optional extra file, read once
// on first use and shared by every session of the client (parsing the system roots for each new
// session would cost more than the transfer of a small document).
class TLSTrustStore {
public:
    explicit TLSTrustStore(std::optional<std::filesystem::path> extraTrustedCertificateFile);
    ~TLSTrustStore();
    TLSTrustStore(const TLSTrustStore&) = delete;
    TLSTrustStore& operator=(const TLSTrustStore&) = delete;

    // The loaded store, or null when the extra file could not be read.
    [[nodiscard]] x509_store_st* store() const;

private:
    struct StoreDeleter {
        void operator()(x509_store_st* store) const noexcept;
    };

    std::optional<std::filesystem::path> extra_;
    mutable std::once_flag once_;
    mutable std::unique_ptr<x509_store_st, StoreDeleter> store_;
};

// Transport choices of a client that the proxy settings do not cover.
struct HTTPTransportOptions {
    // A PEM certificate trusted in addition to the system's roots (the loopback servers of tests).
    // Verification of every server stays on.
    std::optional<std::filesystem::path> extraTrustedCertificateFile;
    // A hard limit on a whole transfer, redirects included; none by default. Independent of the
    // request's idle time-out.
    std::optional<std::chrono::milliseconds> totalDeadline;
    // Made from `extraTrustedCertificateFile` when absent; clients fill it once for all their
    // sessions.
    std::shared_ptr<const TLSTrustStore> trustStore;

    bool operator==(const HTTPTransportOptions&) const = default;
};

// Redirects one request follows before it fails with httpTooManyRedirects.
inline constexpr int maximumRedirectCount = 16;

// One set of transfers sharing a proxy configuration: connections, TLS sessions and name lookups
// are shared among them. Sessions are made per settings and password and replaced, never changed.
// Nothing is kept on disk (no cookies, cache, HSTS or alternative-service files).
class NetworkProxySession {
public:
    // What a transfer reports as it runs. Both may throw to end the transfer with that error.
    struct Hooks {
        // The final response (after redirects), before any of its body.
        std::function<void(const HTTPResponse&)> onResponse;
        // Body bytes of that response, in order.
        std::function<void(std::string_view)> onBody;
    };

    NetworkProxySession(NetworkProxySettings settings, std::optional<std::string> password,
                        bool allowsRedirects, HTTPTransportOptions options = {});
    ~NetworkProxySession();
    NetworkProxySession(const NetworkProxySession&) = delete;
    NetworkProxySession& operator=(const NetworkProxySession&) = delete;

    // Sends the request (with `uploadBody` in place of the request's body when given) on the
    // caller's thread and returns the final response. Redirects go only to http and https and are
    // followed when the session allows them; otherwise the redirect response is the final one.
    // Throws URLError for transport failures and CancellationError when `stopToken` is stopped.
    HTTPResponse perform(const HTTPRequest& request, const Data* uploadBody, const Hooks& hooks,
                         std::stop_token stopToken);

    // Ends every running transfer (URLError cancelled) and refuses new ones.
    void invalidateAndCancel();
    [[nodiscard]] bool isInvalidated() const;

    [[nodiscard]] const NetworkProxySettings& settings() const { return settings_; }
    [[nodiscard]] bool allowsRedirects() const { return allowsRedirects_; }

    // The proxy a request to `url` is sent through: absent leaves libcurl's environment proxies
    // (http_proxy, https_proxy, no_proxy) in force, "" means none, else "http://host:port".
    [[nodiscard]] std::optional<std::string> proxyFor(const URL& url) const;
    // The bypass entries as libcurl's no-proxy list ("*.local" becomes ".local"); absent when the
    // settings bring no list of their own.
    [[nodiscard]] std::optional<std::string> noProxyList() const;

    class Transfer;

private:
    struct Share;
    // A transfer engine (a libcurl multi handle) with its own connection cache, taken by one
    // transfer at a time: libcurl cannot share a connection cache between threads, so connections
    // are kept per engine.
    struct Engine;
    struct EngineDeleter {
        void operator()(Engine* engine) const noexcept;
    };
    using EnginePointer = std::unique_ptr<Engine, EngineDeleter>;

    // Marks the engine as running a transfer, so invalidation wakes it.
    void attach(Engine& engine);
    void detach(Engine& engine);
    // An idle engine, or a new one; null when none can be made.
    [[nodiscard]] EnginePointer takeEngine();
    // Keeps the engine with its connections for the next transfer, or ends it.
    void returnEngine(EnginePointer engine);

    NetworkProxySettings settings_;
    std::optional<std::string> password_;
    bool allowsRedirects_;
    HTTPTransportOptions options_;
    std::optional<ConnectionProxyDictionary> dictionary_;
    std::unique_ptr<Share> share_;

    mutable std::mutex mutex_;
    bool invalidated_ = false;
    // Engines owned by their running transfers.
    std::set<Engine*> running_;
    std::vector<EnginePointer> idleEngines_;
};

// Translates bypass entries for libcurl's no-proxy list: "*.x" becomes ".x", "*" stays, entries
// with another "*" or with white space cannot be expressed and are left out.
[[nodiscard]] std::string curlNoProxyList(const std::vector<std::string>& entries);

} // namespace veltrane
