#include "Veltrane/Services/ZIPArchiveSafety.h"

#include <filesystem>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "Veltrane/Services/ProcessCommand.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Safety = ZIPArchiveSafety;
using Rejection = ZIPArchiveSafety::Rejection;
constexpr std::int64_t GiB = 1073741824;

TEST(ZIPArchiveSafetyTest, ParsesTheTotalsLine) {
    struct Case {
        const char* output;
        std::optional<Safety::Totals> expected;
    };
    const Case cases[] = {
        {"Archive:  a.zip\n3 files, 1,234 bytes uncompressed, 1,000 bytes compressed:  19.0%\n",
         Safety::Totals{3, 1234}},
        {"1 file, 5 bytes uncompressed, 5 bytes compressed:  0.0%", Safety::Totals{1, 5}},
        {"Zip file size: 100\n 3 files, 12 bytes uncompressed, 1 bytes compressed", std::nullopt},
        {"no totals here", std::nullopt},
        {"99999999999999999999 files, 1 bytes uncompressed,", std::nullopt},
        {"2 files, 99,999,999,999,999,999,999 bytes uncompressed,", std::nullopt},
        {", files, 1 bytes uncompressed,", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Safety::parseTotals(c.output), c.expected) << c.output;
    }
}

TEST(ZIPArchiveSafetyTest, EvaluatesTheRulesInOrder) {
    struct Case {
        std::int64_t entries;
        std::int64_t bytes;
        std::optional<std::int64_t> available;
        bool large;
        std::optional<Rejection> expected;
    };
    const Case cases[] = {
        {0, 10, 100 * GiB, false, Rejection{Rejection::InvalidTotals{0, 10}}},
        {5, 0, std::nullopt, false, Rejection{Rejection::InvalidTotals{5, 0}}},
        {100000, 10, std::nullopt, false, std::nullopt},
        {100001, 10, std::nullopt, false, Rejection{Rejection::EntryCountExceeded{100001, 100000}}},
        {1, 4294967296, std::nullopt, false, std::nullopt},
        {1, 4294967297, std::nullopt, false,
         Rejection{Rejection::ExpandedSizeExceeded{4294967297, 4294967296}}},
        {1, 4294967297, std::nullopt, true, std::nullopt},
        {1, 34359738369, std::nullopt, true,
         Rejection{Rejection::ExpandedSizeExceeded{34359738369, 34359738368}}},
        {1, 1000, GiB + 1000, false, std::nullopt},
        {1, 1000, GiB + 999, false,
         Rejection{Rejection::InsufficientFreeSpace{GiB + 1000, GiB + 999}}},
    };
    for (const auto& c : cases) {
        const auto rejection = Safety::evaluate(c.entries, c.bytes, c.available, c.large);
        EXPECT_EQ(rejection, c.expected) << c.entries << " " << c.bytes;
    }
}

TEST(ZIPArchiveSafetyTest, RejectionTexts) {
    EXPECT_EQ((Rejection{Rejection::InvalidTotals{0, 1234}}.message()),
              "The update archive reported invalid extraction totals (0 entries, 1234 bytes).");
    EXPECT_EQ((Rejection{Rejection::EntryCountExceeded{100001, 100000}}.message()),
              "The update archive contains 100,001 entries, exceeding Veltrane's safe limit of "
              "100,000.");
    EXPECT_EQ(Rejection{Rejection::InspectionFailed{}}.message(),
              "Veltrane could not safely inspect the update archive before extraction.");
    const auto expanded =
        Rejection{Rejection::ExpandedSizeExceeded{4294967297, 4294967296}}.message();
    EXPECT_TRUE(expanded.starts_with("The update archive expands to ")) << expanded;
    EXPECT_TRUE(expanded.find("GB, exceeding Veltrane's safe limit of ") != std::string::npos);
    const auto space = Rejection{Rejection::InsufficientFreeSpace{GiB + 1000, 5}}.message();
    EXPECT_TRUE(space.starts_with("The update needs ")) << space;
    EXPECT_TRUE(space.ends_with(" is safely available.")) << space;
}

// Writes a ZIP archive of the given members with libarchive.
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
    const std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                         &archive_write_free);
    ASSERT_EQ(archive_write_set_format_zip(writer.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const auto& [name, contents] : members) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(contents.size()));
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK);
        ASSERT_EQ(archive_write_data(writer.get(), contents.data(), contents.size()),
                  static_cast<la_ssize_t>(contents.size()));
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

TEST(ZIPArchiveSafetyTest, ReadsTheTotalsOfARealArchiveFromZipinfo) {
    ASSERT_TRUE(std::filesystem::exists(Safety::zipinfoPath))
        << "zipinfo comes with Debian's unzip package";
    testing::Sandbox sandbox;
    const auto zip = sandbox / "update.zip";
    writeZip(zip, {{"a.txt", std::string(1000, 'a')},
                   {"b.txt", "bee"},
                   {"dir/c.txt", std::string(231, 'c')}});
    testing::LogCapture log;
    TimerThread timer;
    ProcessCommand runner(log, timer);
    ProcessCommandRequest request(URL::fileURL(std::string(Safety::zipinfoPath), false),
                                  {"-t", zip.string()});
    request.timeout = Safety::zipinfoTimeoutSeconds;
    const auto result = runner.run(request);
    ASSERT_EQ(result.terminationStatus, 0) << result.combinedOutputText();
    const auto totals = Safety::parseTotals(result.combinedOutputText());
    ASSERT_TRUE(totals) << result.combinedOutputText();
    EXPECT_EQ(*totals, (Safety::Totals{3, 1234}));
    const auto rejection =
        Safety::evaluate(totals->entryCount, totals->uncompressedBytes, std::nullopt, false);
    EXPECT_FALSE(rejection.has_value());
}

} // namespace
} // namespace veltrane
