#include "Veltrane/Services/VeltraneHTTPClient.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "Veltrane/Services/APIBaseURL.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

struct MethodAndPath {
    std::string_view method;
    std::string_view path;
};

constexpr std::array<MethodAndPath, 6> shortTimeoutCalls = {{
    {"GET", "/v1/beta/known-issues"},
    {"POST", "/v1/catalog/lookup"},
    {"POST", "/v1/catalog/report-unknown"},
    {"POST", "/v1/catalog/report-observations"},
    {"POST", "/v1/client/metrics"},
    {"POST", "/v1/beta/issues/status"},
}};

// A limited read reserves at most this much up front, however large its limit.
constexpr std::size_t maximumInitialReservation = 64 * 1024;

std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return std::string(URLError::localizedDescription(URLError::Code::unknown));
    }
}

} // namespace

std::shared_ptr<NetworkProxySession> NetworkProxySessionCache::session(const Key& key,
                                                                       const SessionFactory& make) {
    std::shared_ptr<NetworkProxySession> replaced;
    std::lock_guard lock(mutex_);
    if (cachedSession_ && cachedKey_ == key) {
        return cachedSession_;
    }
    // Transfers still running on the old session hold it; it goes away once they finish.
    replaced = std::move(cachedSession_);
    cachedSession_ = make();
    cachedKey_ = key;
    return cachedSession_;
}

std::shared_ptr<NetworkProxySession> makeProxySession(const NetworkProxySettings& settings,
                                                      const std::optional<std::string>& password,
                                                      bool allowsRedirects,
                                                      const HTTPTransportOptions& options) {
    return std::make_shared<NetworkProxySession>(settings, password, allowsRedirects, options);
}

std::string requestLogDestination(const HTTPRequest& request) {
    const auto method = request.effectiveMethod();
    if (!request.url) {
        return fmt::format("method={}; destination=unavailable", method);
    }
    const auto host = request.url->host();
    const auto path = request.url->path();
    const std::string_view shownPath = path.empty() ? std::string_view("/") : path;
    return fmt::format("method={}; host={}; path={}", method,
                       host ? text::lowercased(*host) : std::string("unavailable"), shownPath);
}

bool usesShortAPITimeout(std::string_view path, std::string_view method) {
    return std::any_of(
        shortTimeoutCalls.begin(), shortTimeoutCalls.end(),
        [&](const MethodAndPath& call) { return call.method == method && call.path == path; });
}

VeltraneHTTPClient::VeltraneHTTPClient(Configuration configuration, LogSink& log,
                                       const Clock& clock)
    : configuration_(std::move(configuration))
    , log_(&log)
    , clock_(&clock) {
    auto& transport = configuration_.transportOptions;
    if (!transport.trustStore) {
        transport.trustStore =
            std::make_shared<TLSTrustStore>(transport.extraTrustedCertificateFile);
    }
    if (!configuration_.sessionCache) {
        configuration_.sessionCache = std::make_shared<NetworkProxySessionCache>();
    }
    if (!configuration_.settingsProvider) {
        configuration_.settingsProvider = [] { return NetworkProxySettings{}; };
    }
    if (!configuration_.passwordProvider) {
        configuration_.passwordProvider = [] { return std::optional<std::string>(); };
    }
}

VeltraneHTTPClient VeltraneHTTPClient::standard(const UserDefaultsReader& defaults,
                                                KeychainStore& keychain, const MainBundle& bundle,
                                                LogSink& log, bool allowsRedirects,
                                                HTTPTransportOptions transportOptions) {
    Configuration configuration;
    configuration.settingsProvider = [&defaults] { return NetworkProxySettings::load(defaults); };
    configuration.passwordProvider = [&keychain] {
        return NetworkProxySettings::storedPassword(keychain);
    };
    configuration.allowsRedirects = allowsRedirects;
    configuration.apiBaseURL = resolveAPIBaseURL(&bundle.infoDictionary());
    configuration.transportOptions = std::move(transportOptions);
    return VeltraneHTTPClient(std::move(configuration), log);
}

HTTPRequest VeltraneHTTPClient::prepareRequest(const HTTPRequest& request) const {
    HTTPRequest prepared = request;
    if (!request.url || !configuration_.apiBaseURL) {
        return prepared;
    }
    const auto host = request.url->host();
    const auto apiHost = configuration_.apiBaseURL->host();
    if (!host || !apiHost || text::lowercased(*host) != *apiHost) {
        return prepared;
    }
    if (!usesShortAPITimeout(request.url->path(), request.effectiveMethod())) {
        return prepared;
    }
    if (prepared.timeoutSeconds <= 0 || prepared.timeoutSeconds > shortAPITimeoutSeconds) {
        prepared.timeoutSeconds = shortAPITimeoutSeconds;
    }
    return prepared;
}

std::string VeltraneHTTPClient::durationText(MonotonicTime start) const {
    const std::chrono::duration<double> elapsed = clock_->monotonicNow() - start;
    return formatFixed(elapsed.count(), 3);
}

