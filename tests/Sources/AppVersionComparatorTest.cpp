#include "Veltrane/Sources/AppVersionComparator.h"

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Sources/AppVersionSort.h"
#include "Veltrane/Support/Regex.h"

namespace veltrane {
namespace {

using Parts = std::vector<std::string>;

int raw(ComparisonResult result) {
    return toRawValue(result);
}

struct OrderCase {
    std::string a;
    std::string b;
    int expected;
};

// Every case is checked both ways round: swapping the operands must flip the result.
void expectOrder(const OrderCase& c,
                 ComparisonResult (*compare)(std::string_view, std::string_view),
                 const char* name) {
    SCOPED_TRACE(std::string(name) + "('" + c.a + "', '" + c.b + "')");
    EXPECT_EQ(raw(compare(c.a, c.b)), c.expected);
    EXPECT_EQ(raw(compare(c.b, c.a)), -c.expected);
}

TEST(AppVersionComparator, FullComparison) {
    const std::vector<OrderCase> cases = {
        // Commit suffixes: exact spelling, hex digits of either case, 7 to 40 of them.
        {"1.4.2 Commit 3f9c2ab", "1.4.2", 0},
        {"1.4.2 Commit 3F9C2AB", "1.4.2", 0},
        {"1.4.2 Commit 3f9c2ab", "1.4.3", -1},
        {"1.4.2 commit 3f9c2ab", "1.4.2", 1}, // suffix kept: 3, 9, 2 become components
        {"1.4.2 Commit 3f9c2a", "1.4.2", 1},  // six hex digits are too few
        {"1.4.2 Commit 3f9c2ab", "1.4.2 Commit 0000000", 0},
        // Month stamps order as dates; anything else about them falls to the numbers.
        {"2024Mar", "2023Dec", 1},
        {"2024Jan", "2024Mar", -1},
        {"2024Mar", "2024Mar", 0},
        {"2024mar", "2024Dec", 0}, // no month-stamp value: 2024 against 2024
        {"2024Mar", "1.0", 1},
        // Semantic versions with recognized labels.
        {"1.0.0-beta.2", "1.0.0-beta.10", -1},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-rc.1", "1.0.0-beta.11", 1},
        {"1.10", "1.9", 1},
        {"1.0", "1", 0},
        {"1.0.0+build.7", "1.0.0", 0},
        // Publishers' pre-release spellings are rewritten first; the plain numbers would say
        // otherwise in each of these.
        {"2.0b3", "2.0", -1},
        {"2.0b", "2.0", -1},
        {"2.1b4", "2.1b10", -1},
        {"3.0 BETA2", "3.0 BETA10", -1},
        {"3.0-beta2", "3.0", -1},
        {"1.2.3rc1", "1.2.3", -1},
        {"1.2.3 beta", "1.2.3", -1},
        {"1.2.3-4.BETA", "1.2.3-beta.5", -1},
        {"1.2.3 RC", "1.2.3-beta", 1},
        // Unrecognized labels leave the decision to the numeric components.
        {"1.0.0-1", "1.0.0-alpha", 1},
        {"1.2.3-Beta", "1.2.3", 0},
        {"1.2-foo", "1.2", 0},
        {"1.0.0+15", "1.0.0+16", -1},
        {"1.2.3-rc.1+15", "1.2.3-rc.1", 1},
        // Build labels.
        {"1.2.3 (45)", "1.2.3 (46)", -1},
        {"1.2.3 (45)", "1.2.3", 0},
        {"1.2.3 (abc)", "1.2.3 (abd)", -1},
        {"1.2.3 (1.2.3) (45)", "1.2.3 (45)", 0},
        // The version before the labels meets the other text's whole dotted version.
        {"2.0 (15)", "2.0.15", -1},
        // No numbers anywhere: natural order.
        {"", "", 0},
        {"", "1.0", -1},
        {"latest", "1.0", -1},
        {"beta", "alpha", 1},
        // One side a semantic version with recognized labels, the other not: the semantic side
        // meets the other as its release does, and a pre-release loses the tie.
        {"3.0.0-rc.1", "3.0 Final", -1},
        {"3.0.1-beta.1", "3.0 Final", 1},
        {"2.0b3", "2.0 (3)", -1},
        {"1.2.3-Beta", "1.2.3-rc.1", 1},  // "1.2.3-Beta" ranks with "1.2.3"
        {"1.0.0+build.7", "1.0.0+3", -1}, // build metadata never counts
        {"1.0.0+build.7", "1.0.0 (7)", 0},
        // "_rc1" is no pre-release spelling, so its number counts like any other.
        {"1.8.0_rc1", "1.8.0", 1},
        {"1.8.0_rc1", "1.8.0-beta.11", 1},
        // Semantic identifiers order by length first, so long numbers need no 64-bit value.
        {"1.99999999999999999999", "1.5", 1},
        {"1.9223372036854775807", "1.9223372036854775806", 1},
    };
    for (const auto& c : cases) {
        expectOrder(c, &AppVersionComparator::compare, "compare");
    }
}

// The full comparison written out rule by rule, with every pattern run and both texts always
// parsed: `compare` skips look-ups and patterns where it can tell the outcome cheaply, and must
// still agree with this everywhere.
int compareRunningEveryRule(std::string a, std::string b) {
    static const Regex commitSuffix(R"(^([0-9]+(?:\.[0-9]+){1,3}) Commit [0-9a-fA-F]{7,40}$)");
    a = commitSuffix.replacingMatches(a, "$1");
    b = commitSuffix.replacingMatches(b, "$1");
    const auto aMonth = version_text::monthStampValue(a);
    const auto bMonth = version_text::monthStampValue(b);
    if (aMonth && bMonth) {
        return *aMonth < *bMonth ? -1 : (*aMonth > *bMonth ? 1 : 0);
    }
    auto aVersion = detail::parseSemanticVersionRunningEveryStep(a);
    auto bVersion = detail::parseSemanticVersionRunningEveryStep(b);
    if (aVersion && !SemanticAppVersion::hasRecognizedLabels(*aVersion)) {
        aVersion.reset();
    }
    if (bVersion && !SemanticAppVersion::hasRecognizedLabels(*bVersion)) {
        bVersion.reset();
    }
    if (aVersion && bVersion) {
        return raw(SemanticAppVersion::compare(*aVersion, *bVersion));
    }
    if (!aVersion && !bVersion) {
        return raw(AppVersionComparator::basicCompare(a, b));
    }
    // One semantic side: read as the numbers and dots it starts with; a pre-release loses a tie.
    const auto release = [](const std::string& text) {
        return text.substr(0, text.find_first_not_of("0123456789."));
    };
    const int result = raw(
        AppVersionComparator::basicCompare(aVersion ? release(a) : a, bVersion ? release(b) : b));
    const auto& version = aVersion ? *aVersion : *bVersion;
    if (result != 0 || version.prerelease.empty()) {
        return result;
    }
    return aVersion ? -1 : 1;
}

// Version texts of every kind the comparison tells apart, and random ones built from the pieces
// its rules look at.
std::vector<std::string> generatedComparisonTexts() {
    std::vector<std::string> texts = {"1",
                                      "1.0",
                                      "1.0.0",
                                      "0",
                                      "0.9",
                                      "1.10",
                                      "10",
                                      "01.2",
                                      "1.2.3.4",
                                      "1..2",
                                      "1.",
                                      "1.2.00",
                                      "2.0b3",
                                      "2.0",
                                      "",
                                      "latest",
                                      "2024Mar",
                                      "2023Dec",
                                      "1.4.2 Commit 3f9c2ab",
                                      "1.4.2 commit 3f9c2ab",
                                      "1.2.3 (45)",
                                      "1.2.3 (1.2.3) (46)",
                                      "1.0.0+15",
                                      "1.0.0-rc.1",
                                      "3.0 BETA2",
                                      " 1.2",
                                      "1.2 ",
                                      "3.0 Final",
                                      "3.0.0-rc.1",
                                      "1.8.0_rc1",
                                      "1.8.0-beta.11",
                                      "1.0.0+build.7"};
    const std::vector<std::string> pieces = {
        "1",   "2",     "0",    "10", "01",    ".",      ".",
        ".",   "-",     "+",    " ",  "b",     "beta",   "BETA",
        "rc",  "alpha", "Beta", "x",  " (45)", " (abc)", " Commit 3f9c2ab",
        "Mar", "\n"};
    std::mt19937 random(77);
    std::uniform_int_distribution<std::size_t> count(0, 6);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (std::size_t index = 0; index < 373; ++index) {
        std::string text = index % 3 == 0 ? "2024" : "1.";
        for (std::size_t piece = count(random); piece > 0; --piece) {
            text += pieces[pick(random)];
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(AppVersionComparator, ShortcutsChangeNoComparison) {
    const std::vector<std::string> texts = generatedComparisonTexts();
    std::mt19937 random(78);
    SemanticAppVersionParseCache cache;
    std::uniform_int_distribution<std::size_t> pickText(0, texts.size() - 1);
    for (int index = 0; index < 20000; ++index) {
        const auto& a = texts[pickText(random)];
        const auto& b =
            texts[index < 1000 ? static_cast<std::size_t>(index) % texts.size() : pickText(random)];
        ASSERT_EQ(raw(AppVersionComparator::compare(a, b, cache)), compareRunningEveryRule(a, b))
            << "'" << a << "' against '" << b << "'";
    }
}

TEST(AppVersionComparator, CommitSuffixBeforeFinalLineBreak) {
    // Anchored patterns match before a final line break, so the suffix goes and the break stays.
    EXPECT_EQ(raw(AppVersionComparator::compare("1.4.2 Commit 3f9c2ab\n", "1.4.2")), 0);
}

TEST(AppVersionComparator, BasicComparisonSkipsSuffixMonthAndSemanticRules) {
    const std::vector<OrderCase> cases = {
        {"2.0b3", "2.0", 1},
        {"1.4.2 Commit 3f9c2ab", "1.4.2", 1},
        {"1.0.0-rc.1", "1.0.0", 1},
        {"2024Jan", "2024Mar", 0},
        {"1.2.3 (45)", "1.2.3 (46)", -1},
        {"1.2 (45)", "1.2.0", 1}, // build labels undecided: 1, 2, 45 against 1, 2, 0
        {"", "", 0},
    };
    for (const auto& c : cases) {
        expectOrder(c, &AppVersionComparator::basicCompare, "basicCompare");
    }
}

TEST(AppVersionComparator, NumericComponents) {
    const std::vector<OrderCase> cases = {
        {"1.10", "1.9", 1},
        {"1.0", "1", 0},
        {"2.0 (15)", "2.0.15", 0},
        {"v2-build7", "2.7", 0},
        {"1.2.3", "1.2.3.0.0", 0},
        {"beta", "alpha", 1},
        {"Beta", "alpha", 1}, // natural order ignores case
        {"", "", 0},
        {"", "0", 0}, // "0" has a component, so no natural-order fallback
        // Other numerals are number characters but do not convert: "١" splits nothing and counts
        // for nothing, and "1²" is one run that is skipped whole.
        {"1.\u0661.2", "1.2", 0},
        {"1\u00B2.5", "5", 0},
        {"9223372036854775807", "9223372036854775806", 1},
        {"9223372036854775808", "0", 0},
        // More than eight components.
        {"1.2.3.4.5.6.7.8.9.10", "1.2.3.4.5.6.7.8.9.11", -1},
    };
    for (const auto& c : cases) {
        expectOrder(c, &AppVersionComparator::compareNumericComponents, "compareNumericComponents");
    }
}

TEST(AppVersionComparator, VersionAndBuildParts) {
    struct Case {
        std::string a;
        std::string b;
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"1.2.3", "1.2.4", std::nullopt}, // neither has build labels
        {"1.2.3 (45)", "1.2.3", 0},
        {"01.02.3 (45)", "1.2.3", 0},
        {"1.2.3 (45)", " 01.2.3 ", 0},
        {"1.2 (45)", "1.2.0", std::nullopt},
        {"1.2.4 (1)", "1.2.3 (99)", 1},
        {"1.2.3 (45)", "latest", std::nullopt},
        {"1.2.3 (45)", "1.2.3b", std::nullopt},
        {"1.2.3 (ABC)", "1.2.3 (abc)", 0},
        {"1.2.3 (45) (arm64)", "1.2.3 (45) (ARM64)", 0},
        {"1.2.3 (a) (b)", "1.2.3 (c)", std::nullopt},
        {"1.2.3 (1.2.3) (45)", "1.2.3 (45)", 0},
        {"1.2.3 (01.2.3) (45)", "1.2.3 (46)", -1},
        {"1.2.3 (45) beta", "1.2.3 (46)", std::nullopt}, // trailing text: no build labels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.a + "' against '" + c.b + "'");
        const auto forward = AppVersionComparator::compareVersionAndBuildParts(c.a, c.b);
        const auto backward = AppVersionComparator::compareVersionAndBuildParts(c.b, c.a);
        ASSERT_EQ(forward.has_value(), c.expected.has_value());
        ASSERT_EQ(backward.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(raw(*forward), *c.expected);
            EXPECT_EQ(raw(*backward), -*c.expected);
        }
    }
}

TEST(AppVersionComparator, IsNewer) {
    EXPECT_TRUE(AppVersionComparator::isNewer("1.1", "1.0"));
    EXPECT_FALSE(AppVersionComparator::isNewer("1.0", "1.0"));
    EXPECT_FALSE(AppVersionComparator::isNewer("1.0", "1.1"));
    // "1.0" compares newer than the empty text, but an empty side never makes an update.
    ASSERT_EQ(raw(AppVersionComparator::compare("1.0", "")), 1);
    EXPECT_FALSE(AppVersionComparator::isNewer("1.0", ""));
    EXPECT_FALSE(AppVersionComparator::isNewer("", ""));
}

TEST(AppVersionComparator, PreReleaseIsNeverNewerThanItsRelease) {
    // The pre-release spellings the semantic parse reads, and the ways publishers write the
    // release they lead to.
    const std::vector<std::string> preReleases = {
        "3.0.0-rc.1",      "3.0-rc.1",      "3.0b2",       "3.0b",
        "3.0 BETA2",       "3.0BETA",       "3.0-beta2",   "3.0.0rc1",
        "3.0.0 beta",      "3.0.0-4.BETA",  "3.0PREVIEW3", "3.0.0-alpha",
        "3.0.0-nightly.5", "3.0.0-canary7", "3-dev",       "3.0.0-rc.1+build.5",
        "3.0.0-pre"};
    const std::vector<std::string> releases = {"3",
                                               "3.0",
                                               "3.0.0",
                                               "03.0",
                                               "3.0.0.0",
                                               "3.0 Final",
                                               "3.0.0 Final",
                                               " 3.0.0 ",
                                               "3.0.0+build.7",
                                               "3.0.0+15",
                                               "3.0.0 (512)",
                                               "3.0 (512)",
                                               "3.0.0 (3.0.0)",
                                               "3.0.0 Commit 3f9c2ab"};
    for (const auto& preRelease : preReleases) {
        for (const auto& release : releases) {
            SCOPED_TRACE("'" + preRelease + "' against '" + release + "'");
            EXPECT_EQ(raw(AppVersionComparator::compare(preRelease, release)), -1);
            EXPECT_EQ(raw(AppVersionComparator::compare(release, preRelease)), 1);
            EXPECT_FALSE(AppVersionComparator::isNewer(preRelease, release));
            EXPECT_TRUE(AppVersionComparator::isNewer(release, preRelease));
        }
    }
    // A pre-release of a later version is still newer.
    EXPECT_TRUE(AppVersionComparator::isNewer("3.0.1-rc.1", "3.0 Final"));
    EXPECT_TRUE(AppVersionComparator::isNewer("3.1b1", "3.0.0 (512)"));
}

// Chains where the semantic and the basic rules meet must not close into a circle.
TEST(AppVersionComparator, MixedFormsOrderConsistently) {
    const std::vector<std::vector<std::string>> ascending = {
        {"1.8.0-beta.11", "1.8.0", "1.8.0_rc1"},
        {"3.0.0-rc.1", "3.0.0", "3.0.0.1"},
        {"1.0.0-alpha", "1.0.0", "1.0.0-1"},
        {"1.0.0", "1.0.0+3", "1.0.0+15"},
    };
    for (const auto& chain : ascending) {
        for (std::size_t lower = 0; lower < chain.size(); ++lower) {
            for (std::size_t higher = lower + 1; higher < chain.size(); ++higher) {
                SCOPED_TRACE("'" + chain[lower] + "' against '" + chain[higher] + "'");
                EXPECT_EQ(raw(AppVersionComparator::compare(chain[lower], chain[higher])), -1);
                EXPECT_EQ(raw(AppVersionComparator::compare(chain[higher], chain[lower])), 1);
            }
        }
    }
    // Texts of one rank rank together, and all of them above the same pre-release.
    struct SameRank {
        std::vector<std::string> texts;
        std::string preRelease;
    };
    const std::vector<SameRank> groups = {
        {{"3.0 Final", "3.0.0", "3.0"}, "3.0.0-rc.1"},
        {{"1.0.0+build.7", "1.0.0", "1.0.0 (7)"}, "1.0.0-rc.1"},
        {{"1.2.3-Beta", "1.2.3"}, "1.2.3-beta.1"},
    };
    for (const auto& group : groups) {
        for (const auto& a : group.texts) {
            for (const auto& b : group.texts) {
                EXPECT_EQ(raw(AppVersionComparator::compare(a, b)), 0)
                    << "'" << a << "' against '" << b << "'";
            }
            EXPECT_EQ(raw(AppVersionComparator::compare(group.preRelease, a)), -1)
                << "'" << group.preRelease << "' against '" << a << "'";
        }
    }
}

TEST(AppVersionComparator, IsNewerOffer) {
    struct Case {
        std::string offer;
        std::string version;
        std::string build;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"5.2.5200", "5.2", "5200", false}, // version and build run together
        {"5.2.5201", "5.2", "5200", true},
        {"2.3.4570", "2.3.1", "2.3.4567", true},
        {"2.3.4560", "2.3.1", "2.3.4567", false},
        {"2.3.4567", "2.3.1", "2.3.4567", false},
        {"5.3", "5.2", "5200", true},
        {"1.5", "1.4", "", true},
        {"1.4", "1.4", "77", false},
        // No installed version: the trimmed build stands in, and any newer offer is an update.
        {"200", "", "150", true},
        {"2.0", " \n", " 1.0 ", true},
        {"2.0", "", "150", false},
        {"2.0", "", "", false},
        {"", "1.0", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("offer '" + c.offer + "', version '" + c.version + "', build '" + c.build +
                     "'");
        EXPECT_EQ(AppVersionComparator::isNewerOffer(c.offer, c.version, c.build), c.expected);
    }
}

TEST(AppVersionComparator, IsBuildNumberOffer) {
    struct Case {
        std::string offer;
        std::string version;
        std::string build;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"5200", "5.2", "5200", true},           // the offer is the build
        {"5.2.5200", "5.2", "5200", true},       // version followed by build
        {"2.3.4570", "2.3.1", "2.3.4567", true}, // shares two leading components with both
        {"2.4.4570", "2.3.1", "2.3.4567", false},
        {"2.3.9", "2.3", "2.3.4", false}, // a two-part version leaves one shared component
        {"5.3", "5.2", "5200", false},
        {"", "5.2", "5200", false},
        {"5.2.5200", "", "5200", false},
        {"5.2.5200", "5.2", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("offer '" + c.offer + "', version '" + c.version + "', build '" + c.build +
                     "'");
        EXPECT_EQ(AppVersionComparator::isBuildNumberOffer(c.offer, c.version, c.build),
                  c.expected);
    }
}

TEST(AppVersionComparator, ListOperationsUseBasicComparison) {
    const std::vector<std::string> versions = {"1.0", "2.0 (5)", "2.5b1"};
    EXPECT_TRUE(AppVersionComparator::listContainsVersion(versions, "2.0"));
    EXPECT_TRUE(AppVersionComparator::listContainsVersion(versions, "1.0.0"));
    EXPECT_FALSE(AppVersionComparator::listContainsVersion(versions, "1.5"));
    EXPECT_FALSE(AppVersionComparator::listContainsVersion({}, "1.0"));

    EXPECT_TRUE(AppVersionComparator::listHasNewerVersion(versions, "1.5"));
    EXPECT_FALSE(AppVersionComparator::listHasNewerVersion(versions, "3.0"));
    EXPECT_FALSE(AppVersionComparator::listHasNewerVersion({}, "1.0"));
    // The full comparison would rank "2.5b1" below "2.5"; the basic one reads 2, 5, 1 above it.
    EXPECT_TRUE(AppVersionComparator::listHasNewerVersion(versions, "2.5"));
    EXPECT_FALSE(AppVersionComparator::listHasNewerVersion({"2.5"}, "2.5b1"));
}

// ---- Sorting ------------------------------------------------------------------------------

TEST(AppVersionSortKey, KeysCompareAsTheirTextsDo) {
    std::vector<std::string> texts = generatedComparisonTexts();
    for (const char* text : {"3.0b2",
                             "3.0 BETA2",
                             "3.0.0 (512)",
                             "1.2.3 (abc)",
                             "1.2.3 (abd)",
                             "1.2.3 (a) (b)",
                             "2024Jan",
                             "beta",
                             "alpha",
                             "1.0.0-1",
                             "1.2 (45)",
                             "1.2.0",
                             "1.2.3 (45)",
                             "1.2.3.4 (5)",
                             "1.2.4 (1)",
                             "1.\u0662.3 (45)",
                             "3",
                             "3 (4)",
                             "1.2.3-beta.1 (2)",
                             "1.99999999999999999999",
                             "1.9999999999999999999-rc.1",
                             "1.999999999999999999",
                             "1.9223372036854775808"}) {
        texts.emplace_back(text);
    }
    std::vector<AppVersionSortKey> keys;
    for (const auto& text : texts) {
        keys.emplace_back(text);
    }
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = 0; b < texts.size(); ++b) {
            ASSERT_EQ(raw(AppVersionSortKey::compare(keys[a], keys[b])),
                      raw(AppVersionComparator::compare(texts[a], texts[b])))
                << "'" << texts[a] << "' against '" << texts[b] << "'";
        }
    }
}

TEST(AppVersionSort, OldestFirstAndStable) {
    struct Release {
        std::string version;
        int id;
    };
    std::vector<Release> releases = {{"2.0", 0},    {"1", 1},          {"1.0.0-rc.1", 2},
                                     {"1.0", 3},    {"3.0 Final", 4},  {"1.0.0+build.7", 5},
                                     {"0.9", 6},    {"3.0.0-rc.1", 7}, {"1.0.0", 8},
                                     {"latest", 9}, {"3.0.0", 10},     {"1.0b2", 11}};
    sortByVersion(releases, [](const Release& release) { return release.version; });
    std::vector<int> ids;
    for (const auto& release : releases) {
        ids.push_back(release.id);
    }
    // Versions of one rank keep their input order: 1, 1.0, 1.0.0+build.7, 1.0.0 and 3.0 Final,
    // 3.0.0.
    EXPECT_EQ(ids, (std::vector<int>{9, 6, 11, 2, 1, 3, 5, 8, 0, 7, 4, 10}));

    std::vector<std::string> texts = {"1.8.0", "1.8.0_rc1", "1.8.0-beta.11"};
    sortVersionTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"1.8.0-beta.11", "1.8.0", "1.8.0_rc1"}));

    std::vector<std::string> none;
    sortVersionTexts(none);
    EXPECT_TRUE(none.empty());
}

