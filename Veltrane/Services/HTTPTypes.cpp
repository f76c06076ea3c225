#include "Veltrane/Services/HTTPTypes.h"

#include <algorithm>

#include <fmt/format.h>

namespace veltrane {

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

template <class Fields>
std::optional<std::string> firstValue(const Fields& fields, std::string_view name) {
    for (const auto& field : fields) {
        if (httpHeaderNamesEqual(field.name, name)) {
            return field.value;
        }
    }
    return std::nullopt;
}

} // namespace

URLError::URLError(Code code, std::string detail)
    : Error(std::string(localizedDescription(code)))
    , code_(code)
    , detail_(std::move(detail)) {}

std::string URLError::debugDescription() const {
    if (detail_.empty()) {
        return fmt::format("URLError({})", static_cast<int>(code_));
    }
    return fmt::format("URLError({}: {})", static_cast<int>(code_), detail_);
}

std::string_view URLError::localizedDescription(Code code) {
    switch (code) {
    case Code::unknown:
        return "An unknown error occurred.";
    case Code::cancelled:
        return "The request was cancelled.";
    case Code::badURL:
        return "The URL is not valid.";
    case Code::timedOut:
        return "The request timed out.";
    case Code::unsupportedURL:
        return "The URL is not supported.";
    case Code::cannotFindHost:
        return "A server with the specified hostname could not be found.";
    case Code::cannotConnectToHost:
        return "Could not connect to the server.";
    case Code::networkConnectionLost:
        return "The network connection was lost.";
    case Code::dnsLookupFailed:
        return "The server's address could not be looked up.";
    case Code::httpTooManyRedirects:
        return "There were too many redirects.";
    case Code::notConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case Code::badServerResponse:
        return "The server returned a bad response.";
    case Code::userAuthenticationRequired:
        return "Authentication is required to access this resource.";
    case Code::zeroByteResource:
        return "The resource is empty.";
    case Code::cannotDecodeRawData:
        return "The response could not be decoded.";
    case Code::cannotDecodeContentData:
        return "The response content could not be decoded.";
    case Code::cannotParseResponse:
        return "The response could not be parsed.";
    case Code::fileDoesNotExist:
        return "The requested file does not exist.";
    case Code::dataLengthExceedsMaximum:
        return "The resource exceeds the maximum allowed size.";
    case Code::secureConnectionFailed:
        return "A secure connection to the server could not be made.";
    case Code::serverCertificateHasBadDate:
        return "The server's certificate has expired.";
    case Code::serverCertificateUntrusted:
        return "The server's certificate is not trusted.";
    case Code::serverCertificateHasUnknownRoot:
        return "The server's certificate was issued by an unknown authority.";
    case Code::serverCertificateNotYetValid:
        return "The server's certificate is not yet valid.";
    case Code::clientCertificateRejected:
        return "The server rejected the client certificate.";
    case Code::cannotWriteToFile:
        return "The downloaded file could not be written.";
    }
    return "An unknown error occurred.";
}

bool httpHeaderNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

std::string HTTPRequest::effectiveMethod() const {
    if (method.empty()) {
        return "GET";
    }
    std::string upper = method;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return upper;
}

void HTTPRequest::setValue(std::string_view value, std::string_view name) {
    auto first = std::find_if(headers.begin(), headers.end(), [&](const HTTPHeaderField& field) {
        return httpHeaderNamesEqual(field.name, name);
    });
    if (first == headers.end()) {
        headers.push_back({std::string(name), std::string(value)});
        return;
    }
    first->value = std::string(value);
    const auto index = first - headers.begin();
    headers.erase(std::remove_if(headers.begin() + index + 1, headers.end(),
                                 [&](const HTTPHeaderField& field) {
                                     return httpHeaderNamesEqual(field.name, name);
                                 }),
                  headers.end());
}

void HTTPRequest::addValue(std::string_view value, std::string_view name) {
    headers.push_back({std::string(name), std::string(value)});
}

std::optional<std::string> HTTPRequest::value(std::string_view name) const {
    return firstValue(headers, name);
}

std::optional<std::string> HTTPResponse::value(std::string_view name) const {
    return firstValue(headers, name);
}

} // namespace veltrane
