#include "Veltrane/Support/URL.h"

#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

URL url(std::string_view text) {
    auto parsed = URL::fromString(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*URL::fromString("invalid:"));
}

TEST(URL, AcceptsURIReferencesAndKeepsTheirText) {
    const char* valid[] = {
        "https://example.com",
        "https://user:p%40ss@Example.COM:8443/a/b%20c/?q=1&r=%2F#frag",
        "HTTP://x/",
        "file:///Applications/Some%20App.app/",
        "http://[::1]:8080/x",
        "http://[v7.abc]/",
        "mailto:someone@example.com",
        "urn:isbn:0451450523",
        "path/x",
        "/absolute/path",
        "//host/x",
        "?query",
        "#fragment",
        "a;b=c/d@e:f",
        "http://x/?a?b/c",
        "http://x:/",
    };
    for (const char* text : valid) {
        const auto parsed = URL::fromString(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->absoluteString(), text);
    }
}

TEST(URL, RefusesTextThatIsNoURIReference) {
    const char* invalid[] = {
        "",
        "https://example.com/a b",
        " https://example.com",
        "https://example.com/\n",
        "https://example.com/\x7F",
        "https://example.com/caf\xC3\xA9",
        "https://example.com/<x>",
        "https://example.com/a\\b",
        "https://example.com/?a[]=1",
        "https://example.com/{x}",
        "https://example.com/a|b",
        "https://example.com/%",
        "https://example.com/%2",
        "https://example.com/%zz",
        "https://example.com/#a#b",
        "https://exa mple.com/",
        "http://[::1/",
        "http://[not-an-address]/",
        "http://x:80a/",
        "http://x:65536/",
        "http://a@b@c/",
        "1http://x/",
        ":x",
        "a^b",
        "a\"b",
    };
    for (const char* text : invalid) {
        EXPECT_EQ(URL::fromString(text), std::nullopt) << text;
    }
}

TEST(URL, ReadsComponents) {
    const URL full = url("https://us%65r:p%40ss@Example.COM:8443/a/b%20c/?q=1&r=%2F#fr%61g");
    EXPECT_EQ(full.scheme(), "https");
    EXPECT_EQ(full.host(), "Example.COM");
    EXPECT_EQ(full.port(), 8443);
    EXPECT_EQ(full.user(), "user");
    EXPECT_EQ(full.password(), "p@ss");
    EXPECT_EQ(full.path(), "/a/b c");
    EXPECT_EQ(full.percentEncodedPath(), "/a/b%20c/");
    EXPECT_EQ(full.query(), "q=1&r=%2F");
    EXPECT_EQ(full.fragment(), "fr%61g");
    EXPECT_EQ(full.queryItems(), (std::vector<URLQueryItem>{{"q", "1"}, {"r", "/"}}));
    EXPECT_TRUE(full.hasDirectoryPath());
    EXPECT_FALSE(full.isFileURL());

    const URL bare = url("https://example.com");
    EXPECT_EQ(bare.path(), "");
    EXPECT_EQ(bare.port(), std::nullopt);
    EXPECT_EQ(bare.user(), std::nullopt);
    EXPECT_EQ(bare.password(), std::nullopt);
    EXPECT_EQ(bare.query(), std::nullopt);
    EXPECT_EQ(bare.fragment(), std::nullopt);
    EXPECT_TRUE(bare.queryItems().empty());

    EXPECT_EQ(url("http://[::1]:8080/x").host(), "::1");
    EXPECT_EQ(url("http://x:/").port(), std::nullopt);
    EXPECT_EQ(url("http://x/?").query(), "");
    EXPECT_EQ(url("http://x/?a&b=&c=1=2").queryItems(),
              (std::vector<URLQueryItem>{{"a", std::nullopt}, {"b", ""}, {"c", "1=2"}}));
    EXPECT_EQ(url("file:///tmp/x").host(), std::nullopt);
    EXPECT_EQ(url("path/x").scheme(), std::nullopt);
    EXPECT_EQ(url("path/x").host(), std::nullopt);
    EXPECT_EQ(url("//host/x").host(), "host");
    EXPECT_EQ(url("mailto:someone@example.com").path(), "someone@example.com");
    EXPECT_TRUE(url("FILE:///x").isFileURL());
}

