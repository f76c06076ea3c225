// URL text from outside (feeds, redirects, catalogs): parsing never crashes; every URL that
// parsing or an operation produces reads back as itself (parsing its absolute text gives the same
// components); and an operation changes only what it is meant to: the path operations keep
// scheme, authority, query and fragment, adding query items keeps all but the query, and
// resolving takes scheme and authority from the reference or the base as RFC 3986 says. A URL
// whose text reads as another (a host appearing, a scheme appearing, a path moving into the
// authority) would let one address pass a check meant for another.
//
// Input: lines. The first is parsed; the second is parsed as a base to resolve the first against;
// the third is a path component, extension or query text for the appending operations.

#include "Veltrane/Support/URL.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::URL;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "URL";

std::string optionalText(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : std::string("none");
}

std::string components(const URL& url) {
    return "scheme " + optionalText(url.scheme()) + ", host " + optionalText(url.host()) +
           ", port " + (url.port() ? std::to_string(*url.port()) : std::string("none")) +
           ", user " + optionalText(url.user()) + ", path \"" + url.percentEncodedPath() +
           "\", query " + optionalText(url.query()) + ", fragment " + optionalText(url.fragment());
}

// Scheme, user, password, host and port: what decides where a request goes.
std::string origin(const URL& url) {
    return "scheme " + optionalText(url.scheme()) + ", user " + optionalText(url.user()) +
           ", password " + optionalText(url.password()) + ", host " + optionalText(url.host()) +
           ", port " + (url.port() ? std::to_string(*url.port()) : std::string("none"));
}

void keeps(const URL& before, const URL& after, bool keepsQuery, std::string_view operation) {
    expect(origin(after) == origin(before) && (!keepsQuery || after.query() == before.query()) &&
               after.fragment() == before.fragment(),
           harness, [&] {
               return std::string(operation) + " gives \"" + after.absoluteString() + "\" with " +
                      components(after) + ", changing more than it may of " + components(before);
           });
}

void readsBackAsItself(const URL& url, std::string_view operation) {
    const std::string& text = url.absoluteString();
    const auto reread = URL::fromString(text);
    expect(reread.has_value(), harness, [&] {
        return std::string(operation) + " gives \"" + text + "\", which does not parse";
    });
    expect(reread->absoluteString() == text && components(*reread) == components(url), harness,
           [&] {
               return std::string(operation) + " gives \"" + text + "\" with " + components(url) +
                      ", which reads back with " + components(*reread);
           });
    // Calling every reader once more on the value read back: none may crash.
    (void)url.password();
    (void)url.path();
    (void)url.queryItems();
    (void)url.lastPathComponent();
    (void)url.pathExtension();
    (void)url.hasDirectoryPath();
    (void)url.isFileURL();
}

void exercise(const URL& url, const std::optional<URL>& base, std::string_view piece,
              std::string_view name) {
    const std::string prefix = std::string(name) + " \"" + url.absoluteString() + "\"";
    const std::string quotedPiece = "(\"" + std::string(piece) + "\")";
    readsBackAsItself(url, prefix);
    const auto pathOperation = [&](const URL& result, const std::string& operation) {
        readsBackAsItself(result, prefix + " " + operation);
        keeps(url, result, true, prefix + " " + operation);
    };
    pathOperation(url.standardized(), "standardized");
    pathOperation(url.deletingLastPathComponent(), "deletingLastPathComponent");
    pathOperation(url.appendingPathComponent(piece), "appendingPathComponent" + quotedPiece);
    pathOperation(url.appendingPathComponent(piece, true),
                  "appendingPathComponent" + quotedPiece + " as a folder");
    pathOperation(url.appendingPathExtension(piece), "appendingPathExtension" + quotedPiece);
    const URL withQuery = url.appendingQueryItems(
        {{std::string(piece), std::string(piece)}, {std::string(piece), std::nullopt}});
    readsBackAsItself(withQuery, prefix + " appendingQueryItems" + quotedPiece);
    keeps(url, withQuery, false, prefix + " appendingQueryItems" + quotedPiece);
    expect(withQuery.percentEncodedPath() == url.percentEncodedPath(), harness,
           [&] { return prefix + " appendingQueryItems" + quotedPiece + " changes the path"; });
    if (base) {
        const URL resolved = url.resolved(*base);
        const std::string operation = " resolved against \"" + base->absoluteString() + "\"";
        readsBackAsItself(resolved, prefix + operation);
        // RFC 3986 section 5.2.2: scheme and authority come from the reference when it has them.
        const bool referenceHasAuthority = url.scheme() || url.absoluteString().starts_with("//");
        const URL& authoritySource = referenceHasAuthority ? url : *base;
        expect(resolved.scheme() == (url.scheme() ? url.scheme() : base->scheme()) &&
                   resolved.host() == authoritySource.host() &&
                   resolved.port() == authoritySource.port() &&
                   resolved.user() == authoritySource.user(),
               harness, [&] {
                   return prefix + operation + " gives \"" + resolved.absoluteString() +
                          "\" with " + components(resolved);
               });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const std::string_view text = input.takeUntil('\n');
    const std::string_view baseText = input.takeUntil('\n');
    const std::string_view piece = input.takeUntil('\n');

    const auto url = URL::fromString(text);
    const auto base = URL::fromString(baseText);
    if (url) {
        exercise(*url, base, piece, "URL");
    }
    if (base) {
        exercise(*base, url, piece, "base");
        if (const auto resolved = URL::fromString(text, *base)) {
            exercise(*resolved, base, piece,
                     "\"" + std::string(text) + "\" resolved against \"" + base->absoluteString() +
                         "\" gives");
        }
    }
    return 0;
}