// The order has texts that rank with a third but not with each other ("1.2 (45)", "1.2",
// "1.2.0"); the sort must still give a permutation in which nothing is older than its
// predecessor.
TEST(AppVersionSort, WellDefinedWhereTheOrderIsNotTransitive) {
    ASSERT_EQ(raw(AppVersionComparator::compare("1.2 (45)", "1.2")), 0);
    ASSERT_EQ(raw(AppVersionComparator::compare("1.2", "1.2.0")), 0);
    ASSERT_EQ(raw(AppVersionComparator::compare("1.2 (45)", "1.2.0")), 1);

    std::vector<std::string> texts = generatedComparisonTexts();
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(texts.begin(), texts.end(), random);
        std::vector<std::string> sorted = texts;
        sortVersionTexts(sorted);
        for (std::size_t index = 1; index < sorted.size(); ++index) {
            ASSERT_NE(raw(AppVersionComparator::compare(sorted[index], sorted[index - 1])), -1)
                << "'" << sorted[index] << "' after '" << sorted[index - 1] << "'";
        }
        std::vector<std::string> expected = texts;
        std::sort(expected.begin(), expected.end());
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, expected);
    }
}

TEST(AppVersionSort, MergeOrderIsAPermutationWhateverTheAnswers) {
    std::mt19937 random(9);
    std::bernoulli_distribution coin;
    for (const std::size_t count : {0u, 1u, 2u, 7u, 64u, 1000u}) {
        auto order =
            stableMergeOrder(count, [&](std::size_t, std::size_t) { return coin(random); });
        std::sort(order.begin(), order.end());
        for (std::size_t index = 0; index < count; ++index) {
            ASSERT_EQ(order[index], index) << count << " positions";
        }
    }
}

