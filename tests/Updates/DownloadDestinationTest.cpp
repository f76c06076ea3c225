#include "Veltrane/Services/DownloadDestination.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/UUID.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

TEST(DownloadDestination, CleansTheFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"App.dmg", "App.dmg"},
        {"a/b:c.zip", "a-b-c.zip"},
        {"  line\nbreak\tname.pkg  ", "line-break-name.pkg"},
        {"name.pkg\n", "name.pkg-"}, // breaks become dashes before the trim
        {"bidi\xE2\x80\xAEname", "bidi-name"},
        {"", "update"},
        {" . ", "update"},
        {"..", "update"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(cleanedDownloadFileName(input), expected) << input;
    }
}

TEST(DownloadDestination, NumbersTakenNamesAcrossInstallerExtensions) {
    testing::Sandbox sandbox;
    const fs::path folder = sandbox / "new" / "Downloads";
    const URL folderURL = URL::fileURL(folder, true);

    // The folder is created with its parents.
    EXPECT_EQ(uniqueDownloadDestinationURL(folderURL, "App.dmg", {}).fileSystemPath(),
              folder / "App.dmg");
    EXPECT_TRUE(fs::is_directory(folder));

    std::ofstream(folder / "App.zip").close();
    std::ofstream(folder / "App 2.pkg").close();
    EXPECT_EQ(uniqueDownloadDestinationURL(folderURL, "App.dmg", {}).fileSystemPath(),
              folder / "App 3.dmg");

    // Names without an installer extension are taken by themselves or with one appended.
    std::ofstream(folder / "notes.txt.gz").close();
    EXPECT_EQ(uniqueDownloadDestinationURL(folderURL, "notes.txt", {}).fileSystemPath(),
              folder / "notes 2.txt");
    std::ofstream(folder / "README").close();
    EXPECT_EQ(uniqueDownloadDestinationURL(folderURL, "README", {}).fileSystemPath(),
              folder / "README 2");

    // Reserved paths compare standardized and lower-cased.
    const std::set<std::string> reserved = {(folder / "sub" / ".." / "TOOL.DMG").string()};
    EXPECT_EQ(uniqueDownloadDestinationURL(folderURL, "tool.dmg", reserved).fileSystemPath(),
              folder / "tool 2.dmg");
}

TEST(DownloadDestination, FallsBackToAUUIDNameAndFailsWhenTheFolderCannotBeMade) {
    testing::Sandbox sandbox;
    const fs::path folder = sandbox.makeDirectory("full");
    std::ofstream(folder / "x.dmg").close();
    std::set<std::string> reserved;
    for (int number = 2; number <= 999; ++number) {
        reserved.insert((folder / ("x " + std::to_string(number) + ".dmg")).string());
    }
    const std::string name =
        uniqueDownloadDestinationURL(URL::fileURL(folder, true), "x.dmg", reserved)
            .lastPathComponent();
    ASSERT_GT(name.size(), 37U);
    EXPECT_TRUE(UUID::fromString(name.substr(0, 36)).has_value());
    EXPECT_EQ(name.substr(36), "-x.dmg");

    std::ofstream(sandbox / "file").close();
    EXPECT_THROW((void)uniqueDownloadDestinationURL(URL::fileURL(sandbox / "file" / "sub", true),
                                                    "x.dmg", {}),
                 FileOperationError);
}

} // namespace
} // namespace veltrane