TEST(URL, PathComponentsFollowThePlatform) {
    struct Case {
        const char* text;
        const char* path;
        const char* last;
        const char* extension;
    };
    const Case cases[] = {
        {"https://x/a/b/", "/a/b", "b", ""},
        {"https://x/a/archive.tar.gz", "/a/archive.tar.gz", "archive.tar.gz", "gz"},
        {"https://x/", "/", "/", ""},
        {"https://x", "", "", ""},
        {"https://x/a/.profile", "/a/.profile", ".profile", ""},
        {"https://x/a/name.", "/a/name.", "name.", ""},
        {"https://x/My%20App.dmg?download=1", "/My App.dmg", "My App.dmg", "dmg"},
        {"file:///Applications/Some%20App.app/", "/Applications/Some App.app", "Some App.app",
         "app"},
        {"relative/file.txt", "relative/file.txt", "file.txt", "txt"},
    };
    for (const auto& c : cases) {
        const URL parsed = url(c.text);
        EXPECT_EQ(parsed.path(), c.path) << c.text;
        EXPECT_EQ(parsed.lastPathComponent(), c.last) << c.text;
        EXPECT_EQ(parsed.pathExtension(), c.extension) << c.text;
    }
}

TEST(URL, ChangesThePath) {
    struct Case {
        std::string actual;
        const char* expected;
    };
    const Case cases[] = {
        {url("https://x/a/b").deletingLastPathComponent().absoluteString(), "https://x/a/"},
        {url("https://x/a/b/?q#f").deletingLastPathComponent().absoluteString(),
         "https://x/a/?q#f"},
        {url("https://x/a").deletingLastPathComponent().absoluteString(), "https://x/"},
        {url("https://x/").deletingLastPathComponent().absoluteString(), "https://x/"},
        {url("a").deletingLastPathComponent().absoluteString(), "./"},
        {url("https://x/a").appendingPathComponent("b").absoluteString(), "https://x/a/b"},
        {url("https://x/a/").appendingPathComponent("b", true).absoluteString(), "https://x/a/b/"},
        {url("https://x").appendingPathComponent("b").absoluteString(), "https://x/b"},
        {url("https://x/a?q=1").appendingPathComponent("b c").absoluteString(),
         "https://x/a/b%20c?q=1"},
        {url("https://x/a").appendingPathComponent("sub/100%?#").absoluteString(),
         "https://x/a/sub/100%25%3F%23"},
        {url("https://x/a/").appendingPathComponent("/b").absoluteString(), "https://x/a/b"},
        {url("file:///tmp").appendingPathComponent("caf\xC3\xA9").absoluteString(),
         "file:///tmp/caf%C3%A9"},
        {url("?q").appendingPathComponent("a:b").absoluteString(), "a%3Ab?q"},
        {url("https://x/file").appendingPathExtension("txt").absoluteString(),
         "https://x/file.txt"},
        {url("file:///tmp/dir/").appendingPathExtension("bundle").absoluteString(),
         "file:///tmp/dir.bundle/"},
        {url("https://x/").appendingPathExtension("txt").absoluteString(), "https://x/"},
        {url("https://x/a/./b/../c/").standardized().absoluteString(), "https://x/a/c/"},
        {url("https://x/../a").standardized().absoluteString(), "https://x/a"},
        {url("a/../b").standardized().absoluteString(), "a/../b"},
        {url("https://x/p")
             .appendingQueryItems({{"q", "a b&c=d+e"}, {"flag", std::nullopt}})
             .absoluteString(),
         "https://x/p?q=a%20b%26c%3Dd%2Be&flag"},
        {url("https://x/p?a=1").appendingQueryItems({{"b", "/?"}}).absoluteString(),
         "https://x/p?a=1&b=/?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
    // Appended query items read back as given.
    const std::vector<URLQueryItem> items{{"q", "a b&c=d+e%"}, {"", ""}};
    EXPECT_EQ(url("https://x/").appendingQueryItems(items).queryItems(), items);
}

TEST(URL, ResolvesReferencesAsTheRFCExamplesShow) {
    const URL base = url("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto resolved = URL::fromString(reference, base);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
    // A base without a path merges under "/"; invalid references stay invalid.
    EXPECT_EQ(URL::fromString("g", url("http://a"))->absoluteString(), "http://a/g");
    EXPECT_EQ(URL::fromString("a b", base), std::nullopt);
    EXPECT_EQ(url("../x.dmg").resolved(url("https://h/feeds/app/appcast.xml")).host(), "h");
}

// The text of a URL an operation built parses to the same components.
::testing::AssertionResult readsBackAsItself(const URL& built) {
    const std::string& text = built.absoluteString();
    const auto parsed = URL::fromString(text);
    if (!parsed) {
        return ::testing::AssertionFailure() << "\"" << text << "\" does not parse";
    }
    if (parsed->scheme() != built.scheme() || parsed->host() != built.host() ||
        parsed->port() != built.port() || parsed->user() != built.user() ||
        parsed->password() != built.password() ||
        parsed->percentEncodedPath() != built.percentEncodedPath() ||
        parsed->query() != built.query() || parsed->fragment() != built.fragment()) {
        return ::testing::AssertionFailure() << "\"" << text << "\" reads back as another URL";
    }
    return ::testing::AssertionSuccess();
}

TEST(URL, BuiltTextNeverGainsAHostOrASchemeOrLosesItsMeaning) {
    struct Case {
        const char* label;
        std::optional<URL> built;
        const char* expected;
    };
    const Case cases[] = {
        {"standardized path turning into an authority",
         url("https:/.//evil.example/app.zip").standardized(), "https:/.//evil.example/app.zip"},
        {"standardized path up to \"//\"", url("https:/a/..//evil.example/x").standardized(),
         "https:/.//evil.example/x"},
        {"standardized reference path", url("/.//t").standardized(), "/.//t"},
        {"resolved into \"//\"", url("..//evil.example/x").resolved(url("a:/b/")),
         "a:/.//evil.example/x"},
        {"component starting with \"//\"", url("a:").appendingPathComponent("//evil.example/x"),
         "a:/.//evil.example/x"},
        {"component starting with \"//\" before a query", url("?q").appendingPathComponent("//h"),
         "/.//h?q"},
        {"bad port in a component", url("a:").appendingPathComponent("//:n"), "a:/.//:n"},
        {"bad port after standardizing", url("/..//:n").standardized(), "/.//:n"},
        {"extension with a colon", url("a").appendingPathExtension("b:c"), "a.b%3Ac"},
        {"colon brought to the front by a relative base", URL::fromString("./a:b", url("y")),
         "a%3Ab"},
        {"dot against a relative base", URL::fromString(".", url("a")), "./"},
        {"dot segments cancelling against a fragment", url("../").resolved(url("#f")), "./"},
        {"authority kept", url("file:///a/..//b").standardized(), "file:////b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.built);
        EXPECT_EQ(c.built->absoluteString(), c.expected);
        EXPECT_TRUE(readsBackAsItself(*c.built));
    }
    EXPECT_EQ(url("https:/.//evil.example/app.zip").standardized().host(), std::nullopt);
    EXPECT_EQ(url("a").appendingPathExtension("b:c").scheme(), std::nullopt);
    EXPECT_EQ(url("a").appendingPathExtension("b:c").pathExtension(), "b:c");
    // The empty reference against a fragment-only base leaves nothing to name.
    EXPECT_EQ(URL::fromString("", url("#f")), std::nullopt);
    EXPECT_EQ(URL::fromString("", url("?q#f"))->absoluteString(), "?q");
}

// Every operation on a small generated set of references, each combination of a few schemes,
// authorities, paths (dot segments, "//", ":"), queries and fragments that parses.
TEST(URL, EveryOperationReadsBackAsItself) {
    std::vector<URL> references;
    for (const char* scheme : {"", "a:", "https:"}) {
        for (const char* authority : {"", "//", "//h", "//u:p@h:1"}) {
            for (const char* path : {"", "/", "/.", "/..", "/.//t", "/a/..//t", "/a/b/../..//t",
                                     "a", "./a:b", ".", "..", "a/..", "%3A", "x/"}) {
                for (const char* query : {"", "?q"}) {
                    for (const char* fragment : {"", "#f"}) {
                        const std::string text =
                            std::string(scheme) + authority + path + query + fragment;
                        if (auto parsed = URL::fromString(text)) {
                            references.push_back(*std::move(parsed));
                        }
                    }
                }
            }
        }
    }
    ASSERT_GT(references.size(), 200u);
    const std::vector<URL> bases = {url("http://a/b/c/d;p?q"),
                                    url("a:/b/"),
                                    url("a:b"),
                                    url("y"),
                                    url("#f"),
                                    url("?q"),
                                    url("//h")};
    for (const URL& reference : references) {
        SCOPED_TRACE(reference.absoluteString());
        std::vector<URL> built = {
            reference.standardized(),
            reference.deletingLastPathComponent(),
            reference.appendingQueryItems({{"k", "v"}}),
        };
        for (const char* component : {"x", "//t", "b:c", "", "/", "..//t"}) {
            built.push_back(reference.appendingPathComponent(component));
            built.push_back(reference.appendingPathComponent(component, true));
        }
        for (const char* extension : {"e", "b:c"}) {
            built.push_back(reference.appendingPathExtension(extension));
        }
        for (const URL& base : bases) {
            built.push_back(reference.resolved(base));
            built.push_back(base.resolved(reference));
        }
        if (auto same = URL::fromString("", reference)) {
            built.push_back(*std::move(same));
        }
        for (const URL& result : built) {
            EXPECT_TRUE(readsBackAsItself(result));
            EXPECT_TRUE(readsBackAsItself(result.standardized()));
        }
    }
}

TEST(URL, MakesFileURLs) {
    const URL folder = URL::fileURL("/Users/me/My Apps/", true);
    EXPECT_EQ(folder.absoluteString(), "file:///Users/me/My%20Apps/");
    EXPECT_EQ(URL::fileURL("/Users/me/My Apps", true), folder);
    EXPECT_TRUE(folder.isFileURL());
    EXPECT_TRUE(folder.hasDirectoryPath());
    EXPECT_EQ(folder.path(), "/Users/me/My Apps");
    EXPECT_EQ(folder.fileSystemPath(), std::filesystem::path("/Users/me/My Apps"));

    const URL odd = URL::fileURL("/tmp/100% #1?/caf\xC3\xA9.txt", false);
    EXPECT_EQ(odd.absoluteString(), "file:///tmp/100%25%20%231%3F/caf%C3%A9.txt");
    EXPECT_EQ(odd.fileSystemPath(), std::filesystem::path("/tmp/100% #1?/caf\xC3\xA9.txt"));
    EXPECT_FALSE(odd.hasDirectoryPath());
    EXPECT_EQ(URL::fileURL("/", true).absoluteString(), "file:///");
    EXPECT_EQ(URL::fileURL("/", true).path(), "/");

    const URL relative = URL::fileURL("some/file", false);
    EXPECT_EQ(relative.fileSystemPath(), std::filesystem::current_path() / "some/file");
}

TEST(URL, ComparesByAbsoluteText) {
    const URL lower = url("http://x/a");
    EXPECT_EQ(lower, *URL::fromString("a", url("http://x/b")));
    EXPECT_NE(lower, url("HTTP://x/a"));
    EXPECT_NE(lower, url("http://x/a/"));
    EXPECT_LT(url("http://x/a"), url("http://x/b"));
    EXPECT_EQ(std::set<URL>({lower, url("http://x/a"), url("http://y/")}).size(), 2u);
    EXPECT_EQ(std::unordered_set<URL>({lower, url("http://x/a")}).size(), 1u);
}

} // namespace
} // namespace veltrane