void VeltraneHTTPClient::logRequestCompleted(const HTTPResponse& response, std::size_t byteCount,
                                             const std::string& destination,
                                             MonotonicTime start) const {
    LogLevel level = LogLevel::info;
    std::string status = "unavailable";
    if (!response.isHTTP) {
        level = LogLevel::warning;
    } else {
        status = std::to_string(response.statusCode);
        if (response.statusCode >= 500) {
            level = LogLevel::error;
        } else if (response.statusCode >= 400) {
            level = LogLevel::warning;
        }
    }
    log_->write({std::string(networkLogCategory), level,
                 fmt::format("Request completed; {}; status={}; responseBytes={}; "
                             "durationSeconds={}.",
                             destination, status, byteCount, durationText(start))});
}

void VeltraneHTTPClient::logRequestFailed(std::exception_ptr error, const std::string& destination,
                                          MonotonicTime start) const {
    log_->write({std::string(networkLogCategory), LogLevel::error,
                 fmt::format("Request failed; {}; durationSeconds={}; error={}.", destination,
                             durationText(start), errorDescription(error))});
}

HTTPResult VeltraneHTTPClient::run(const HTTPRequest& prepared, const Data* uploadBody,
                                   std::string startLine, std::stop_token stopToken) const {
    const auto settings = configuration_.settingsProvider().normalized();
    auto password = configuration_.passwordProvider();
    const auto destination = requestLogDestination(prepared);
    const auto start = clock_->monotonicNow();
    log_->write({std::string(networkLogCategory), LogLevel::info, std::move(startLine)});
    try {
        const NetworkProxySessionCache::Key key{settings, password};
        const auto session = configuration_.sessionCache->session(key, [&] {
            return makeProxySession(settings, password, configuration_.allowsRedirects,
                                    configuration_.transportOptions);
        });
        HTTPResult result;
        NetworkProxySession::Hooks hooks;
        hooks.onResponse = [&](const HTTPResponse&) { result.body.clear(); };
        hooks.onBody = [&](std::string_view bytes) {
            result.body.insert(result.body.end(), bytes.begin(), bytes.end());
        };
        result.response = session->perform(prepared, uploadBody, hooks, std::move(stopToken));
        logRequestCompleted(result.response, result.body.size(), destination, start);
        return result;
    } catch (...) {
        logRequestFailed(std::current_exception(), destination, start);
        throw;
    }
}

HTTPResult VeltraneHTTPClient::data(const HTTPRequest& request, std::stop_token stopToken) const {
    const auto prepared = prepareRequest(request);
    auto startLine = fmt::format("Request started; {}.", requestLogDestination(prepared));
    return run(prepared, nullptr, std::move(startLine), std::move(stopToken));
}

HTTPResult VeltraneHTTPClient::upload(const HTTPRequest& request, const Data& body,
                                      std::stop_token stopToken) const {
    const auto prepared = prepareRequest(request);
    auto startLine = fmt::format("Upload started; {}; requestBytes={}.",
                                 requestLogDestination(prepared), body.size());
    return run(prepared, &body, std::move(startLine), std::move(stopToken));
}

HTTPResult VeltraneHTTPClient::limitedData(const HTTPRequest& request, long long maximumBytes,
                                           const SessionProvider& sessionProvider,
                                           std::stop_token stopToken) const {
    if (maximumBytes < 1) {
        throw URLError(URLError::Code::dataLengthExceedsMaximum, "the limit is below one byte");
    }
    const auto prepared = prepareRequest(request);
    const auto destination = requestLogDestination(prepared);
    const auto start = clock_->monotonicNow();
    log_->write({std::string(networkLogCategory), LogLevel::info,
                 fmt::format("Request started; {}.", destination)});

    std::shared_ptr<NetworkProxySession> session;
    try {
        const auto settings = configuration_.settingsProvider().normalized();
        const auto password = configuration_.passwordProvider();
        session = sessionProvider
                      ? sessionProvider()
                      : makeProxySession(settings, password, configuration_.allowsRedirects,
                                         configuration_.transportOptions);
        if (!session) {
            throw URLError(URLError::Code::unknown, "no session was provided");
        }
        const auto limit = static_cast<unsigned long long>(maximumBytes);
        const bool isHead = prepared.effectiveMethod() == "HEAD";
        HTTPResult result;
        NetworkProxySession::Hooks hooks;
        hooks.onResponse = [&](const HTTPResponse& response) {
            // The final URL, after any redirect, must still be https with a host.
            if (!response.url || !isSecureWebURL(*response.url)) {
                throw URLError(URLError::Code::badURL, "the final URL is not https");
            }
            if (!isHead && response.expectedContentLength >= 0 &&
                static_cast<unsigned long long>(response.expectedContentLength) > limit) {
                throw URLError(URLError::Code::dataLengthExceedsMaximum,
                               "the declared length exceeds the limit");
            }
            result.body.clear();
            result.body.reserve(static_cast<std::size_t>(
                std::min<unsigned long long>(limit, maximumInitialReservation)));
        };
        hooks.onBody = [&](std::string_view bytes) {
            if (result.body.size() + bytes.size() > limit) {
                throw URLError(URLError::Code::dataLengthExceedsMaximum,
                               "the body exceeds the limit");
            }
            result.body.insert(result.body.end(), bytes.begin(), bytes.end());
        };
        result.response = session->perform(prepared, nullptr, hooks, std::move(stopToken));
        logRequestCompleted(result.response, result.body.size(), destination, start);
        session->invalidateAndCancel();
        return result;
    } catch (...) {
        if (session) {
            session->invalidateAndCancel();
        }
        logRequestFailed(std::current_exception(), destination, start);
        throw;
    }
}

} // namespace veltrane
