#include "Veltrane/Services/PublicSuffixList.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

// The rules of the worked example: exact x and y.x, wildcard z, exception w.z.
PublicSuffixRules exampleRules() {
    return PublicSuffixRules::parse("x\ny.x\n*.z\n!w.z\n");
}

// A list text with `exactCount` filler rules besides the well-known entries.
std::string listText(std::size_t exactCount, bool withMarker = true) {
    std::string text = "// ===BEGIN ICANN DOMAINS===\ncom\nco.uk\n";
    for (std::size_t i = 3; i < exactCount; ++i) {
        text += fmt::format("filler{}\n", i);
    }
    text += "// ===BEGIN PRIVATE DOMAINS===\ngithub.io\n";
    if (withMarker) {
        text += std::string(PublicSuffixRules::endOfPrivateDomainsMarker) + "\n";
    }
    return text;
}

TEST(PublicSuffixList, RegistrableDomains) {
    const auto rules = exampleRules();
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"v.y.x", "v.y.x"},
        {"u.v.y.x", "v.y.x"},
        {"y.x", std::nullopt},
        {"x", std::nullopt},
        {"a.b.z", "a.b.z"},
        {"c.a.b.z", "a.b.z"},
        {"b.z", std::nullopt},
        {"w.z", "w.z"},
        {"v.w.z", "w.z"},
        {"printer", std::nullopt},
        {"host.unlisted", std::nullopt},
        {"V.Y.X.", "v.y.x"},
    };
    for (const auto& [host, expected] : cases) {
        EXPECT_EQ(PublicSuffixRules::registrableDomain(host, rules), expected) << host;
    }
}

TEST(PublicSuffixList, NormalisedHosts) {
    EXPECT_EQ(PublicSuffixRules::normalizedHost("Example.COM."), "example.com");
    EXPECT_EQ(PublicSuffixRules::normalizedHost("a-1.b2"), "a-1.b2");
    const std::string longLabel(64, 'a');
    for (const std::string& bad : std::vector<std::string>{
             "", "example.com..", "a..b", ".a", longLabel + ".com", "-a.com", "a-.com", "a_b.com",
             "a b.com", "a.com:443", "a.com:", "a.com/x", "user@a.com", "192.168.1.1", "1.2",
             "a.com?q", "[::1]", "caf\xC3\xA9.com"}) {
        EXPECT_EQ(PublicSuffixRules::normalizedHost(bad), std::nullopt) << bad;
    }
    EXPECT_TRUE(PublicSuffixRules::normalizedHost(std::string(63, 'a') + ".com"));
    std::string tooLong;
    while (tooLong.size() < 254) {
        tooLong += "abcdefghi.";
    }
    tooLong.resize(254);
    tooLong.back() = 'b';
    EXPECT_EQ(PublicSuffixRules::normalizedHost(tooLong), std::nullopt);
}

TEST(PublicSuffixList, ParsingTakesTheFirstTokenOfEachLine) {
    const auto rules = PublicSuffixRules::parse(
        "// comment\r\n  \n co.example // trailing words\rBAD_RULE\f*.Wild\u2028!Ex.Wild\n"
        "   // indented comment\nnot_valid! words\n");
    EXPECT_EQ(rules.exact, (std::unordered_set<std::string>{"co.example"}));
    EXPECT_EQ(rules.wildcard, (std::unordered_set<std::string>{"wild"}));
    EXPECT_EQ(rules.exception, (std::unordered_set<std::string>{"ex.wild"}));
}

TEST(PublicSuffixList, ListTextChecks) {
    EXPECT_TRUE(PublicSuffixRules::fromListText(listText(1001)));
    EXPECT_FALSE(PublicSuffixRules::fromListText(listText(1000)));
    EXPECT_FALSE(PublicSuffixRules::fromListText(listText(1001, false)));
    auto missingEntry = listText(1002);
    missingEntry.erase(missingEntry.find("co.uk\n"), 6);
    EXPECT_FALSE(PublicSuffixRules::fromListText(missingEntry));
}

TEST(PublicSuffixList, LoadsTheBundledListOnce) {
    testing::Sandbox sandbox;
    const auto broken = sandbox.writeFile("broken.dat", "com\n");
    FakeMainBundle missing({});
    EXPECT_FALSE(PublicSuffixRules::load(missing));
    FakeMainBundle brokenBundle({}, "/b", {{std::string(publicSuffixListResourceName), broken}});
    EXPECT_FALSE(PublicSuffixRules::load(brokenBundle));

    FakeMainBundle system(
        {}, "/b", {{std::string(publicSuffixListResourceName), VELTRANE_PUBLIC_SUFFIX_LIST}});
    SharedPublicSuffixRules shared(system);
    const auto* rules = shared.rules();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(shared.rules(), rules);
    EXPECT_EQ(PublicSuffixRules::registrableDomain("downloads.example.co.uk", *rules),
              "example.co.uk");
    EXPECT_EQ(PublicSuffixRules::registrableDomain("someone.github.io", *rules),
              "someone.github.io");
    EXPECT_EQ(PublicSuffixRules::registrableDomain("github.io", *rules), std::nullopt);

    SharedPublicSuffixRules none(missing);
    EXPECT_EQ(none.rules(), nullptr);
    EXPECT_EQ(none.rules(), nullptr);
}

} // namespace
} // namespace veltrane