// ---- Semantic versions --------------------------------------------------------------------

TEST(SemanticAppVersion, Parse) {
    struct Case {
        std::string text;
        std::optional<SemanticAppVersion> expected;
    };
    const std::vector<Case> cases = {
        {"1.2", SemanticAppVersion{{"1", "2", "0"}, {}, {}}},
        {"1", SemanticAppVersion{{"1", "0", "0"}, {}, {}}},
        {"0.0.0", SemanticAppVersion{{"0", "0", "0"}, {}, {}}},
        {"2.1b4", SemanticAppVersion{{"2", "1", "0"}, {"beta", "4"}, {}}},
        {"2.1b", SemanticAppVersion{{"2", "1", "0"}, {"beta"}, {}}},
        {"1.2.3-foo", SemanticAppVersion{{"1", "2", "3"}, {"foo"}, {}}},
        {"1.2.3-Beta", SemanticAppVersion{{"1", "2", "3"}, {"Beta"}, {}}},
        {"3.0 BETA2", SemanticAppVersion{{"3", "0", "0"}, {"beta", "2"}, {}}},
        {"3.0-beta2", SemanticAppVersion{{"3", "0", "0"}, {"beta", "2"}, {}}},
        {"2.0PREVIEW3", SemanticAppVersion{{"2", "0", "0"}, {"preview", "3"}, {}}},
        {"1.2.3 RC", SemanticAppVersion{{"1", "2", "3"}, {"rc"}, {}}},
        {"1.2.3-4.BETA", SemanticAppVersion{{"1", "2", "3"}, {"beta", "4"}, {}}},
        {"1.2.3-4.NIGHTLY", SemanticAppVersion{{"1", "2", "3"}, {"nightly", "4"}, {}}},
        {"1.2.3rc1", SemanticAppVersion{{"1", "2", "3"}, {"rc", "1"}, {}}},
        {"1.2.3 alpha", SemanticAppVersion{{"1", "2", "3"}, {"alpha"}, {}}},
        {"1.2.3-0", SemanticAppVersion{{"1", "2", "3"}, {"0"}, {}}},
        {"1.2.3-0a", SemanticAppVersion{{"1", "2", "3"}, {"0a"}, {}}},
        {"1.0.0+build.7", SemanticAppVersion{{"1", "0", "0"}, {}, {"build", "7"}}},
        {"1.2.3-rc.1+exp.sha.5114f85",
         SemanticAppVersion{{"1", "2", "3"}, {"rc", "1"}, {"exp", "sha", "5114f85"}}},
        {"1.2.3-beta-1", SemanticAppVersion{{"1", "2", "3"}, {"beta-1"}, {}}},
        {"1.2.3-BETA", SemanticAppVersion{{"1", "2", "3"}, {"beta"}, {}}},
        {"1.2-foo", std::nullopt}, // two parts stand only with recognized labels
        {"1.2+15", std::nullopt},
        {"1.2.3-01", std::nullopt},
        {"v1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.2.3 (45)", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"1.2.3\n", std::nullopt},
        {"2.1b4\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(SemanticAppVersion::parse(c.text), c.expected);
    }
}

// `parse` skips rewrite steps that cannot match the text in hand and answers plain dotted
// numbers without a pattern; the result must always be what running every step gives.
TEST(SemanticAppVersion, PrechecksChangeNoParse) {
    std::vector<std::string> texts = {
        "1.2.3",       "1.2",          "1",
        "0",           "00",           "01",
        "1.02",        "1.2.3.4",      ".1",
        "1.",          "1..2",         "2.1b4",
        "2.1b",        "2.1bb",        "2.1.3.4b5",
        "1.2.3b",      "1.2.3-b",      "1.2.3-4.BETA",
        "1.2-4.BETA",  "1.2.3-4.beta", "3.0 BETA2",
        "3.0-BETA",    "3.0BETA",      "3.0 BETA",
        "3.0  BETA",   "3.0 Beta2",    "3.0-beta2",
        "3.0-beta",    "1.2.3alpha1",  "1.2alpha1",
        "1.2.3 alpha", "1.2.3  alpha", "1.2 alpha",
        "1.2.3 rc",    "1.2.3-RC.1",   "1.0.0+15",
        "1.0.0+b.7",   "1.0.0-rc+b",   "1.0.0-+",
        "1.0.0+",      "1.2.3-01",     "1.2.3-0",
        "v1.2",        "1.2.3 ",       " 1.2.3",
        "1.2.3\n",     "2.1b4\n",      "3.0 BETA2\r\n",
        "1.2.3\u2028", "1.2.3-\u00E9", "1.4.2 Commit 3f9c2ab",
        "2024Mar",     "latest",       "",
        "1.2.3 (45)",
    };
    // Deterministic random texts built from the pieces the patterns care about.
    const std::vector<std::string> pieces = {
        "1",       "2",       "0",       "10",      "01",   ".",    ".",     ".",     "-",     "-",
        "+",       " ",       "b",       "b",       "beta", "BETA", "alpha", "ALPHA", "rc",    "RC",
        "nightly", "NIGHTLY", "preview", "PREVIEW", "pre",  "Beta", "x",     "\n",    "\u00E9"};
    std::mt19937 random(20240301);
    std::uniform_int_distribution<std::size_t> count(0, 7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int index = 0; index < 20000; ++index) {
        std::string text = (index % 2 == 0) ? "1.2" : "3";
        for (std::size_t piece = count(random); piece > 0; --piece) {
            text += pieces[pick(random)];
        }
        texts.push_back(std::move(text));
    }
    int parsed = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE("'" + text + "'");
        const auto expected = detail::parseSemanticVersionRunningEveryStep(text);
        ASSERT_EQ(SemanticAppVersion::parse(text), expected);
        parsed += expected.has_value() ? 1 : 0;
    }
    // The random texts reach the successful paths too, not only failures.
    EXPECT_GT(parsed, 500);
}

