#include "Veltrane/Support/URL.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <arpa/inet.h>

namespace veltrane {
namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";
constexpr int maximumPort = 65535;

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isPathCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@';
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// True when every character is allowed by `allowed` or is part of a "%XX" escape.
template <class Allowed>
bool isValidComponent(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
            isHexDigit(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

template <class Keep>
std::string percentEncoded(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (keep(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0x0F];
        }
    }
    return out;
}

std::string encodedPath(std::string_view text) {
    return percentEncoded(text, [](char c) { return isPathCharacter(c) || c == '/'; });
}

std::string encodedQueryPart(std::string_view text) {
    return percentEncoded(text, [](char c) {
        return isUnreserved(c) ||
               std::string_view("!$'()*,;:@/?").find(c) != std::string_view::npos;
    });
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) {
        return false;
    }
    for (const char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool isValidIPLiteral(std::string_view literal) {
    if (!literal.empty() && (literal.front() == 'v' || literal.front() == 'V')) {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        const auto dot = literal.find('.');
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == literal.size()) {
            return false;
        }
        for (std::size_t i = 1; i < dot; ++i) {
            if (!isHexDigit(literal[i])) {
                return false;
            }
        }
        for (const char c : literal.substr(dot + 1)) {
            if (!isUnreserved(c) && !isSubDelimiter(c) && c != ':') {
                return false;
            }
        }
        return true;
    }
    std::array<unsigned char, 16> address{};
    const std::string copy(literal);
    return ::inet_pton(AF_INET6, copy.c_str(), address.data()) == 1;
}

struct AuthorityFields {
    std::optional<std::string_view> userInfo;
    std::string_view host; // brackets removed for IP literals, still percent-encoded otherwise
    bool isIPLiteral = false;
    std::string_view port; // empty when absent
};

// Splits "user:password@host:port"; absent when any part is malformed.
std::optional<AuthorityFields> splitAuthority(std::string_view authority) {
    AuthorityFields fields;
    std::string_view hostAndPort = authority;
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        fields.userInfo = authority.substr(0, at);
        hostAndPort = authority.substr(at + 1);
        if (!isValidComponent(*fields.userInfo, [](char c) {
                return isUnreserved(c) || isSubDelimiter(c) || c == ':';
            })) {
            return std::nullopt;
        }
    }
    std::string_view portPart;
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const auto close = hostAndPort.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        fields.host = hostAndPort.substr(1, close - 1);
        fields.isIPLiteral = true;
        if (!isValidIPLiteral(fields.host)) {
            return std::nullopt;
        }
        const std::string_view rest = hostAndPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            portPart = rest.substr(1);
        }
    } else {
        const auto colon = hostAndPort.find(':');
        fields.host = hostAndPort.substr(0, colon);
        if (colon != std::string_view::npos) {
            portPart = hostAndPort.substr(colon + 1);
        }
        if (!isValidComponent(fields.host,
                              [](char c) { return isUnreserved(c) || isSubDelimiter(c); })) {
            return std::nullopt;
        }
    }
    long value = 0;
    for (const char c : portPart) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > maximumPort) {
            return std::nullopt;
        }
    }
    fields.port = portPart;
    return fields;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    const auto removeLastOutputSegment = [&output] {
        const auto slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            removeLastOutputSegment();
        } else if (input == "/..") {
            input = "/";
            removeLastOutputSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const auto next = input.find('/', input.front() == '/' ? 1 : 0);
            const auto segmentLength = next == std::string_view::npos ? input.size() : next;
            output += input.substr(0, segmentLength);
            input.remove_prefix(segmentLength);
        }
    }
    return output;
}

// The path without trailing slashes, unless it is nothing but slashes.
std::string_view trimmedTrailingSlashes(std::string_view path) {
    const auto last = path.find_last_not_of('/');
    if (last == std::string_view::npos) {
        return path;
    }
    return path.substr(0, last + 1);
}

} // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            return std::nullopt;
        }
    }
    URL url;
    std::size_t position = 0;

    // A ":" before any "/", "?" or "#" ends a scheme; in a relative reference the first segment
    // may not hold a ":", so a bad scheme there makes the whole text invalid.
    const auto firstDelimiter = text.find_first_of(":/?#");
    if (firstDelimiter != std::string_view::npos && text[firstDelimiter] == ':') {
        const auto scheme = text.substr(0, firstDelimiter);
        if (!isValidScheme(scheme)) {
            return std::nullopt;
        }
        url.scheme_ = std::string(scheme);
        position = firstDelimiter + 1;
    }

    if (text.substr(position).starts_with("//")) {
        const auto end = std::min(text.find_first_of("/?#", position + 2), text.size());
        const auto authority = text.substr(position + 2, end - position - 2);
        if (!splitAuthority(authority)) {
            return std::nullopt;
        }
        url.authority_ = std::string(authority);
        position = end;
    }

    const auto pathEnd = std::min(text.find_first_of("?#", position), text.size());
    const auto path = text.substr(position, pathEnd - position);
    if (!isValidComponent(path, [](char c) { return isPathCharacter(c) || c == '/'; })) {
        return std::nullopt;
    }
    url.path_ = std::string(path);
    position = pathEnd;

    const auto isQueryCharacter = [](char c) { return isPathCharacter(c) || c == '/' || c == '?'; };
    if (position < text.size() && text[position] == '?') {
        const auto end = std::min(text.find('#', position), text.size());
        const auto query = text.substr(position + 1, end - position - 1);
        if (!isValidComponent(query, isQueryCharacter)) {
            return std::nullopt;
        }
        url.query_ = std::string(query);
        position = end;
    }
    if (position < text.size()) { // text[position] == '#'
        const auto fragment = text.substr(position + 1);
        if (!isValidComponent(fragment, isQueryCharacter)) {
            return std::nullopt;
        }
        url.fragment_ = std::string(fragment);
    }
    url.text_ = std::string(text);
    return url;
}

