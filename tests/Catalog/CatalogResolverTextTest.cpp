#include "Veltrane/Catalog/CatalogResolverText.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(CatalogResolverTextTest, FirstTrimmedNonEmptySkipsAbsentAndBlankTexts) {
    EXPECT_EQ(firstTrimmedNonEmpty({std::nullopt, std::string(" \n\t"), std::string("tool "),
                                    std::string("other")}),
              "tool");
    EXPECT_EQ(firstTrimmedNonEmpty({std::nullopt, std::string("  ")}), std::nullopt);
    EXPECT_EQ(firstTrimmedNonEmpty({}), std::nullopt);
}

TEST(CatalogResolverTextTest, SummarizedReleaseNotesCondensesLinesAndWords) {
    const struct {
        std::optional<std::string> notes;
        std::optional<std::string> summary;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::string("\n \n\t\n"), std::nullopt},
        {std::string("  Fixed   a\tcrash.  \n\n\n  Faster\u00a0start \n"),
         std::string("Fixed a crash.\nFaster start")},
        {std::string("\u2022 one\r\n\u2022 two"), std::string("\u2022 one\n\u2022 two")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summarizedReleaseNotes(c.notes), c.summary) << c.notes.value_or("<none>");
    }
}

TEST(CatalogResolverTextTest, SummarizedReleaseNotesKeepsTheFirstFourThousandCharacters) {
    const std::string line(5000, 'x');
    EXPECT_EQ(summarizedReleaseNotes(line), std::string(4000, 'x'));
    // Characters, not bytes: a cut never splits a multi-byte character.
    std::string accented;
    for (int i = 0; i < 4001; ++i) {
        accented += "\u00e9";
    }
    const auto summary = summarizedReleaseNotes(accented);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->size(), 8000U);
}

} // namespace
} // namespace veltrane
