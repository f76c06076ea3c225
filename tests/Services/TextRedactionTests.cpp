#include <gtest/gtest.h>

#include "Veltrane/Services/TextRedaction.h"

namespace veltrane {
namespace {

struct RedactionCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(TextRedactionTest, SensitiveRulesReplaceSecretsAndKeepTheRest) {
    const RedactionCase cases[] = {
        {"key block with end marker",
         "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabc\n-----END RSA PRIVATE KEY-----\nafter",
         "before\n[redacted private key]\nafter"},
        {"key block without end marker runs to the end",
         "x -----BEGIN PRIVATE KEY-----\nMIIE\nstill secret", "x [redacted private key]"},
        {"lower-case marker is no key block", "-----begin private key-----",
         "-----begin private key-----"},
        {"user information in a URL", "see https://alice:pw@example.com/path?q=1",
         "see https://[redacted]@example.com/path?q=1"},
        {"at sign after a slash is not user information", "https://example.com/a@b",
         "https://example.com/a@b"},
        {"environment dump with indented continuation lines",
         "start\nProcess Env: PATH=/bin\n  HOME=/root\n\tTOKEN=abc\nnext line",
         "start\n[redacted environment]\nnext line"},
        {"quoted environment value runs past a line break", "Env: A=\"one\ntwo\" B=3\nkept",
         "[redacted environment]\nkept"},
        {"unquoted secret value is the rest of the line", "password=hunter2 next\nkept",
         "password=\"[redacted]\"\nkept"},
        {"JSON member keeps key, quotes and colon", R"({"apiKey": "abc", "client_secret": "x y"})",
         R"({"apiKey": "[redacted]", "client_secret": "[redacted]"})"},
        {"secret word followed by more words", R"("token_count": 5)",
         R"("token_count": "[redacted]")"},
        {"plural and prefixed words are not secret names", "tokens: 5 mytoken=abc",
         "tokens: 5 mytoken=abc"},
        {"header value runs before the bearer rule", "Authorization: Bearer abc.def",
         "Authorization: \"[redacted]\""},
        {"bearer token", "sent bearer abc.DEF-1_2~x+/y== then", "sent Bearer [redacted] then"},
        {"nothing to redact", "Scan finished; items=12.", "Scan finished; items=12."},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(redactSensitiveText(item.input), item.expected) << item.name;
    }
}

TEST(TextRedactionTest, InvalidUTF8IsStillRedacted) {
    const std::string input = std::string("bad \xff byte; password=hunter2");
    const std::string output = redactSensitiveText(input);
    EXPECT_EQ(output.find("hunter2"), std::string::npos) << output;
    EXPECT_NE(output.find("password=\"[redacted]\""), std::string::npos) << output;
}

TEST(TextRedactionTest, PathRulesHideFoldersAndQueries) {
    const RedactionCase cases[] = {
        {"home folder", "/Users/alice/Library/Logs", "~/Library/Logs"},
        {"home folder at the end", "open /Users/alice", "open ~/"},
        {"home folder before white space", "/Users/alice is home", "~/ is home"},
        {"backslash home folder", R"(C:\Users\bob\AppData)", R"(C:~\AppData)"},
        {"private temporary folder", "/private/var/folders/x", "[private temp]/x"},
        {"temporary folder", "/var/folders/x", "[temp]/x"},
        {"shared temporary folder", "/tmp/file", "[temporary]/file"},
        {"query and fragment dropped", "get https://example.com/a/b?page=1#f done",
         "get https://example.com/a/b done"},
        {"user information and query", "https://u:p@host.example/p?x=1",
         "https://[redacted]@host.example/p"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(redactPathsAndURLs(item.input), item.expected) << item.name;
    }
}

TEST(TextRedactionTest, LimitCountsUserPerceivedCharacters) {
    EXPECT_EQ(redactPathsAndURLs("abc", 0), "");
    EXPECT_EQ(redactPathsAndURLs("abc", -5), "");
    EXPECT_EQ(redactPathsAndURLs("abc", 10), "abc");
    // "e" with a combining acute accent is one character of two code points.
    EXPECT_EQ(redactPathsAndURLs("e\xcc\x81"
                                 "fg",
                                 2),
              "e\xcc\x81"
              "f");
    EXPECT_EQ(redactPathsAndURLs("\xf0\x9f\x91\x8d\xf0\x9f\x91\x8d", 1), "\xf0\x9f\x91\x8d");
}

TEST(TextRedactionTest, TidyRemovesOneDoubledFinalMark) {
    const RedactionCase cases[] = {
        {"question", "Why?.", "Why?"},
        {"exclamation", "Done!.", "Done!"},
        {"double point", "Finished..", "Finished."},
        {"ellipsis stays", "Waiting...", "Waiting..."},
        {"plain sentence", "Fine.", "Fine."},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(tidyDebugLogMessage(item.input), item.expected) << item.name;
    }
    EXPECT_EQ(tidyDebugLogMessage("abc..", 4), "abc.");
}

} // namespace
} // namespace veltrane
