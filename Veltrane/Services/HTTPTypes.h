#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// A failure of URL loading, with the platform's error codes. Callers classify failures by the
// code; the description is a fixed English sentence per code.
class URLError : public Error {
public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        userAuthenticationRequired = -1013,
        zeroByteResource = -1014,
        cannotDecodeRawData = -1015,
        cannotDecodeContentData = -1016,
        cannotParseResponse = -1017,
        fileDoesNotExist = -1100,
        dataLengthExceedsMaximum = -1103,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        serverCertificateNotYetValid = -1204,
        clientCertificateRejected = -1205,
        cannotWriteToFile = -3003,
    };

    explicit URLError(Code code, std::string detail = {});

    [[nodiscard]] Code code() const { return code_; }
    // What the transport said beyond the code (a libcurl message), for logs only.
    [[nodiscard]] const std::string& detail() const { return detail_; }
    [[nodiscard]] std::string debugDescription() const override;

    // The fixed English sentence for a code (the error's `what()`).
    [[nodiscard]] static std::string_view localizedDescription(Code code);

private:
    Code code_;
    std::string detail_;
};

// How a request treats cached data. The client keeps no cache, so every policy loads from the
// origin; the policy is carried because requests state it and range requests name the strictest.
enum class URLRequestCachePolicy {
    useProtocolCachePolicy,
    reloadIgnoringLocalCacheData,
    reloadIgnoringLocalAndRemoteCacheData,
    returnCacheDataElseLoad,
    returnCacheDataDontLoad,
};

// One HTTP header field as sent or received. Names compare without regard to ASCII case.
struct HTTPHeaderField {
    std::string name;
    std::string value;

    bool operator==(const HTTPHeaderField&) const = default;
};

// A request as callers build it. The default time-out is the platform's 60 seconds; it is an idle
// time-out (no bytes for that long), not a total deadline.
struct HTTPRequest {
    std::optional<URL> url;
    // Empty means GET.
    std::string method;
    std::vector<HTTPHeaderField> headers;
    std::optional<Data> body;
    double timeoutSeconds = 60.0;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;

    HTTPRequest() = default;
    explicit HTTPRequest(URL requestURL)
        : url(std::move(requestURL)) {}

    // The method upper-cased, "GET" when none is set.
    [[nodiscard]] std::string effectiveMethod() const;
    // Sets a header, replacing every field of that name (ASCII case ignored); the field keeps the
    // place of the first one it replaces, or goes last.
    void setValue(std::string_view value, std::string_view name);
    // Adds a field after the others, keeping fields of the same name.
    void addValue(std::string_view value, std::string_view name);
    // The value of the first field of that name, ASCII case ignored.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;

    bool operator==(const HTTPRequest&) const = default;
};

// A response as the transport delivered it. `isHTTP` is false for answers of other schemes (for
// example a file loader's); then the status code is 0 and there are no header fields.
struct HTTPResponse {
    bool isHTTP = true;
    int statusCode = 0;
    // The URL of the final response, after redirects.
    std::optional<URL> url;
    std::vector<HTTPHeaderField> headers;
    // From Content-Length; -1 when unknown.
    long long expectedContentLength = -1;

    // The value of the first header field of that name, ASCII case ignored.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;

    bool operator==(const HTTPResponse&) const = default;
};

// Whether two header names are the same field (ASCII case ignored, as HTTP requires).
[[nodiscard]] bool httpHeaderNamesEqual(std::string_view a, std::string_view b);

} // namespace veltrane
