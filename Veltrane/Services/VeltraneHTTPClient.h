#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Veltrane/Platform/KeychainStore.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Services/NetworkProxySession.h"
#include "Veltrane/Services/NetworkProxySettings.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Log.h"

namespace veltrane {

// The category of the client's log lines.
inline constexpr std::string_view networkLogCategory = "network";
// The time-out of the hosted API's quick calls.
inline constexpr double shortAPITimeoutSeconds = 8.0;

// Holds at most one session: the one for the latest settings and password. A request with another
// key makes the held session finish what runs on it (running transfers keep it alive) and holds a
// new one. Lookups run one at a time, so concurrent requests with one key share one session.
class NetworkProxySessionCache {
public:
    struct Key {
        NetworkProxySettings settings;
        std::optional<std::string> password;

        bool operator==(const Key&) const = default;
    };
    using SessionFactory = std::function<std::shared_ptr<NetworkProxySession>()>;

    [[nodiscard]] std::shared_ptr<NetworkProxySession> session(const Key& key,
                                                               const SessionFactory& make);

private:
    std::mutex mutex_;
    std::optional<Key> cachedKey_;
    std::shared_ptr<NetworkProxySession> cachedSession_;
};

// A new session for these values (the proxy configuration follows the settings).
[[nodiscard]] std::shared_ptr<NetworkProxySession>
makeProxySession(const NetworkProxySettings& settings, const std::optional<std::string>& password,
                 bool allowsRedirects, const HTTPTransportOptions& options = {});

// "method=M; host=H; path=P", or "method=M; destination=unavailable" without URL. Scheme, port,
// user, password, query and fragment never appear.
[[nodiscard]] std::string requestLogDestination(const HTTPRequest& request);

// Whether a request of this method to this path of the hosted API host gets the short time-out.
[[nodiscard]] bool usesShortAPITimeout(std::string_view path, std::string_view method);

// The body and response of a completed request.
struct HTTPResult {
    Data body;
    HTTPResponse response;
};

// The HTTP client of the whole application. A value: copies share the session cache. Requests
// block the calling thread and end early, with CancellationError, when its stop token is stopped.
// The client never retries, never treats a status code as an error and keeps nothing on disk.
// Every request writes a start line and a completion or failure line to the log ("network").
class VeltraneHTTPClient {
public:
    using SettingsProvider = std::function<NetworkProxySettings()>;
    using PasswordProvider = std::function<std::optional<std::string>()>;
    using SessionProvider = std::function<std::shared_ptr<NetworkProxySession>()>;

    struct Configuration {
        SettingsProvider settingsProvider;
        PasswordProvider passwordProvider;
        std::shared_ptr<NetworkProxySessionCache> sessionCache =
            std::make_shared<NetworkProxySessionCache>();
        bool allowsRedirects = true;
        // The hosted API's base URL (resolveAPIBaseURL of the main bundle's information).
        std::optional<URL> apiBaseURL;
        HTTPTransportOptions transportOptions;
    };

    // `log` and `clock` must outlive every copy of the client.
    VeltraneHTTPClient(Configuration configuration, LogSink& log,
                       const Clock& clock = systemClock());

    // The application's client: settings read from `defaults` and the password from `keychain` at
    // every request, redirects followed, the API base URL of `bundle`. The references must outlive
    // the client. A subsystem that must not follow redirects makes its own with
    // `allowsRedirects` false and a cache of its own.
    [[nodiscard]] static VeltraneHTTPClient
    standard(const UserDefaultsReader& defaults, KeychainStore& keychain, const MainBundle& bundle,
             LogSink& log, bool allowsRedirects = true, HTTPTransportOptions transportOptions = {});

    [[nodiscard]] HTTPResult data(const HTTPRequest& request, std::stop_token stopToken = {}) const;
    [[nodiscard]] HTTPResult upload(const HTTPRequest& request, const Data& body,
                                    std::stop_token stopToken = {}) const;
    // Accepts at most `maximumBytes` body bytes (exactly that many is fine) from a final https URL;
    // refuses a declared longer body (except for HEAD) before reading it. Runs on a fresh session
    // (or the one `sessionProvider` gives), which is invalidated at the end whatever the outcome.
    [[nodiscard]] HTTPResult limitedData(const HTTPRequest& request, long long maximumBytes,
                                         const SessionProvider& sessionProvider = {},
                                         std::stop_token stopToken = {}) const;

    // The request as sent: the hosted API's quick calls get a time-out of at most 8 seconds.
    [[nodiscard]] HTTPRequest prepareRequest(const HTTPRequest& request) const;

    [[nodiscard]] bool allowsRedirects() const { return configuration_.allowsRedirects; }
    [[nodiscard]] const std::shared_ptr<NetworkProxySessionCache>& sessionCache() const {
        return configuration_.sessionCache;
    }

private:
    HTTPResult run(const HTTPRequest& request, const Data* uploadBody, std::string startLine,
                   std::stop_token stopToken) const;
    void logRequestCompleted(const HTTPResponse& response, std::size_t byteCount,
                             const std::string& destination, MonotonicTime start) const;
    void logRequestFailed(std::exception_ptr error, const std::string& destination,
                          MonotonicTime start) const;
    [[nodiscard]] std::string durationText(MonotonicTime start) const;

    Configuration configuration_;
    LogSink* log_;
    const Clock* clock_;
};

} // namespace veltrane