TEST(SemanticAppVersion, HasRecognizedLabels) {
    struct Case {
        Parts prerelease;
        Parts buildMetadata;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{"beta"}, {}, true},
        {{"rc2"}, {}, true},
        {{"preview3"}, {}, true}, // also begins with "pre"; the longer word qualifies
        {{"canary", "7"}, {}, true},
        {{"rc\u0663"}, {}, true}, // any number character may follow
        {{"Beta"}, {}, false},
        {{"betax"}, {}, false},
        {{"beta2x"}, {}, false},
        {{"1"}, {}, false},
        {{"foo", "beta"}, {}, false}, // only the first identifier counts
        {{}, {"15"}, false},
        {{}, {"build", "15"}, true},
        {{}, {"15b"}, true},
        {{"rc1"}, {"15"}, false},
    };
    for (const auto& c : cases) {
        const SemanticAppVersion version{{"1", "0", "0"}, c.prerelease, c.buildMetadata};
        SCOPED_TRACE(::testing::PrintToString(c.prerelease) + " + " +
                     ::testing::PrintToString(c.buildMetadata));
        EXPECT_EQ(SemanticAppVersion::hasRecognizedLabels(version), c.expected);
    }
}

TEST(SemanticAppVersion, Precedence) {
    struct Case {
        SemanticAppVersion a;
        SemanticAppVersion b;
        int expected;
    };
    const std::vector<Case> cases = {
        {{{"1", "10", "0"}, {}, {}}, {{"1", "9", "0"}, {}, {}}, 1},
        {{{"2", "0", "0"}, {}, {}}, {{"10", "0", "0"}, {}, {}}, -1},
        {{{"1", "0", "0"}, {}, {}}, {{"1", "0", "0"}, {"alpha"}, {}}, 1},
        {{{"1", "0", "0"}, {"1"}, {}}, {{"1", "0", "0"}, {"alpha"}, {}}, -1},
        {{{"1", "0", "0"}, {"beta", "2"}, {}}, {{"1", "0", "0"}, {"beta", "10"}, {}}, -1},
        {{{"1", "0", "0"}, {"beta", "10"}, {}}, {{"1", "0", "0"}, {"beta", "9a"}, {}}, -1},
        {{{"1", "0", "0"}, {"rc"}, {}}, {{"1", "0", "0"}, {"beta"}, {}}, 1},
        {{{"1", "0", "0"}, {"Beta"}, {}}, {{"1", "0", "0"}, {"alpha"}, {}}, -1}, // case counts
        {{{"1", "0", "0"}, {"alpha"}, {}}, {{"1", "0", "0"}, {"alpha", "1"}, {}}, -1},
        {{{"1", "0", "0"}, {"rc"}, {"a"}}, {{"1", "0", "0"}, {"rc"}, {"b", "c"}}, 0},
        {{{"1", "0"}, {}, {}}, {{"1", "0", "0"}, {}, {}}, 0}, // a hand-made short core
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a.core) + ::testing::PrintToString(c.a.prerelease) +
                     " against " + ::testing::PrintToString(c.b.core) +
                     ::testing::PrintToString(c.b.prerelease));
        EXPECT_EQ(raw(SemanticAppVersion::compare(c.a, c.b)), c.expected);
        EXPECT_EQ(raw(SemanticAppVersion::compare(c.b, c.a)), -c.expected);
    }
}

