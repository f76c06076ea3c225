#include "Veltrane/Services/NetworkProxySession.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

// The platform's default when a request names no usable time-out.
constexpr double defaultTimeoutSeconds = 60.0;
// Transfer engines (with their open connections) a session keeps between requests.
constexpr std::size_t maximumIdleEngines = 8;
// How often a waiting transfer looks at its idle time-out when nothing else wakes it.
constexpr auto idleCheckInterval = std::chrono::milliseconds(100);

// libcurl's process-wide set-up must happen once before any handle is made.
void ensureCurlInitialised() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

bool isTokenCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// A header value must not carry line breaks or NUL: they would let it add fields of its own.
bool isSafeHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trimmedSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string hostForURL(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;
    bool operator==(const Origin&) const = default;
};

Origin originOf(const URL& url) {
    Origin origin;
    origin.scheme = asciiLowercased(url.scheme().value_or(""));
    origin.host = asciiLowercased(url.host().value_or(""));
    origin.port = url.port().value_or(origin.scheme == "https" ? 443 : 80);
    return origin;
}

URLError::Code certificateErrorCode(long verifyResult) {
    switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return URLError::Code::serverCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return URLError::Code::serverCertificateNotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return URLError::Code::serverCertificateHasUnknownRoot;
    default:
        return URLError::Code::serverCertificateUntrusted;
    }
}

URLError::Code urlErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError::Code::unsupportedURL;
    case CURLE_URL_MALFORMAT:
        return URLError::Code::badURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return URLError::Code::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLError::Code::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::Code::timedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return URLError::Code::networkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
        return URLError::Code::httpTooManyRedirects;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return URLError::Code::secureConnectionFailed;
    case CURLE_SSL_CERTPROBLEM:
        return URLError::Code::clientCertificateRejected;
    case CURLE_PEER_FAILED_VERIFICATION:
        return URLError::Code::serverCertificateUntrusted;
    case CURLE_BAD_CONTENT_ENCODING:
        return URLError::Code::cannotDecodeContentData;
    case CURLE_WEIRD_SERVER_REPLY:
        return URLError::Code::badServerResponse;
    case CURLE_FILESIZE_EXCEEDED:
        return URLError::Code::dataLengthExceedsMaximum;
    case CURLE_ABORTED_BY_CALLBACK:
        return URLError::Code::cancelled;
    default:
        return URLError::Code::unknown;
    }
}

// Sockets are close-on-exec from their creation on: a tool started meanwhile, and whatever it
// leaves running, must not inherit the application's connections.
curl_socket_t openCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Puts the client's trust store in place of the empty one libcurl made.
CURLcode installTrustStore(CURL*, void* context, void* trustPointer) {
    const auto* trust = static_cast<const TLSTrustStore*>(trustPointer);
    X509_STORE* store = trust->store();
    if (store == nullptr) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), store);
    return CURLE_OK;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

std::string curlNoProxyList(const std::vector<std::string>& entries) {
    std::vector<std::string> translated;
    for (const auto& entry : entries) {
        if (entry.empty() || std::any_of(entry.begin(), entry.end(), [](char c) {
                return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
            })) {
            continue;
        }
        if (entry == "*") {
            translated.push_back(entry);
        } else if (entry.starts_with("*.") && entry.find('*', 1) == std::string::npos) {
            translated.push_back(entry.substr(1));
        } else if (entry.find('*') == std::string::npos) {
            translated.push_back(entry);
        }
    }
    std::string list;
    for (const auto& entry : translated) {
        if (!list.empty()) {
            list += ",";
        }
        list += entry;
    }
    return list;
}

// MARK: - Trust

TLSTrustStore::TLSTrustStore(std::optional<std::filesystem::path> extraTrustedCertificateFile)
    : extra_(std::move(extraTrustedCertificateFile)) {}

TLSTrustStore::~TLSTrustStore() = default;

void TLSTrustStore::StoreDeleter::operator()(x509_store_st* store) const noexcept {
    X509_STORE_free(store);
}