std::optional<URL> URL::fromString(std::string_view text, const URL& base) {
    if (text.empty()) {
        URL copy = base;
        copy.fragment_.reset();
        // Against a fragment-only base nothing is left, and the empty text is no URL.
        if (!copy.scheme_ && !copy.authority_ && copy.path_.empty() && !copy.query_) {
            return std::nullopt;
        }
        return fromComponents(std::move(copy));
    }
    const auto reference = fromString(text);
    if (!reference) {
        return std::nullopt;
    }
    return reference->resolved(base);
}

URL URL::fileURL(const std::filesystem::path& path, bool isDirectory) {
    std::filesystem::path absolute = path;
    if (!absolute.is_absolute()) {
        std::error_code error;
        auto made = std::filesystem::absolute(path, error);
        absolute = error ? std::filesystem::path("/") / path : std::move(made);
    }
    URL url;
    url.scheme_ = "file";
    url.authority_ = "";
    url.path_ = encodedPath(absolute.string());
    if (isDirectory && !url.path_.ends_with('/')) {
        url.path_ += '/';
    }
    return fromComponents(std::move(url));
}

URL URL::fromComponents(URL components) {
    components.keepPathMeaningInText();
    components.recompose();
    // Re-reading makes the components exactly those of the text. With the path protected above
    // every text rebuilt from valid components reads back as the same components; anything else
    // is a fault here, never something to hand on as a URL that reads as another one.
    auto parsed = fromString(components.text_);
    if (!parsed) {
        throw std::logic_error("URL rebuilt into text that is no URL reference: " +
                               components.text_);
    }
    return *std::move(parsed);
}

void URL::keepPathMeaningInText() {
    if (authority_) {
        return;
    }
    if (path_.starts_with("//")) {
        // Without an authority, text "//x" would read "x" as a host. "/." in front is a dot
        // segment that keeps the path's meaning and cannot read as one.
        path_.insert(0, "/.");
        return;
    }
    if (!scheme_ && !path_.starts_with('/')) {
        // In a relative reference a ":" in the first segment would read as the end of a scheme.
        const auto firstSlash = std::min(path_.find('/'), path_.size());
        std::string head;
        for (std::size_t i = 0; i < firstSlash; ++i) {
            head += path_[i] == ':' ? std::string_view("%3A") : std::string_view(&path_[i], 1);
        }
        path_.replace(0, firstSlash, head);
    }
}

void URL::recompose() {
    text_.clear();
    if (scheme_) {
        text_ += *scheme_;
        text_ += ':';
    }
    if (authority_) {
        text_ += "//";
        text_ += *authority_;
    }
    text_ += path_;
    if (query_) {
        text_ += '?';
        text_ += *query_;
    }
    if (fragment_) {
        text_ += '#';
        text_ += *fragment_;
    }
}

URL URL::withPath(std::string path) const {
    URL copy = *this;
    copy.path_ = std::move(path);
    return fromComponents(std::move(copy));
}

std::optional<std::string> URL::host() const {
    if (!authority_) {
        return std::nullopt;
    }
    const auto fields = splitAuthority(*authority_);
    if (!fields || fields->host.empty()) {
        return std::nullopt;
    }
    return fields->isIPLiteral ? std::string(fields->host) : percentDecoded(fields->host);
}

