#include "Veltrane/Services/UpdateArchiveExtraction.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Veltrane/Support/Clock.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
namespace message = archive_extraction_message;

struct Entry {
    std::string path;
    mode_t type = AE_IFREG;
    std::string contents{};
    mode_t permissions = 0644;
    std::string linkTarget{}; // symbolic links
    std::string hardLink{};   // hard links
};

enum class Kind { tarGzip, tarXz, tarBzip2, tar, sevenZip };

// Writes an archive with libarchive, as a publisher's packaging tool would.
void writeArchive(const fs::path& file, const std::vector<Entry>& entries,
                  Kind kind = Kind::tarGzip) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   &archive_write_free);
    if (kind == Kind::sevenZip) {
        ASSERT_EQ(archive_write_set_format_7zip(writer.get()), ARCHIVE_OK);
    } else {
        ASSERT_EQ(archive_write_set_format_pax_restricted(writer.get()), ARCHIVE_OK);
        if (kind == Kind::tarGzip) {
            archive_write_add_filter_gzip(writer.get());
        } else if (kind == Kind::tarXz) {
            archive_write_add_filter_xz(writer.get());
        } else if (kind == Kind::tarBzip2) {
            archive_write_add_filter_bzip2(writer.get());
        }
    }
    ASSERT_EQ(archive_write_open_filename(writer.get(), file.c_str()), ARCHIVE_OK);
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_copy_pathname(entry.get(), item.path.c_str());
        archive_entry_set_filetype(entry.get(), item.type);
        archive_entry_set_perm(entry.get(), item.permissions);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.contents.size()));
        if (!item.linkTarget.empty()) {
            archive_entry_copy_symlink(entry.get(), item.linkTarget.c_str());
        }
        if (!item.hardLink.empty()) {
            archive_entry_copy_hardlink(entry.get(), item.hardLink.c_str());
            archive_entry_set_size(entry.get(), 0);
        }
        ASSERT_GE(archive_write_header(writer.get(), entry.get()), ARCHIVE_WARN) << item.path;
        if (!item.contents.empty() && item.hardLink.empty()) {
            ASSERT_EQ(archive_write_data(writer.get(), item.contents.data(), item.contents.size()),
                      static_cast<la_ssize_t>(item.contents.size()));
        }
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// A bare ustar header for a regular file of `size` declared bytes, with no data after it: enough
// to reach the size checks without writing gigabytes.
std::string ustarHeader(const std::string& name, std::uint64_t size) {
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000644");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    std::ostringstream octal;
    octal << std::oct << size;
    std::string sizeText = octal.str();
    sizeText.insert(0, 11 - sizeText.size(), '0');
    header.replace(124, 11, sizeText);
    header.replace(136, 11, "00000000000");
    header[156] = '0';
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const char c : header) {
        sum += static_cast<unsigned char>(c);
    }
    std::ostringstream checksum;
    checksum << std::oct << sum;
    std::string checksumText = checksum.str();
    checksumText.insert(0, 6 - checksumText.size(), '0');
    header.replace(148, 8, checksumText + std::string("\0 ", 2));
    return header;
}

struct Outcome {
    bool succeeded = false;
    std::optional<std::string> message;
};

class ExtractionTest : public ::testing::Test {
protected:
    testing::Sandbox sandbox;
    fs::path archivePath = sandbox / "update.archive";
    fs::path stage = sandbox.makeDirectory("stage");
    UpdateArchiveExtractionEnvironment environment{
        .freeSpace = [](const fs::path&) { return std::optional<std::int64_t>(1LL << 50); }};

    Outcome extract(bool sevenZip = false, const ArchiveCancellationQuery& cancel = {}) {
        const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        std::optional<UpdateArchiveExtractionError> error;
        const bool succeeded = extractUpdateArchive(
            fd, stage, sevenZip, cancel ? cancel : [] { return false; }, &error, environment);
        ::close(fd);
        EXPECT_EQ(succeeded, !error.has_value());
        return {succeeded, error ? std::optional<std::string>(error->what()) : std::nullopt};
    }