x509_store_st* TLSTrustStore::store() const {
    std::call_once(once_, [this] {
        ensureCurlInitialised();
        std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
        if (!store) {
            return;
        }
        // The roots libcurl itself would use.
        if (const std::unique_ptr<CURL, EasyDeleter> probe(curl_easy_init()); probe) {
            char* file = nullptr;
            char* folder = nullptr;
            if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &file) == CURLE_OK && file) {
                X509_STORE_load_file(store.get(), file);
            }
            if (curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder) == CURLE_OK && folder) {
                X509_STORE_load_path(store.get(), folder);
            }
        }
        if (extra_ && X509_STORE_load_file(store.get(), extra_->c_str()) != 1) {
            return;
        }
        store_ = std::move(store);
    });
    return store_.get();
}

// MARK: - Share

// The handle set of one session. libcurl asks for a lock around each kind of shared data.
struct NetworkProxySession::Share {
    std::unique_ptr<CURLSH, ShareDeleter> handle;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Share() {
        ensureCurlInitialised();
        handle.reset(curl_share_init());
        if (!handle) {
            return;
        }
        curl_share_setopt(handle.get(), CURLSHOPT_LOCKFUNC, &Share::lock);
        curl_share_setopt(handle.get(), CURLSHOPT_UNLOCKFUNC, &Share::unlock);
        curl_share_setopt(handle.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)
            ->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST]
            .lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)
            ->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST]
            .unlock();
    }
};

// MARK: - Engine

struct NetworkProxySession::Engine {
    std::unique_ptr<CURLM, MultiDeleter> multi;
};

void NetworkProxySession::EngineDeleter::operator()(Engine* engine) const noexcept {
    delete engine;
}

// MARK: - Transfer (one request without redirects)

class NetworkProxySession::Transfer {
public:
    Transfer(NetworkProxySession& session, const HTTPRequest& request, const URL& url,
             const Data* body, const Hooks& hooks, std::stop_token stopToken)
        : session_(session)
        , request_(request)
        , url_(url)
        , body_(body)
        , hooks_(hooks)
        , stopToken_(std::move(stopToken)) {}

    // Runs to the end. Sets `redirectTarget` when this response is a redirect to follow.
    HTTPResponse run();

    std::optional<URL> redirectTarget;

private:
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* self);
    static int progressCallback(void* self, curl_off_t, curl_off_t downloaded, curl_off_t,
                                curl_off_t uploaded);

    void configure(CURL* easy, curl_slist*& headers);
    void headerLine(std::string_view line);
    void headersComplete();
    void noteActivity() { lastActivity_ = Clock::now(); }
    // Keeps the first failure of a callback; the transfer then stops.
    void fail(std::exception_ptr error) {
        if (!pending_) {
            pending_ = std::move(error);
        }
    }

    NetworkProxySession& session_;
    const HTTPRequest& request_;
    const URL& url_;
    const Data* body_;
    const Hooks& hooks_;
    std::stop_token stopToken_;

    HTTPResponse response_;
    bool responseStarted_ = false;
    bool delivered_ = false;
    bool discardingBody_ = false;
    std::exception_ptr pending_;
    Clock::time_point lastActivity_ = Clock::now();
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
};