TEST(SemanticAppVersion, EqualityAndHash) {
    const SemanticAppVersion a{{"1", "2", "3"}, {"rc", "1"}, {}};
    const SemanticAppVersion moved{{"1", "2", "3"}, {"rc"}, {"1"}};
    EXPECT_EQ(a, *SemanticAppVersion::parse("1.2.3-rc.1"));
    EXPECT_EQ(std::hash<SemanticAppVersion>{}(a),
              std::hash<SemanticAppVersion>{}(*SemanticAppVersion::parse("1.2.3-rc.1")));
    EXPECT_NE(a, moved);
    // The same identifiers in another field are another value and should not collide.
    EXPECT_NE(std::hash<SemanticAppVersion>{}(a), std::hash<SemanticAppVersion>{}(moved));
}

// ---- Parse cache --------------------------------------------------------------------------

TEST(SemanticAppVersionParseCache, LongTextsAreParsedButNeverCached) {
    SemanticAppVersionParseCache cache;
    const std::string atLimit = "1.2.3-" + std::string(250, 'a');
    const std::string overLimit = atLimit + "a";
    ASSERT_EQ(atLimit.size(), 256u);
    ASSERT_EQ(overLimit.size(), 257u);

    const auto parsed = cache.parsedVersion(overLimit);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->prerelease, Parts{overLimit.substr(6)});
    EXPECT_FALSE(cache.contains(overLimit));
    // Not even an explicit store keeps it.
    cache.store(overLimit, std::nullopt);
    EXPECT_FALSE(cache.contains(overLimit));
    EXPECT_TRUE(cache.parsedVersion(overLimit));

    EXPECT_TRUE(cache.parsedVersion(atLimit));
    EXPECT_TRUE(cache.contains(atLimit));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(SemanticAppVersionParseCache, EvictsOldestFirstEvenAfterALookUp) {
    SemanticAppVersionParseCache cache;
    const auto text = [](std::size_t index) { return "1.0." + std::to_string(index); };
    for (std::size_t index = 0; index < SemanticAppVersionParseCache::maximumEntries; ++index) {
        ASSERT_TRUE(cache.parsedVersion(text(index)));
    }
    EXPECT_EQ(cache.count(), 512u);
    // A hit does not refresh the entry.
    EXPECT_TRUE(cache.parsedVersion(text(0)));

    EXPECT_FALSE(cache.parsedVersion("latest")); // the 513th text, a failed parse
    EXPECT_FALSE(cache.contains(text(0)));
    EXPECT_TRUE(cache.contains(text(1)));
    EXPECT_TRUE(cache.contains("latest"));
    EXPECT_EQ(cache.count(), 512u);

    cache.store("2.0", std::nullopt);
    EXPECT_FALSE(cache.contains(text(1)));
    EXPECT_TRUE(cache.contains(text(2)));
    EXPECT_EQ(cache.count(), 512u);
}

