#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEntry.h"

namespace veltrane {
namespace {

// Every entry is built through one function, so the notes a source reports reach the inventory
// only in their cleaned form.
TEST(CatalogEntryReleaseNotes, BuiltEntriesCarryTheCleanedSummary) {
    const struct {
        std::optional<std::string> reported;
        std::optional<std::string> stored;
    } cases[] = {
        {"<p>Faster &amp;amp; safer</p><ul><li>Fix</li></ul><script>x()</script>",
         "Faster & safer\nFix"},
        {"## Changes\n- Kept <b>as</b> Markdown\n", "## Changes\n- Kept <b>as</b> Markdown"},
        {"<p> </p><!-- nothing -->", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        CatalogEntry fields;
        fields.bundleIdentifier = "com.example.app";
        fields.latestVersion = "2.0";
        fields.releaseNotesSummary = c.reported;
        const CatalogEntry entry = makeCatalogEntry(fields);
        EXPECT_EQ(entry.releaseNotesSummary, c.stored) << c.reported.value_or("(none)");
        EXPECT_EQ(entry.latestVersion, "2.0");
    }
}

} // namespace
} // namespace veltrane