void NetworkProxySession::Transfer::configure(CURL* easy, curl_slist*& headers) {
    curl_easy_setopt(easy, CURLOPT_URL, url_.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // followed here, hop by hop
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExecSocket);
    if (session_.share_->handle) {
        curl_easy_setopt(easy, CURLOPT_SHARE, session_.share_->handle.get());
    }
    // libcurl loads no roots itself; the shared store, loaded once, is installed instead.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &installTrustStore);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, session_.options_.trustStore.get());

    // The request's time-out is an idle time-out: connecting, and every later stretch without a
    // byte moving, may last that long. The loop in run() watches the stretches to the
    // millisecond; the low-speed limit is libcurl's own backstop.
    double timeout = request_.timeoutSeconds;
    if (!(timeout > 0) || !std::isfinite(timeout)) {
        timeout = defaultTimeoutSeconds;
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, std::ceil(timeout * 1000))));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max(1.0, std::ceil(timeout))) + 1);
    if (const auto deadline = session_.options_.totalDeadline) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline->count()));
    }

    // Proxies: chosen per URL, so a redirect to the other scheme takes that scheme's proxy.
    if (const auto proxy = session_.proxyFor(url_)) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
        if (const auto noProxy = session_.noProxyList()) {
            curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy->c_str());
        }
        if (!proxy->empty()) {
            // Proxy credentials go only to the proxy (never CURLOPT_USERPWD), and only in answer
            // to its challenge.
            const auto proxyURL = URL::fromString(*proxy);
            const URLProtectionSpace space{proxyURL ? proxyURL->host().value_or("") : "",
                                           proxyURL ? proxyURL->port().value_or(0) : 0, true};
            if (const auto credential =
                    session_.settings_.proxyCredential(session_.password_, space)) {
                curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, credential->user.c_str());
                curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, credential->password.c_str());
                curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
            }
        }
    }

    const auto method = request_.effectiveMethod();
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (body_ != nullptr) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         body_->empty() ? "" : reinterpret_cast<const char*>(body_->data()));
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    bool hasExpect = false;
    for (const auto& field : request_.headers) {
        hasExpect = hasExpect || httpHeaderNamesEqual(field.name, "Expect");
        // "Name;" is libcurl's way to send a field with an empty value.
        const auto line = field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
        headers = curl_slist_append(headers, line.c_str());
    }
    if (!hasExpect) {
        headers = curl_slist_append(headers, "Expect:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
}

std::size_t NetworkProxySession::Transfer::headerCallback(char* data, std::size_t size,
                                                          std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    transfer.noteActivity();
    try {
        transfer.headerLine(std::string_view(data, length));
    } catch (...) {
        transfer.fail(std::current_exception());
        return 0;
    }
    return length;
}

void NetworkProxySession::Transfer::headerLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new response (an interim 1xx, or the answer after a proxy's challenge) starts over.
        response_ = HTTPResponse{};
        response_.url = url_;
        responseStarted_ = true;
        delivered_ = false;
        discardingBody_ = false;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const auto codeText = line.substr(space + 1, 3);
            int code = 0;
            std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
            response_.statusCode = code;
        }
        return;
    }
    if (!responseStarted_) {
        return;
    }
    const auto content = trimmedSpaces(line);
    if (content.empty()) {
        if (response_.statusCode >= 100 && response_.statusCode < 200) {
            responseStarted_ = false; // the real response follows
            return;
        }
        headersComplete();
        return;
    }
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    response_.headers.push_back({std::string(trimmedSpaces(content.substr(0, colon))),
                                 std::string(trimmedSpaces(content.substr(colon + 1)))});
}

void NetworkProxySession::Transfer::headersComplete() {
    response_.expectedContentLength = -1;
    if (const auto length = response_.value("Content-Length");
        length && !response_.value("Transfer-Encoding")) {
        long long value = -1;
        const auto text = trimmedSpaces(*length);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && value >= 0) {
            response_.expectedContentLength = value;
        }
    }
    if (session_.allowsRedirects_ && isRedirectStatus(response_.statusCode)) {
        if (const auto location = response_.value("Location")) {
            if (auto target = URL::fromString(trimmedSpaces(*location), url_)) {
                const auto scheme = asciiLowercased(target->scheme().value_or(""));
                if (scheme != "http" && scheme != "https") {
                    throw URLError(URLError::Code::unsupportedURL,
                                   "redirect to a scheme other than http or https");
                }
                redirectTarget = std::move(target);
                discardingBody_ = true;
                return;
            }
        }
    }
    redirectTarget.reset();
    delivered_ = true;
    if (hooks_.onResponse) {
        hooks_.onResponse(response_);
    }
}

std::size_t NetworkProxySession::Transfer::writeCallback(char* data, std::size_t size,
                                                         std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    transfer.noteActivity();
    if (transfer.discardingBody_ || !transfer.delivered_ || !transfer.hooks_.onBody) {
        return length;
    }
    try {
        transfer.hooks_.onBody(std::string_view(data, length));
    } catch (...) {
        transfer.fail(std::current_exception());
        return 0;
    }
    return length;
}

int NetworkProxySession::Transfer::progressCallback(void* self, curl_off_t, curl_off_t downloaded,
                                                    curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(self);
    if (downloaded != transfer.downloaded_ || uploaded != transfer.uploaded_) {
        transfer.downloaded_ = downloaded;
        transfer.uploaded_ = uploaded;
        transfer.noteActivity();
    }
    return transfer.stopToken_.stop_requested() || transfer.session_.isInvalidated() ? 1 : 0;
}