    // Everything in the sandbox outside the staging folder and the archive.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        for (const auto& item : fs::directory_iterator(sandbox.path())) {
            if (item.path() != stage && item.path() != archivePath) {
                stray.push_back(item.path().filename().string());
            }
        }
        return stray;
    }
};

TEST_F(ExtractionTest, UnpacksEveryTarFilterAnd7ZipWithPermissionsMasked) {
    const std::vector<Entry> entries = {
        {.path = "App.app/", .type = AE_IFDIR, .permissions = 0755},
        {.path = "App.app/Contents/MacOS/app", .contents = "#!/bin/sh\n", .permissions = 04755},
        {.path = "./App.app/Contents/Info.plist", .contents = "<plist/>"},
        {.path = "App.app/Contents/Current", .type = AE_IFLNK, .linkTarget = "MacOS"},
        {.path = "App.app/Contents/MacOS/up", .type = AE_IFLNK, .linkTarget = "../Info.plist"},
    };
    for (const Kind kind :
         {Kind::tarGzip, Kind::tarXz, Kind::tarBzip2, Kind::tar, Kind::sevenZip}) {
        SCOPED_TRACE(static_cast<int>(kind));
        fs::remove_all(stage);
        fs::create_directory(stage);
        writeArchive(archivePath, entries, kind);
        const Outcome outcome = extract(kind == Kind::sevenZip);
        EXPECT_TRUE(outcome.succeeded) << outcome.message.value_or("");
        const fs::path executable = stage / "App.app/Contents/MacOS/app";
        EXPECT_EQ(fs::status(executable).permissions() & fs::perms::mask,
                  static_cast<fs::perms>(0755));
        std::ifstream plist(stage / "App.app/Contents/Info.plist");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(plist), {}), "<plist/>");
        EXPECT_EQ(fs::read_symlink(stage / "App.app/Contents/Current"), "MacOS");
        EXPECT_TRUE(strayFiles().empty());
    }
}

