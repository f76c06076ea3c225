#include "Veltrane/Support/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/NamedPipe.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::Sandbox;

std::string readText(const std::filesystem::path& path) {
    return stringFromData(readFileBounded(path, 1 << 20));
}

TEST(FileIO, AtomicWriteReplacesAndSetsPermissions) {
    Sandbox sandbox;
    const auto file = sandbox / "settings.plist";
    writeFileAtomically(file, std::string_view("first"));
    writeFileAtomically(file, std::string_view("second"),
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readText(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the file itself remains: no temporary files are left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileIO, FailedWriteLeavesOldFile) {
    Sandbox sandbox;
    const auto file = sandbox / "keep.txt";
    writeFileAtomically(file, std::string_view("old"));
    // A folder in the way of the rename makes the last step fail.
    const auto blocked = sandbox.makeDirectory("blocked");
    sandbox.writeFile("blocked/inside", "x");
    EXPECT_THROW(writeFileAtomically(blocked, std::string_view("new")), FileIOError);
    EXPECT_EQ(readText(file), "old");
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    // Writing into a missing folder fails before anything is created.
    try {
        writeFileAtomically(sandbox / "missing" / "file", std::string_view("x"));
        FAIL() << "expected FileIOError";
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.kind(), FileIOError::Kind::cannotWrite);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(FileIO, BoundedReadAtAndPastTheLimit) {
    Sandbox sandbox;
    const auto file = sandbox.writeFile("ten", "0123456789");
    EXPECT_EQ(readFileBounded(file, 10).size(), 10u);
    try {
        (void)readFileBounded(file, 9);
        FAIL() << "expected FileIOError";
    } catch (const FileIOError& error) {
        EXPECT_EQ(error.kind(), FileIOError::Kind::tooLarge);
    }
    EXPECT_EQ(readFileBounded(sandbox.writeFile("empty", ""), 0).size(), 0u);
}

TEST(FileIO, UnreadablePathsFailAsCannotReadWithoutWaiting) {
    Sandbox sandbox;
    const auto pipe = testing::makeNamedPipe(sandbox / "pipe");
    for (const auto& path : {sandbox / "missing", sandbox.makeDirectory("folder"), pipe,
                             std::filesystem::path("/dev/null")}) {
        const bool returned = testing::returnsWithoutWaitingOnPipes({pipe}, [&] {
            try {
                (void)readFileBounded(path, 100);
                ADD_FAILURE() << "expected FileIOError for " << path;
            } catch (const FileIOError& error) {
                EXPECT_EQ(error.kind(), FileIOError::Kind::cannotRead);
            }
        });
        EXPECT_TRUE(returned) << path;
    }
}

} // namespace
} // namespace veltrane