HTTPResponse NetworkProxySession::Transfer::run() {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    EnginePointer engine = session_.takeEngine();
    if (!easy || !engine) {
        session_.returnEngine(std::move(engine));
        throw URLError(URLError::Code::unknown, "cannot create a transfer handle");
    }
    CURLM* const multiHandle = engine->multi.get();
    curl_slist* rawHeaders = nullptr;
    configure(easy.get(), rawHeaders);
    const std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders);

    double timeout = request_.timeoutSeconds;
    if (!(timeout > 0) || !std::isfinite(timeout)) {
        timeout = defaultTimeoutSeconds;
    }
    const auto idleLimit =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));

    curl_multi_add_handle(multiHandle, easy.get());
    session_.attach(*engine);
    // A stop request wakes the wait at once instead of at the next check. Withdrawn before the
    // engine goes back, which may end it.
    std::optional<std::stop_callback<std::function<void()>>> wake;
    wake.emplace(stopToken_, [multiHandle] { curl_multi_wakeup(multiHandle); });

    std::optional<CURLcode> result;
    bool idleTimedOut = false;
    lastActivity_ = Clock::now();
    while (!result) {
        int running = 0;
        curl_multi_perform(multiHandle, &running);
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multiHandle, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
            }
        }
        if (result || pending_) {
            break;
        }
        if (stopToken_.stop_requested() || session_.isInvalidated()) {
            break;
        }
        if (Clock::now() - lastActivity_ > idleLimit) {
            idleTimedOut = true;
            break;
        }
        const auto wait = std::min<Clock::duration>(
            idleCheckInterval,
            std::max<Clock::duration>(Clock::duration::zero(),
                                      idleLimit - (Clock::now() - lastActivity_)));
        curl_multi_poll(
            multiHandle, nullptr, 0,
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()), nullptr);
    }
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(easy.get(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    curl_multi_remove_handle(multiHandle, easy.get());
    wake.reset();
    session_.detach(*engine);
    session_.returnEngine(std::move(engine));

    if (pending_) {
        std::rethrow_exception(pending_);
    }
    if (stopToken_.stop_requested()) {
        throw CancellationError();
    }
    if (session_.isInvalidated()) {
        throw URLError(URLError::Code::cancelled, "the session was invalidated");
    }
    if (idleTimedOut) {
        throw URLError(URLError::Code::timedOut, "no bytes moved within the time-out");
    }
    if (*result != CURLE_OK) {
        const auto code = *result == CURLE_PEER_FAILED_VERIFICATION
                              ? certificateErrorCode(verifyResult)
                              : urlErrorCode(*result);
        throw URLError(code, curl_easy_strerror(*result));
    }
    if (!responseStarted_) {
        throw URLError(URLError::Code::badServerResponse, "no response");
    }
    if (!delivered_ && !redirectTarget) {
        // A response that ended without its blank line after the header fields.
        headersComplete();
    }
    return response_;
}

// MARK: - Session

NetworkProxySession::NetworkProxySession(NetworkProxySettings settings,
                                         std::optional<std::string> password, bool allowsRedirects,
                                         HTTPTransportOptions options)
    : settings_(settings.normalized())
    , password_(std::move(password))
    , allowsRedirects_(allowsRedirects)
    , options_(std::move(options))
    , dictionary_(settings_.connectionProxyDictionary())
    , share_(std::make_unique<Share>()) {
    if (!options_.trustStore) {
        options_.trustStore = std::make_shared<TLSTrustStore>(options_.extraTrustedCertificateFile);
    }
}

NetworkProxySession::~NetworkProxySession() = default;

NetworkProxySession::EnginePointer NetworkProxySession::takeEngine() {
    {
        std::lock_guard lock(mutex_);
        if (!idleEngines_.empty()) {
            EnginePointer engine = std::move(idleEngines_.back());
            idleEngines_.pop_back();
            return engine;
        }
    }
    EnginePointer engine(new Engine{std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init())});
    return engine->multi ? std::move(engine) : nullptr;
}

void NetworkProxySession::returnEngine(EnginePointer engine) {
    if (!engine) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!invalidated_ && idleEngines_.size() < maximumIdleEngines) {
            idleEngines_.push_back(std::move(engine));
            return;
        }
    }
    // Ended outside the lock: closing its connections may take a moment.
    engine.reset();
}

void NetworkProxySession::attach(Engine& engine) {
    std::lock_guard lock(mutex_);
    running_.insert(&engine);
}