TEST_F(ExtractionTest, RefusesUnsafeEntriesAndWritesNothingOutsideTheFolder) {
    const std::string outside = (sandbox / "absolute-evil").string();
    struct Case {
        const char* label;
        std::vector<Entry> entries;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"parent component", {{.path = "../evil", .contents = "x"}}, message::unsafePath},
        {"nested parent component",
         {{.path = "a/../../evil", .contents = "x"}},
         message::unsafePath},
        {"absolute path", {{.path = outside, .contents = "x"}}, message::unsafePath},
        {"home path", {{.path = "~/evil", .contents = "x"}}, message::unsafePath},
        {"backslash", {{.path = "a\\..\\evil", .contents = "x"}}, message::unsafePath},
        {"control character", {{.path = "a\x01.txt", .contents = "x"}}, message::unsafePath},
        {"format character", {{.path = "a\xE2\x80\xAE.txt", .contents = "x"}}, message::unsafePath},
        {"path past 4,096 characters",
         {{.path = std::string(2'100, 'a') + "/" + std::string(2'000, 'b'), .contents = "x"}},
         message::unsafePath},
        {"file with an empty path", {{.path = ".", .contents = "x"}}, message::emptyPath},
        {"names differing in case",
         {{.path = "App.app/Contents/", .type = AE_IFDIR},
          {.path = "app.app/contents/", .type = AE_IFDIR}},
         message::conflictingPaths},
        {"names differing in composition",
         {{.path = "caf\xC3\xA9", .contents = "a"}, {.path = "cafe\xCC\x81", .contents = "b"}},
         message::conflictingPaths},
        {"same folder twice",
         {{.path = "dir/", .type = AE_IFDIR}, {.path = "dir", .type = AE_IFDIR}},
         message::conflictingPaths},
        {"hard link",
         {{.path = "a", .contents = "x"}, {.path = "b", .hardLink = "a"}},
         message::conflictingPaths},
        {"character device", {{.path = "dev", .type = AE_IFCHR}}, message::unsupportedFileType},
        {"block device", {{.path = "blk", .type = AE_IFBLK}}, message::unsupportedFileType},
        {"named pipe", {{.path = "fifo", .type = AE_IFIFO}}, message::unsupportedFileType},
        {"link escaping the folder",
         {{.path = "dir/link", .type = AE_IFLNK, .linkTarget = "../../evil"}},
         message::linkOutside},
        {"link to the folder itself",
         {{.path = "dir/link", .type = AE_IFLNK, .linkTarget = ".."}},
         message::linkOutside},
        {"absolute link",
         {{.path = "link", .type = AE_IFLNK, .linkTarget = "/etc"}},
         message::linkOutside},
        {"writing through a link",
         {{.path = "dir/", .type = AE_IFDIR},
          {.path = "dir/link", .type = AE_IFLNK, .linkTarget = "../dir"},
          {.path = "dir/link/file", .contents = "x"}},
         message::unsafeEntryPrefix},
        {"writing through a link that would lead out",
         {{.path = "d/s", .type = AE_IFLNK, .linkTarget = "../.."},
          {.path = "d/s/x", .contents = "x"}},
         message::linkOutside},
        {"writing through a link to a sibling",
         {{.path = "a/", .type = AE_IFDIR},
          {.path = "d/s", .type = AE_IFLNK, .linkTarget = "../a"},
          {.path = "d/s/x", .contents = "x"}},
         message::unsafeEntryPrefix},
        {"link climbing out through an earlier link",
         {{.path = "a/", .type = AE_IFDIR},
          {.path = "d/", .type = AE_IFDIR},
          {.path = "d/s", .type = AE_IFLNK, .linkTarget = "../a"},
          {.path = "d/l", .type = AE_IFLNK, .linkTarget = "s/../../evil"}},
         message::linkOutside},
        // "x" does not exist yet; once a later link makes it "../a", "d/l" would lead out.
        {"link climbing over a name a later link could take",
         {{.path = "d/l", .type = AE_IFLNK, .linkTarget = "x/../../evil"},
          {.path = "a/", .type = AE_IFDIR},
          {.path = "d/x", .type = AE_IFLNK, .linkTarget = "../a"}},
         message::linkOutside},
        {"link to the folder through an earlier link",
         {{.path = "a/", .type = AE_IFDIR},
          {.path = "d/s", .type = AE_IFLNK, .linkTarget = "../a"},
          {.path = "d/l", .type = AE_IFLNK, .linkTarget = "s/.."}},
         message::linkOutside},
        {"link into a loop of links",
         {{.path = "a", .type = AE_IFLNK, .linkTarget = "b"},
          {.path = "b", .type = AE_IFLNK, .linkTarget = "a"},
          {.path = "c", .type = AE_IFLNK, .linkTarget = "a/x"}},
         message::linkOutside},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        fs::remove_all(stage);
        fs::create_directory(stage);
        writeArchive(archivePath, testCase.entries);
        const Outcome outcome = extract();
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.message.value_or("").starts_with(testCase.expected))
            << outcome.message.value_or("(none)");
        EXPECT_TRUE(strayFiles().empty());
    }
}

TEST_F(ExtractionTest, AcceptsLinksThatStayInsideTheFolder) {
    writeArchive(archivePath, {{.path = "dir/link", .type = AE_IFLNK, .linkTarget = "../x"}});
    EXPECT_TRUE(extract().succeeded);
    EXPECT_EQ(fs::read_symlink(stage / "dir/link"), "../x");

    // A framework's version links, and a link that climbs through another one but stays inside.
    fs::remove_all(stage);
    fs::create_directory(stage);
    writeArchive(archivePath,
                 {{.path = "F.framework/Versions/A/F", .contents = "binary"},
                  {.path = "F.framework/Versions/Current", .type = AE_IFLNK, .linkTarget = "A"},
                  {.path = "F.framework/F", .type = AE_IFLNK, .linkTarget = "Versions/Current/F"},
                  {.path = "a/", .type = AE_IFDIR},
                  {.path = "d/s", .type = AE_IFLNK, .linkTarget = "../a"},
                  {.path = "d/l", .type = AE_IFLNK, .linkTarget = "s/../F.framework/F"}});
    const Outcome outcome = extract();
    EXPECT_TRUE(outcome.succeeded) << outcome.message.value_or("");
    std::ifstream binary(stage / "d/l");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(binary), {}), "binary");
}

