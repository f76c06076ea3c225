#include "Veltrane/Packages/PythonPackageVersion.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/Regex.h"

namespace veltrane {
namespace {

using Pre = std::pair<std::int64_t, std::int64_t>;

PythonPackageVersion py(const std::string& text) {
    auto version = PythonPackageVersion::parse(text);
    if (!version) {
        ADD_FAILURE() << "no Python version: " << text;
        return {};
    }
    return *version;
}

TEST(PythonPackageVersion, ParsesIntoNormalisedFields) {
    struct Case {
        std::string text;
        std::int64_t epoch;
        std::vector<std::int64_t> release;
        std::optional<Pre> pre;
        std::optional<std::int64_t> post;
        std::optional<std::int64_t> dev;
        std::vector<std::string> local;
    };
    const std::vector<Case> cases = {
        {"1.0", 0, {1, 0}, {}, {}, {}, {}},
        {"V1.0", 0, {1, 0}, {}, {}, {}, {}},
        {"1!2.0.0", 1, {2, 0, 0}, {}, {}, {}, {}},
        {"v0!1.0", 0, {1, 0}, {}, {}, {}, {}},
        {"1.0a1", 0, {1, 0}, Pre{0, 1}, {}, {}, {}},
        {"1.0alpha", 0, {1, 0}, Pre{0, 0}, {}, {}, {}},
        {"1.0-a-1", 0, {1, 0}, Pre{0, 1}, {}, {}, {}},
        {"1.0_a_1", 0, {1, 0}, Pre{0, 1}, {}, {}, {}},
        {"1.0.a.1", 0, {1, 0}, Pre{0, 1}, {}, {}, {}},
        {"1.0a", 0, {1, 0}, Pre{0, 0}, {}, {}, {}},
        {"1.0a-", 0, {1, 0}, Pre{0, 0}, {}, {}, {}},
        {"1.0B2", 0, {1, 0}, Pre{1, 2}, {}, {}, {}},
        {"1.0beta2", 0, {1, 0}, Pre{1, 2}, {}, {}, {}},
        {"1.0c1", 0, {1, 0}, Pre{2, 1}, {}, {}, {}},
        {"1.0RC1", 0, {1, 0}, Pre{2, 1}, {}, {}, {}},
        {"1.0pre1", 0, {1, 0}, Pre{2, 1}, {}, {}, {}},
        {"1.0preview1", 0, {1, 0}, Pre{2, 1}, {}, {}, {}},
        {"1.0-1", 0, {1, 0}, {}, 1, {}, {}},
        {"1.0.post1", 0, {1, 0}, {}, 1, {}, {}},
        {"1.0post1", 0, {1, 0}, {}, 1, {}, {}},
        {"1.0.r1", 0, {1, 0}, {}, 1, {}, {}},
        {"1.0rev1", 0, {1, 0}, {}, 1, {}, {}},
        {"1.0.post", 0, {1, 0}, {}, 0, {}, {}},
        {"1.0-r", 0, {1, 0}, {}, 0, {}, {}},
        {"1.0a-1", 0, {1, 0}, Pre{0, 1}, {}, {}, {}}, // the number belongs to the pre-release
        {"1.0a1-2", 0, {1, 0}, Pre{0, 1}, 2, {}, {}},
        {"1.0dev", 0, {1, 0}, {}, {}, 0, {}},
        {"1.0.dev", 0, {1, 0}, {}, {}, 0, {}},
        {"1.0-dev0", 0, {1, 0}, {}, {}, 0, {}},
        {"1.0.DEV3", 0, {1, 0}, {}, {}, 3, {}},
        {"1.0+dev", 0, {1, 0}, {}, {}, {}, {"dev"}},
        {"1.0+Ubuntu-1", 0, {1, 0}, {}, {}, {}, {"ubuntu", "1"}},
        {"1.0+a_b.c-01", 0, {1, 0}, {}, {}, {}, {"a", "b", "c", "01"}},
        {"2!1.2.3rc4.post5.dev6+abc.7", 2, {1, 2, 3}, Pre{2, 4}, 5, 6, {"abc", "7"}},
        {"1.0.0.0.0", 0, {1, 0, 0, 0, 0}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto version = PythonPackageVersion::parse(c.text);
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->raw, c.text);
        EXPECT_EQ(version->epoch, c.epoch);
        EXPECT_EQ(version->release, c.release);
        EXPECT_EQ(version->pre, c.pre);
        EXPECT_EQ(version->post, c.post);
        EXPECT_EQ(version->dev, c.dev);
        EXPECT_EQ(version->local, c.local);
    }
}

TEST(PythonPackageVersion, RejectsWhatIsNoVersion) {
    const std::vector<std::string> rejected = {
        "",
        " 1.0",
        "1.0 ",
        "1.0\n",
        "1..0",
        "1.0-",
        "1.0+",
        "1.0+a..b",
        "1.0+a.",
        "1.0.",
        ".1.0",
        "v",
        "1!",
        "1.0a1.2",
        "1.0.post1.post2",
        "1.0dev1dev2",
        "1.0+a+b",
        "1.0ab",
        "1.0-dev--",
        "1.0.x",
        "latest",
        "1.0 beta",
        "99999999999999999999",     // release number beyond 64 bits
        "1.0+99999999999999999999", // numeric local segment beyond 64 bits
        "99999999999999999999!1.0", // epoch beyond 64 bits
        "1.0a99999999999999999999", // pre-release number beyond 64 bits
        "\xd9\xa1.\xd9\xa0",        // Arabic-Indic digits
        "1.\xef\xbc\x90",           // a full-width zero
        "1.0+\xc3\xa9",             // a non-ASCII local segment
        "1.0\xcc\x81",              // a combining mark
        "1.0\xff",                  // not UTF-8
    };
    for (const auto& text : rejected) {
        EXPECT_FALSE(PythonPackageVersion::parse(text).has_value()) << text;
    }
}

TEST(PythonPackageVersion, NonASCIITextIsLowerCasedInFull) {
    // The Kelvin sign lower-cases to an ASCII "k", which a local segment may hold.
    const auto version = PythonPackageVersion::parse("1.0+\xe2\x84\xaa");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->local, std::vector<std::string>{"k"});
    EXPECT_EQ(version->raw, "1.0+\xe2\x84\xaa");
    // Counted in characters, not bytes: 197 ASCII characters and 3 Kelvin signs make 200.
    const std::string kelvins = "\xe2\x84\xaa\xe2\x84\xaa\xe2\x84\xaa";
    const std::string text =
        "1.0+" + std::string(pythonPackageVersionMaximumLength - 3 - 4, 'a') + kelvins;
    EXPECT_TRUE(PythonPackageVersion::parse(text).has_value());
    EXPECT_FALSE(PythonPackageVersion::parse(text + "a").has_value());
}

TEST(PythonPackageVersion, LengthLimit) {
    std::string text = "1.0+";
    text += std::string(pythonPackageVersionMaximumLength - text.size(), 'a');
    EXPECT_TRUE(PythonPackageVersion::parse(text).has_value());
    EXPECT_FALSE(PythonPackageVersion::parse(text + "a").has_value());
}

TEST(PythonPackageVersion, Order) {
    // Ascending; every text is strictly below every later one.
    const std::vector<std::string> ascending = {
        "0.9",         "1.0.dev0",  "1.0a0",  "1.0a1.dev0", "1.0a1",
        "1.0a2.post1", "1.0b1",     "1.0rc1", "1.0",        "1.0+abc",
        "1.0+abc.1",   "1.0+1",     "1.0+2",  "1.0+10",     "1.0.post0.dev0",
        "1.0.post0",   "1.0.post1", "1.0.1",  "1.2",        "1.10",
        "2.0",         "1!0.1",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(ascending[i] + " vs " + ascending[j]);
            const PythonPackageVersion a = py(ascending[i]);
            const PythonPackageVersion b = py(ascending[j]);
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a >= b, i >= j);
            EXPECT_EQ(a == b, i == j);
        }
    }
}

