#include <gtest/gtest.h>

#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text.append(piece);
    }
    return text;
}

constexpr std::size_t adversarialBytes = 100 * 1024;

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
        // An empty value does not take the next key as its value, leaving that key's value.
        {"empty value before a quoted key on the next line", "password=\n\"token\": \"S3CR3T\"",
         "password=\n\"[redacted]\"\"token\": \"[redacted]\""},
        {"empty value before a quoted key on the same line",
         R"(password= "api_key": "S3CR3T")", R"(password= "[redacted]""api_key": "[redacted]")"},
        {"a quoted value that is no key is still the value", R"(password= "a:b", kept)",
         R"(password= "[redacted]", kept)"},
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
        {"Linux home folder", "/home/bob/.config/app.json", "~/.config/app.json"},
        {"Linux home folder at the end", "cd /home/bob", "cd ~/"},
        {"running user's home folder", "/srv/people/carol/notes and /srv/people/carol",
         "~/notes and ~/"},
        {"a longer name is another folder", "/srv/people/carolyn/x", "/srv/people/carolyn/x"},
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
        EXPECT_EQ(redactPathsAndURLs(item.input, 10'000, "/srv/people/carol/"), item.expected)
            << item.name;
    }
}

TEST(TextRedactionTest, HomeFolderDefaultsToTheRunningUsersAndIgnoresTheRoot) {
    if (redactionHomeFolder().size() > 1) {
        EXPECT_EQ(redactPathsAndURLs("saved " + redactionHomeFolder() + "/x.txt"), "saved ~/x.txt");
    }
    // A home folder of "/" or a relative one would match everywhere: nothing is hidden for it.
    EXPECT_EQ(redactPathsAndURLs("/ and /etc and etc", 100, "/"), "/ and /etc and etc");
    EXPECT_EQ(redactPathsAndURLs("etc/x", 100, "etc"), "etc/x");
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

// Each rule reads a long run a bounded number of times: on 100 KB built to make a backtracking
// pattern read it again from every position, every rule finishes within the matcher's limits
// (a rule that gave up would replace the rest of the text by "[redacted]").
TEST(TextRedactionTest, AdversarialLongTextIsRedactedToTheEnd) {
    const std::string chain = repeated("a-", adversarialBytes);
    const std::string secretWords = repeated("password-", adversarialBytes);
    const std::string run = repeated("x", adversarialBytes);
    const RedactionCase cases[] = {
        {"key-like words", chain + " password=hunter2", chain + R"( password="[redacted]")"},
        {"secret words without a value", secretWords + " x token=hunter2",
         secretWords + R"( x token="[redacted]")"},
        {"long quoted value", "password=\"" + run + "\" next", R"(password="[redacted]" next)"},
        {"long quoted environment", "Env: \"" + run + "\"\nkept", "[redacted environment]\nkept"},
        {"long environment line", "Env: " + run + "\nkept", "[redacted environment]\nkept"},
        {"many line starts inside one line", repeated("\fx", adversarialBytes) + ":",
         repeated("\fx", adversarialBytes) + ":"},
        {"many words in a key marker",
         "-----BEGIN " + repeated("A ", adversarialBytes) + "PRIVATE KEY-----\nMIIE",
         "[redacted private key]"},
        {"long user information", "https://" + run + "@example.com/",
         "https://[redacted]@example.com/"},
        {"long scheme-like run", run + " https://u:p@h/", run + " https://[redacted]@h/"},
        {"long bearer token", "Bearer " + run + " next", "Bearer [redacted] next"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(redactSensitiveText(item.input), item.expected) << item.name;
    }
    EXPECT_EQ(redactPathsAndURLs("/Users/" + run + " https://h/a?" + run, 1'000'000, ""),
              "~/ https://h/a");
}

// Megabytes of text run the matcher into its limits: what it could not search is redacted, not
// kept.
TEST(TextRedactionTest, TextARuleCannotFinishIsRedacted) {
    const std::string padding = repeated("a-", 2'000'000);
    const std::string output = redactSensitiveText(padding + "password=secret");
    EXPECT_EQ(output.find("secret"), std::string::npos);
    EXPECT_TRUE(output.ends_with("[redacted]"));
    EXPECT_EQ(redactPathsAndURLs(padding + "/Users/alice", 10'000'000, "").find("alice"),
              std::string::npos);
}

TEST(TextRedactionTest, LimitedTextIsCutBeforeRedactionAndMarked) {
    constexpr long long limit = 1000;
    const std::size_t budget = redactedInputBytes(limit).value();
    EXPECT_GE(budget, 4U * limit);
    EXPECT_FALSE(redactedInputBytes(std::numeric_limits<long long>::max()));

    // Ordinary long text: the same first characters as redacting all of it.
    const std::string words = repeated("word /Users/alice/x ", 100 * 1024);
    EXPECT_EQ(tidyDebugLogMessage(words, limit),
              text::truncatedToGraphemes(redactPathsAndURLs(words), limit));

    // Where redaction removes most of what was kept, the cut shows.
    EXPECT_EQ(tidyDebugLogMessage("token=" + repeated("a", 100 * 1024) + "\nnext", limit),
              R"(token="[redacted]"…)");
    EXPECT_EQ(tidyDebugLogMessage("-----BEGIN PRIVATE KEY-----\n" + repeated("MIIE", budget) +
                                      "\n-----END PRIVATE KEY-----\nafter",
                                  limit),
              "[redacted private key]…");
}

// A cut inside user information or the home folder would leave a part that the rules no longer
// recognise: whatever position the cut falls on, no part of either appears.
TEST(TextRedactionTest, CutNeverSplitsUserInformationOrTheHomeFolder) {
    constexpr long long limit = 1000;
    constexpr std::size_t sweep = 100;
    const std::size_t budget = redactedInputBytes(limit).value();
    // One line that redacts to almost nothing, so that the text at the cut is within the limit.
    const std::string head = "token=" + std::string(budget - sweep - 7, 'a') + "\n";
    const std::string address = "https://alice:hunter2@example.com/";
    const std::string home = "/srv/people/carol";
    for (std::size_t shift = 0; shift <= sweep; ++shift) {
        // The cut falls `sweep - shift` bytes into the address, the home folder or after them.
        const std::string text =
            head + std::string(shift, ' ') + address + " " + home + "/x " + std::string(sweep, 'b');
        const std::string output = redactPathsAndURLs(text, limit, home);
        EXPECT_EQ(output.find("ali"), std::string::npos) << shift << ": " << output;
        EXPECT_EQ(output.find("hun"), std::string::npos) << shift << ": " << output;
        EXPECT_EQ(output.find("/srv"), std::string::npos) << shift << ": " << output;
        EXPECT_TRUE(output.ends_with("…")) << shift << ": " << output;
    }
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
