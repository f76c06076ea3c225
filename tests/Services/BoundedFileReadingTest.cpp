#include "Veltrane/Services/BoundedFileReading.h"

#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "Veltrane/Vendors/Firefox/FirefoxUpdateError.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

void expectRefused(const URL& url, std::int64_t limit) {
    try {
        (void)readBoundedFileData(url, limit);
        ADD_FAILURE() << "read " << url.absoluteString() << " under limit " << limit;
    } catch (const FirefoxUpdateError& error) {
        EXPECT_EQ(error.kind(), FirefoxUpdateError::Kind::unknownDistribution);
    }
}

TEST(BoundedFileReading, ReadsUpToTheLimitAndRefusesOneByteMore) {
    const testing::Sandbox sandbox;
    const std::string contents(100000, 'x');
    const URL file = testing::fileURLOf(sandbox.writeFile("file", contents));
    const Data whole = readBoundedFileData(file, 100000);
    EXPECT_EQ(std::string(whole.begin(), whole.end()), contents);
    EXPECT_EQ(readBoundedFileData(file, 1 << 26).size(), 100000U);
    expectRefused(file, 99999);
    expectRefused(file, 0);
    expectRefused(file, -1);
    expectRefused(testing::fileURLOf(sandbox.writeFile("empty", "")), 4096);
}

TEST(BoundedFileReading, TheBufferIsSizedFromTheFileNotGrownByDoubling) {
    const testing::Sandbox sandbox;
    constexpr std::int64_t limit = 1 << 20;
    constexpr std::size_t page = 4096;
    const URL file = testing::fileURLOf(
        sandbox.writeFile("file", std::string(static_cast<std::size_t>(limit), 'x')));
    const Data whole = readBoundedFileData(file, limit);
    EXPECT_EQ(whole.size(), static_cast<std::size_t>(limit));
    EXPECT_LE(whole.capacity(), static_cast<std::size_t>(limit) + page);
    // A small file under a large limit costs its own size.
    const Data small = readBoundedFileData(testing::fileURLOf(sandbox.writeFile("small", "abc")),
                                           std::int64_t{64} << 20);
    EXPECT_LE(small.capacity(), page);
}

TEST(BoundedFileReading, OpeningAndReadingFailuresAreThePlatformErrors) {
    const testing::Sandbox sandbox;
    try {
        (void)readBoundedFileData(testing::fileURLOf(sandbox / "missing"), 4096);
        ADD_FAILURE();
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    try {
        (void)readBoundedFileData(testing::folderURL(sandbox.path()), 4096);
        ADD_FAILURE();
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    // Neither a named pipe nor a device is waited on.
    const auto pipe = testing::makeNamedPipe(sandbox / "pipe");
    for (const std::filesystem::path& path : {pipe, std::filesystem::path("/dev/null")}) {
        const bool returned = testing::returnsWithoutWaitingOnPipes({pipe}, [&] {
            try {
                (void)readBoundedFileData(testing::fileURLOf(path), 4096);
                ADD_FAILURE() << path;
            } catch (const std::system_error& error) {
                EXPECT_EQ(error.code(), std::errc::invalid_argument) << path;
            }
        });
        EXPECT_TRUE(returned) << path;
    }
}

} // namespace
} // namespace veltrane