TEST(PythonPackageVersion, EqualSpellings) {
    const std::vector<std::vector<std::string>> groups = {
        {"1.0", "1.0.0", "v1.0", "V1.0.0", "0!1.0"},
        {"1.0rc1", "1.0c1", "1.0pre1", "1.0preview1", "1.0-RC-1"},
        {"1.0a0", "1.0alpha", "1.0a"},
        {"1.0a1", "1.0-a-1", "1.0_a_1", "1.0.a.1"},
        {"1.0.post1", "1.0-1", "1.0post1", "1.0.r1", "1.0rev1"},
        {"1.0+1", "1.0+01"},
        {"1.0+ubuntu.1", "1.0+Ubuntu-1", "1.0+UBUNTU_1"},
    };
    for (const auto& group : groups) {
        for (const auto& text : group) {
            SCOPED_TRACE(group.front() + " == " + text);
            EXPECT_EQ(py(group.front()), py(text));
            EXPECT_FALSE(py(group.front()) < py(text));
        }
    }
}

TEST(PythonPackageVersion, DevelopmentReleaseBeforeFinalWhateverItsNumber) {
    // The largest development number still precedes the version without one.
    EXPECT_LT(py("1.0.dev9223372036854775807"), py("1.0"));
    EXPECT_LT(py("1.0.post1.dev9223372036854775807"), py("1.0.post1"));
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// The version grammar written as a regular expression, with one extra group around the
// development segment so that its presence shows. The hand-written reader must accept exactly the
// texts it accepts and read the same fields from them.
constexpr std::string_view grammar =
    R"(^v?(?:(\d+)!)?(\d+(?:\.\d+)*)(?:[-_.]?(a|b|c|rc|alpha|beta|pre|preview)[-_.]?(\d+)?)?)"
    R"((?:(?:-(\d+))|(?:[-_.]?(post|rev|r)[-_.]?(\d+)?))?(?:([-_.]?dev)[-_.]?(\d+)?)?)"
    R"((?:\+([a-z0-9]+(?:[-_.][a-z0-9]+)*))?$)";

std::int64_t number(std::string_view digits) {
    return digits.empty() ? 0 : std::stoll(std::string(digits));
}

TEST(PythonPackageVersion, AgreesWithTheGrammarOnGeneratedTexts) {
    const Regex regex(grammar);
    const std::vector<std::string> tokens = {"0",    "1",   "2",  "10",    "007",  ".",   ".",
                                             "-",    "-",   "_",  "!",     "+",    "v",   "a",
                                             "b",    "c",   "rc", "alpha", "beta", "pre", "preview",
                                             "post", "rev", "r",  "dev",   "x",    "abc"};
    std::mt19937 random(440);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    std::size_t acceptedCount = 0;
    for (int round = 0; round < 20000; ++round) {
        // Most texts start like a version so that the later segments get exercised.
        std::string text = round % 4 == 0 ? "" : "1.0";
        for (int count = length(random); count > 0; --count) {
            text += tokens[pick(random)];
        }
        SCOPED_TRACE(text);
        const auto match = regex.firstMatch(text);
        const bool grammarAccepts = match && match->range().length == text.size();
        const auto version = PythonPackageVersion::parse(text);
        ASSERT_EQ(version.has_value(), grammarAccepts);
        if (!version) {
            continue;
        }
        ++acceptedCount;
        const auto group = [&](std::size_t index) { return match->group(text, index); };
        const auto present = [&](std::size_t index) { return match->groups[index].has_value(); };
        EXPECT_EQ(version->epoch, number(group(1)));
        std::vector<std::int64_t> release;
        std::string_view rest = group(2);
        while (!rest.empty()) {
            const std::size_t dot = rest.find('.');
            release.push_back(number(rest.substr(0, dot)));
            rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        }
        EXPECT_EQ(version->release, release);
        EXPECT_EQ(version->pre.has_value(), present(3));
        if (present(3)) {
            const std::string_view label = group(3);
            const std::int64_t kind = label.starts_with('a') ? 0 : label.starts_with('b') ? 1 : 2;
            EXPECT_EQ(*version->pre, (Pre{kind, number(group(4))}));
        }
        if (present(5)) {
            EXPECT_EQ(version->post, number(group(5)));
        } else if (present(6)) {
            EXPECT_EQ(version->post, number(group(7)));
        } else {
            EXPECT_FALSE(version->post.has_value());
        }
        EXPECT_EQ(version->dev.has_value(), present(8));
        if (present(8)) {
            EXPECT_EQ(*version->dev, number(group(9)));
        }
        EXPECT_EQ(version->local.empty(), !present(10));
    }
    // The generator must reach plenty of versions for the comparison to mean anything.
    EXPECT_GT(acceptedCount, 2000u);
}

} // namespace
} // namespace veltrane