std::optional<int> URL::port() const {
    if (!authority_) {
        return std::nullopt;
    }
    const auto fields = splitAuthority(*authority_);
    if (!fields || fields->port.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : fields->port) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::string> URL::user() const {
    if (!authority_) {
        return std::nullopt;
    }
    const auto fields = splitAuthority(*authority_);
    if (!fields || !fields->userInfo) {
        return std::nullopt;
    }
    return percentDecoded(fields->userInfo->substr(0, fields->userInfo->find(':')));
}

std::optional<std::string> URL::password() const {
    if (!authority_) {
        return std::nullopt;
    }
    const auto fields = splitAuthority(*authority_);
    if (!fields || !fields->userInfo) {
        return std::nullopt;
    }
    const auto colon = fields->userInfo->find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return percentDecoded(fields->userInfo->substr(colon + 1));
}

std::string URL::path() const {
    std::string_view path = path_;
    if (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return percentDecoded(path);
}

std::vector<URLQueryItem> URL::queryItems() const {
    std::vector<URLQueryItem> items;
    if (!query_ || query_->empty()) {
        return items;
    }
    std::string_view rest = *query_;
    while (true) {
        const auto ampersand = rest.find('&');
        const auto item = rest.substr(0, ampersand);
        const auto equals = item.find('=');
        URLQueryItem parsed{percentDecoded(item.substr(0, equals)), std::nullopt};
        if (equals != std::string_view::npos) {
            parsed.value = percentDecoded(item.substr(equals + 1));
        }
        items.push_back(std::move(parsed));
        if (ampersand == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(ampersand + 1);
    }
    return items;
}

std::string URL::lastPathComponent() const {
    const std::string_view trimmed = trimmedTrailingSlashes(path_);
    if (trimmed.empty()) {
        return "";
    }
    if (trimmed.find_first_not_of('/') == std::string_view::npos) {
        return "/";
    }
    const auto slash = trimmed.rfind('/');
    return percentDecoded(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string URL::pathExtension() const {
    const std::string component = lastPathComponent();
    const auto dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == component.size() || component == "/") {
        return "";
    }
    return component.substr(dot + 1);
}

bool URL::isFileURL() const {
    if (!scheme_ || scheme_->size() != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (((*scheme_)[i] | 0x20) != "file"[i]) {
            return false;
        }
    }
    return true;
}

bool URL::hasDirectoryPath() const {
    return path_.ends_with('/');
}

std::filesystem::path URL::fileSystemPath() const {
    return std::filesystem::path(path());
}

URL URL::deletingLastPathComponent() const {
    const std::string_view trimmed = trimmedTrailingSlashes(path_);
    if (trimmed.empty() || trimmed.find_first_not_of('/') == std::string_view::npos) {
        return *this;
    }
    const auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) {
        return withPath("./");
    }
    return withPath(std::string(trimmed.substr(0, slash + 1)));
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    std::string encoded = encodedPath(component);
    std::string path = path_;
    if (path.empty()) {
        if (authority_) {
            path = "/";
        }
    } else if (!path.ends_with('/')) {
        path += '/';
    }
    if (path.ends_with('/')) {
        const auto firstKept = encoded.find_first_not_of('/');
        encoded.erase(0, firstKept == std::string::npos ? encoded.size() : firstKept);
    }
    path += encoded;
    if (isDirectory && !path.ends_with('/')) {
        path += '/';
    }
    return withPath(std::move(path));
}

URL URL::appendingPathExtension(std::string_view extension) const {
    const std::string_view trimmed = trimmedTrailingSlashes(path_);
    if (extension.empty() || trimmed.empty() ||
        trimmed.find_first_not_of('/') == std::string_view::npos) {
        return *this;
    }
    std::string path(trimmed);
    path += '.';
    path += percentEncoded(extension, isPathCharacter);
    if (trimmed.size() < path_.size()) {
        path += '/';
    }
    return withPath(std::move(path));
}

URL URL::appendingQueryItems(const std::vector<URLQueryItem>& items) const {
    if (items.empty()) {
        return *this;
    }
    URL copy = *this;
    std::string query = query_.value_or("");
    for (const auto& item : items) {
        if (!query.empty()) {
            query += '&';
        }
        query += encodedQueryPart(item.name);
        if (item.value) {
            query += '=';
            query += encodedQueryPart(*item.value);
        }
    }
    copy.query_ = std::move(query);
    return fromComponents(std::move(copy));
}

URL URL::resolved(const URL& base) const {
    URL target;
    if (scheme_) {
        target = *this;
        target.path_ = removeDotSegments(path_);
    } else {
        if (authority_) {
            target.authority_ = authority_;
            target.path_ = removeDotSegments(path_);
            target.query_ = query_;
        } else {
            if (path_.empty()) {
                target.path_ = base.path_;
                target.query_ = query_ ? query_ : base.query_;
            } else {
                if (path_.starts_with('/')) {
                    target.path_ = removeDotSegments(path_);
                } else {
                    // Merge (section 5.2.3): the base path up to its last "/", then this path.
                    std::string merged;
                    if (base.authority_ && base.path_.empty()) {
                        merged = "/" + path_;
                    } else {
                        const auto slash = base.path_.rfind('/');
                        merged = (slash == std::string::npos ? std::string()
                                                             : base.path_.substr(0, slash + 1)) +
                                 path_;
                    }
                    target.path_ = removeDotSegments(merged);
                    if (target.path_.empty() && !base.scheme_ && !base.authority_) {
                        // Against a relative base, dot segments that cancel out name the
                        // current folder; the empty path would name the document instead.
                        target.path_ = "./";
                    }
                }
                target.query_ = query_;
            }
            target.authority_ = base.authority_;
        }
        target.scheme_ = base.scheme_;
    }
    target.fragment_ = fragment_;
    return fromComponents(std::move(target));
}

URL URL::standardized() const {
    if (!path_.starts_with('/')) {
        return *this;
    }
    return withPath(removeDotSegments(path_));
}

} // namespace veltrane
