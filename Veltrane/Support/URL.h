#pragma once

#include <compare>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// One name/value pair of a query ("?name=value&flag").
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

// An RFC 3986 URI reference that keeps the text it was made from. Components are read from that
// text on demand; operations that change a URL build new text, and that text always reads back
// as the URL built: a path that would start with "//" without an authority keeps "/." in front
// (RFC 3986 section 5.2.4), and a ":" in the first segment of a reference without scheme is
// written "%3A", so neither a host nor a scheme can appear. URLs compare, order and hash by their
// absolute text, so "HTTP://x" and "http://x" differ, as they do on the platform.
class URL {
public:
    // Absent unless the text is a valid RFC 3986 URI reference: empty text, spaces, control
    // characters, non-ASCII bytes, characters outside the RFC's sets (such as "<", "\", "{", "|"
    // or "[" outside an IPv6 host), "%" without two hex digits, a bad scheme or a port above
    // 65535 all give none. Relative references ("path/x", "/x", "//host/x", "?q") are accepted.
    [[nodiscard]] static std::optional<URL> fromString(std::string_view text);
    // The reference resolved against `base` (RFC 3986 section 5.2, dot segments removed). Here the
    // empty text is valid and means `base` without its fragment (absent when `base` is nothing
    // but a fragment, as nothing would be left).
    [[nodiscard]] static std::optional<URL> fromString(std::string_view text, const URL& base);
    // "file://" and the absolute path, percent-encoded where a path needs it (spaces, "%", "?",
    // "#", non-ASCII bytes...), with a trailing "/" when `isDirectory`. A relative path is made
    // absolute against the current folder first.
    [[nodiscard]] static URL fileURL(const std::filesystem::path& path, bool isDirectory);

    // The text given, or the resolved text for URLs made by resolving or by the operations below.
    [[nodiscard]] const std::string& absoluteString() const { return text_; }

    // Components as written (not lower-cased); absent when the delimiter is not there.
    [[nodiscard]] const std::optional<std::string>& scheme() const { return scheme_; }
    // Percent-decoded; IPv6 addresses without their brackets. Absent when there is no authority
    // or its host is empty ("file:///x").
    [[nodiscard]] std::optional<std::string> host() const;
    [[nodiscard]] std::optional<int> port() const;
    // Percent-decoded user and password of "scheme://user:password@host".
    [[nodiscard]] std::optional<std::string> user() const;
    [[nodiscard]] std::optional<std::string> password() const;
    // The percent-decoded path. As on the platform a trailing "/" is dropped ("/a/b/" gives
    // "/a/b") unless the path is just "/". Empty when the URL has no path ("https://x").
    [[nodiscard]] std::string path() const;
    // The path exactly as written, trailing "/" included.
    [[nodiscard]] const std::string& percentEncodedPath() const { return path_; }
    // Query and fragment as written (still percent-encoded), without "?" / "#".
    [[nodiscard]] const std::optional<std::string>& query() const { return query_; }
    [[nodiscard]] const std::optional<std::string>& fragment() const { return fragment_; }
    // The query split at "&" and at the first "=" of each item, percent-decoded ("+" stays "+").
    // Empty when there is no query.
    [[nodiscard]] std::vector<URLQueryItem> queryItems() const;

    // Percent-decoded last path component, ignoring a trailing "/": "b" for "https://x/a/b/",
    // "/" for "https://x/", "" for "https://x".
    [[nodiscard]] std::string lastPathComponent() const;
    // Text after the last "." of the last component: "gz" for "archive.tar.gz"; "" when there is
    // none, when the dot leads (".profile") or ends the component ("name.").
    [[nodiscard]] std::string pathExtension() const;

    // The scheme is "file", in any case.
    [[nodiscard]] bool isFileURL() const;
    // The path ends with "/".
    [[nodiscard]] bool hasDirectoryPath() const;
    // The decoded path (see path()) as a file-system path; meant for file URLs.
    [[nodiscard]] std::filesystem::path fileSystemPath() const;

    // These keep scheme, authority, query and fragment and change only the path.
    // "/a/b" and "/a/b/" give "/a/"; "/a" gives "/"; "/" and "" stay; "a" gives "./".
    [[nodiscard]] URL deletingLastPathComponent() const;
    // Adds "/" (unless the path already ends with one) and the component, percent-encoded where
    // needed; "/" inside the component separates further components. A trailing "/" is added
    // when `isDirectory`. "https://x" + "a" gives "https://x/a".
    [[nodiscard]] URL appendingPathComponent(std::string_view component,
                                             bool isDirectory = false) const;
    // "." and the extension after the last component, keeping a trailing "/"; unchanged when the
    // path is empty or "/", or the extension is empty.
    [[nodiscard]] URL appendingPathExtension(std::string_view extension) const;
    // Appends "name=value" items to the query ("&"-separated), percent-encoding everything in
    // names and values that would change the query's meaning ("&", "=", "+", "#", "%", space...).
    [[nodiscard]] URL appendingQueryItems(const std::vector<URLQueryItem>& items) const;

    // This reference resolved against `base` (RFC 3986 section 5.2). A relative `base` merges
    // paths the same way; where its dot segments cancel out the result is "./", not empty text.
    [[nodiscard]] URL resolved(const URL& base) const;
    // Dot segments ("." and "..") removed from an absolute path (one that starts with "/");
    // relative paths are left as they are. Without an authority "/.//x" stays "/.//x".
    [[nodiscard]] URL standardized() const;

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }
    friend std::strong_ordering operator<=>(const URL& a, const URL& b) {
        return a.text_ <=> b.text_;
    }

private:
    URL() = default;
    static URL fromComponents(URL components);
    void keepPathMeaningInText();
    [[nodiscard]] URL withPath(std::string path) const;
    void recompose();

    // The five RFC 3986 components; each optional one is absent when its delimiter is missing.
    std::optional<std::string> scheme_;
    std::optional<std::string> authority_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::string text_;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::URL> {
    std::size_t operator()(const veltrane::URL& url) const noexcept {
        return std::hash<std::string>()(url.absoluteString());
    }
};