TEST(SemanticAppVersionParseCache, FirstStoreWinsAndFailuresAreKept) {
    SemanticAppVersionParseCache cache;
    const SemanticAppVersion other{{"9", "0", "0"}, {}, {}};

    // A failed parse is remembered as such.
    EXPECT_FALSE(cache.parsedVersion("latest"));
    EXPECT_TRUE(cache.contains("latest"));
    cache.store("latest", other);
    EXPECT_FALSE(cache.parsedVersion("latest"));

    // A stored value is served as it stands, even when parsing would disagree.
    cache.store("1.2.3", std::nullopt);
    cache.store("1.2.3", SemanticAppVersion::parse("1.2.3"));
    EXPECT_FALSE(cache.parsedVersion("1.2.3"));
    cache.store("2.0.0", other);
    EXPECT_EQ(cache.parsedVersion("2.0.0"), other);

    // Keys are the exact texts.
    EXPECT_TRUE(cache.parsedVersion("1.2.4"));
    EXPECT_FALSE(cache.contains(" 1.2.4"));
    EXPECT_FALSE(cache.parsedVersion(" 1.2.4"));
    EXPECT_TRUE(cache.contains(" 1.2.4"));

    EXPECT_EQ(&SemanticAppVersionParseCache::shared(), &SemanticAppVersionParseCache::shared());
}