void NetworkProxySession::detach(Engine& engine) {
    std::lock_guard lock(mutex_);
    running_.erase(&engine);
}

void NetworkProxySession::invalidateAndCancel() {
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    for (Engine* engine : running_) {
        curl_multi_wakeup(engine->multi.get());
    }
}

bool NetworkProxySession::isInvalidated() const {
    std::lock_guard lock(mutex_);
    return invalidated_;
}

std::optional<std::string> NetworkProxySession::proxyFor(const URL& url) const {
    if (!dictionary_) {
        return std::nullopt; // the system's settings: libcurl's environment proxies
    }
    const auto scheme = asciiLowercased(url.scheme().value_or(""));
    const auto proxyText = [](const std::optional<int>& enable,
                              const std::optional<std::string>& host,
                              const std::optional<std::int64_t>& port) -> std::string {
        if (enable.value_or(0) != 1 || !host || host->empty() || !port) {
            return "";
        }
        return fmt::format("http://{}:{}", hostForURL(*host), *port);
    };
    if (scheme == "https") {
        return proxyText(dictionary_->httpsEnable, dictionary_->httpsProxy, dictionary_->httpsPort);
    }
    return proxyText(dictionary_->httpEnable, dictionary_->httpProxy, dictionary_->httpPort);
}

std::optional<std::string> NetworkProxySession::noProxyList() const {
    if (!dictionary_ || !dictionary_->exceptionsList) {
        return std::nullopt;
    }
    return curlNoProxyList(*dictionary_->exceptionsList);
}

HTTPResponse NetworkProxySession::perform(const HTTPRequest& request, const Data* uploadBody,
                                          const Hooks& hooks, std::stop_token stopToken) {
    throwIfStopRequested(stopToken);
    if (isInvalidated()) {
        throw URLError(URLError::Code::cancelled, "the session was invalidated");
    }
    HTTPRequest current = request;
    std::optional<Data> body;
    if (uploadBody != nullptr) {
        body = *uploadBody;
    } else {
        body = request.body;
    }
    if (!isToken(current.effectiveMethod())) {
        throw URLError(URLError::Code::badURL, "the method is not a valid token");
    }
    for (const auto& field : current.headers) {
        if (!isToken(field.name) || !isSafeHeaderValue(field.value)) {
            throw URLError(URLError::Code::badURL, "a header field is not valid");
        }
    }
    for (int redirects = 0;; ++redirects) {
        if (!current.url) {
            throw URLError(URLError::Code::badURL, "the request has no URL");
        }
        const auto& url = *current.url;
        const auto scheme = asciiLowercased(url.scheme().value_or(""));
        if (scheme != "http" && scheme != "https") {
            throw URLError(URLError::Code::unsupportedURL, "only http and https are loaded");
        }
        if (!url.host() || url.host()->empty()) {
            throw URLError(URLError::Code::badURL, "the URL has no host");
        }
        Transfer transfer(*this, current, url, body ? &*body : nullptr, hooks, stopToken);
        auto response = transfer.run();
        if (!transfer.redirectTarget) {
            return response;
        }
        if (redirects + 1 > maximumRedirectCount) {
            throw URLError(URLError::Code::httpTooManyRedirects);
        }
        // The next hop: 303 turns everything but HEAD into GET; 301 and 302 turn POST into GET
        // (as browsers do); 307 and 308 keep method and body.
        const auto method = current.effectiveMethod();
        const int status = response.statusCode;
        if ((status == 303 && method != "HEAD") ||
            ((status == 301 || status == 302) && method == "POST")) {
            current.method = "GET";
            body.reset();
            std::erase_if(current.headers, [](const HTTPHeaderField& field) {
                return httpHeaderNamesEqual(field.name, "Content-Type") ||
                       httpHeaderNamesEqual(field.name, "Content-Length");
            });
        }
        // Credentials meant for one origin never travel to another.
        if (originOf(*transfer.redirectTarget) != originOf(url)) {
            std::erase_if(current.headers, [](const HTTPHeaderField& field) {
                return httpHeaderNamesEqual(field.name, "Authorization") ||
                       httpHeaderNamesEqual(field.name, "Cookie") ||
                       httpHeaderNamesEqual(field.name, "Proxy-Authorization");
            });
        }
        current.url = *transfer.redirectTarget;
    }
}

} // namespace veltrane