// The links under the staging folder that lead outside it or to the folder itself, as the system
// would follow them; a loop of links is left alone.
std::vector<std::string> linksLeadingOut(const fs::path& stage) {
    std::vector<std::string> leadingOut;
    const std::string inside = fs::canonical(stage).string() + "/";
    for (const auto& item : fs::recursive_directory_iterator(stage)) {
        if (!item.is_symlink()) {
            continue;
        }
        // The target followed from the link's folder; a link that dangles is judged by where
        // its target would lead, as a later write there would land.
        std::error_code error;
        const fs::path leadsTo = fs::weakly_canonical(
            fs::canonical(item.path().parent_path()) / fs::read_symlink(item.path()), error);
        const std::string leadsToFolder = leadsTo.string() + "/";
        if (!error && (!leadsToFolder.starts_with(inside) || leadsToFolder == inside)) {
            leadingOut.push_back(item.path().lexically_relative(stage).string());
        }
    }
    return leadingOut;
}

TEST_F(ExtractionTest, LeavesNoLinkLeadingOutOfTheFolder) {
    std::ofstream(sandbox / "sentinel.txt") << "outside";
    writeArchive(archivePath,
                 {{.path = "a/", .type = AE_IFDIR},
                  {.path = "d/", .type = AE_IFDIR},
                  {.path = "d/s", .type = AE_IFLNK, .linkTarget = "../a"},
                  {.path = "d/l", .type = AE_IFLNK, .linkTarget = "s/../../sentinel.txt"}});
    EXPECT_EQ(extract().message, message::linkOutside);
    EXPECT_FALSE(fs::is_symlink(stage / "d/l"));
    EXPECT_TRUE(linksLeadingOut(stage).empty());

    // Generated archives: a folder "a/", a link "d/s" with every target of one or two of "..",
    // "a" and "s", a link "d/l" with every target through "s" followed by one to three of ".."
    // and "a", and a file written through "d/l". Whatever is accepted or
    // refused, no link is left leading out and nothing is written beside the folder.
    const auto targets = [](const std::vector<std::string>& names, std::size_t maximumCount,
                            const std::string& prefix) {
        std::vector<std::string> made;
        std::vector<std::string> previous = {prefix};
        for (std::size_t count = 1; count <= maximumCount; ++count) {
            std::vector<std::string> longer;
            for (const auto& start : previous) {
                for (const auto& name : names) {
                    longer.push_back(start.empty() ? name : start + "/" + name);
                }
            }
            made.insert(made.end(), longer.begin(), longer.end());
            previous = std::move(longer);
        }
        return made;
    };
    for (const auto& throughS : targets({"..", "a", "s"}, 2, "")) {
        for (const auto& throughL : targets({"..", "a"}, 3, "s")) {
            fs::remove_all(stage);
            fs::create_directory(stage);
            writeArchive(archivePath,
                         {{.path = "a/", .type = AE_IFDIR},
                          {.path = "d/s", .type = AE_IFLNK, .linkTarget = throughS},
                          {.path = "d/l", .type = AE_IFLNK, .linkTarget = throughL},
                          {.path = "d/l/x", .contents = "x"}},
                         Kind::tar);
            extract();
            EXPECT_TRUE(linksLeadingOut(stage).empty()) << throughS << " then " << throughL;
            EXPECT_EQ(strayFiles(), std::vector<std::string>{"sentinel.txt"});
        }
    }
}