TEST(SemanticAppVersionParseCache, FullComparisonReadsThroughTheCache) {
    SemanticAppVersionParseCache cache;
    cache.store("1.2.3-rc.1", SemanticAppVersion{{"9", "0", "0"}, {"rc", "1"}, {}});
    EXPECT_EQ(raw(AppVersionComparator::compare("1.2.3-rc.1", "2.0.0-rc.1", cache)), 1);
    EXPECT_TRUE(cache.contains("2.0.0-rc.1"));
    EXPECT_EQ(raw(AppVersionComparator::compare("1.2.3-rc.1", "2.0.0-rc.1")), -1);
}

TEST(SemanticAppVersionParseCache, ConcurrentComparisons) {
    // More distinct texts than the cache holds, so threads evict while others read.
    std::vector<std::string> texts = {"1.0",       "1.0.1",      "2.0b3",
                                      "3.0 BETA2", "1.2.3 (45)", "2024Mar",
                                      "latest",    "",           "1.4.2 Commit 3f9c2ab"};
    for (int index = 0; index < 700; ++index) {
        texts.push_back("1." + std::to_string(index % 50) + "." + std::to_string(index) +
                        (index % 3 == 0 ? "-rc." + std::to_string(index % 7) : ""));
    }
    std::vector<int> expected;
    {
        SemanticAppVersionParseCache single;
        for (std::size_t index = 0; index < texts.size(); ++index) {
            expected.push_back(raw(AppVersionComparator::compare(
                texts[index], texts[(index * 7 + 3) % texts.size()], single)));
        }
    }

    SemanticAppVersionParseCache cache;
    constexpr int threadCount = 8;
    std::vector<std::vector<int>> results(threadCount);
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < threadCount; ++thread) {
            threads.emplace_back([&, thread] {
                for (int round = 0; round < 3; ++round) {
                    for (std::size_t index = 0; index < texts.size(); ++index) {
                        const auto shifted =
                            (index + static_cast<std::size_t>(thread) * 97) % texts.size();
                        const int result = raw(AppVersionComparator::compare(
                            texts[shifted], texts[(shifted * 7 + 3) % texts.size()],
                            thread % 2 == 0 ? cache : SemanticAppVersionParseCache::shared()));
                        if (round == 0) {
                            results[thread].push_back(result);
                        } else if (result != results[thread][index]) {
                            results[thread][index] = 99; // flagged below
                        }
                    }
                }
            });
        }
    }
    for (int thread = 0; thread < threadCount; ++thread) {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            const auto shifted = (index + static_cast<std::size_t>(thread) * 97) % texts.size();
            ASSERT_EQ(results[thread][index], expected[shifted]) << "thread " << thread;
        }
    }
    EXPECT_LE(cache.count(), SemanticAppVersionParseCache::maximumEntries);
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

TEST(CurrentMacOSVersionString, AlwaysWritesThePatchNumber) {
    FakeHostFacts host;
    host.facts.operatingSystemVersion = {14, 5, 0};
    EXPECT_EQ(currentMacOSVersionString(host), "14.5.0");
    host.facts.operatingSystemVersion = {15, 1, 2};
    EXPECT_EQ(currentMacOSVersionString(host), "15.1.2");
    EXPECT_EQ(currentMacOSVersionString(), "15.0.0");
}

} // namespace
} // namespace veltrane