TEST_F(ExtractionTest, EmptyArchivesAndTheRootFolderAlone) {
    writeArchive(archivePath, {});
    EXPECT_EQ(extract().message, message::damagedOrEmpty);

    writeArchive(archivePath, {{.path = "./", .type = AE_IFDIR}});
    EXPECT_TRUE(extract().succeeded);
    EXPECT_TRUE(fs::is_empty(stage));

    writeArchive(archivePath, {{.path = "a", .contents = "x"}});
    EXPECT_EQ(extract(true).message, message::unsupported); // 7-Zip asked, tar given
}

TEST_F(ExtractionTest, CountsEntriesUpTo50000) {
    for (const std::size_t count : {50'000, 50'001}) {
        SCOPED_TRACE(count);
        writeArchive(archivePath, std::vector<Entry>(count, {.path = ".", .type = AE_IFDIR}));
        const Outcome outcome = extract();
        if (count == 50'000) {
            EXPECT_TRUE(outcome.succeeded) << outcome.message.value_or("");
        } else {
            EXPECT_EQ(outcome.message, message::exceedsLimit);
        }
    }
}

TEST_F(ExtractionTest, LimitsDeclaredSizesAndChecksFreeSpace) {
    const auto writeRaw = [&](const std::string& bytes) {
        std::ofstream(archivePath, std::ios::binary) << bytes;
    };
    // Exactly 4 GiB declared passes the size rule and then fails reading the missing data.
    writeRaw(ustarHeader("big", 4'294'967'296ULL));
    EXPECT_EQ(extract().message, message::damagedOrIncomplete);
    writeRaw(ustarHeader("big", 4'294'967'297ULL));
    EXPECT_EQ(extract().message, message::tooLarge);

    // Free space below the entry's size plus 1 GiB; a volume that cannot be read passes.
    writeArchive(archivePath, {{.path = "a", .contents = "1234"}});
    environment.freeSpace = [](const fs::path&) {
        return std::optional<std::int64_t>(1'073'741'827);
    };
    EXPECT_EQ(extract().message, message::notEnoughSpace);
    EXPECT_FALSE(fs::exists(stage / "a"));
    environment.freeSpace = [](const fs::path&) { return std::optional<std::int64_t>(); };
    EXPECT_TRUE(extract().succeeded);
}

TEST_F(ExtractionTest, StopsOnCancellationAndAtTheDeadline) {
    std::string large(4 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 7919) >> 3);
    }
    writeArchive(archivePath,
                 {{.path = "large.bin", .contents = large}, {.path = "next", .contents = "n"}});

    int queries = 0;
    const Outcome cancelled = extract(false, [&] { return ++queries > 2; });
    EXPECT_EQ(cancelled.message, message::exceedsLimit);
    // The writer closes the interrupted file at its declared size; its data stopped early.
    std::ifstream partial(stage / "large.bin", std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(partial), {}), large);
    EXPECT_FALSE(fs::exists(stage / "next"));

    // The deadline is 120 seconds of monotonic time from the start.
    fs::remove_all(stage);
    fs::create_directory(stage);
    TestClock clock;
    environment.clock = &clock;
    bool advanced = false;
    const Outcome late = extract(false, [&] {
        if (!advanced) {
            clock.advance(std::chrono::seconds(121));
            advanced = true;
        }
        return false;
    });
    EXPECT_EQ(late.message, message::exceedsLimit);
}

TEST(UpdateArchiveExtraction, TheErrorCarriesTheArchiveDomainAndAMissingFolderCannotOpen) {
    testing::Sandbox sandbox;
    writeArchive(sandbox / "a.tgz", {{.path = "a", .contents = "x"}});
    const int fd = ::open((sandbox / "a.tgz").c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<UpdateArchiveExtractionError> error;
    EXPECT_FALSE(extractTarUpdateArchive(fd, sandbox / "missing", &error));
    ::close(fd);
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), "The update archive could not be opened.");
    EXPECT_EQ(UpdateArchiveExtractionError::domain, "Veltrane.Archive");
    EXPECT_EQ(UpdateArchiveExtractionError::code, 1);
    EXPECT_FALSE(fs::exists(sandbox / "missing"));
}

} // namespace
} // namespace veltrane
