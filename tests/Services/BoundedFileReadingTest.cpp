#include "Veltrane/Services/BoundedFileReading.h"

#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "Veltrane/Vendors/FirefoxUpdateError.h"

#include "tests/support/BundleFixtures.h"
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
}

} // namespace
} // namespace veltrane
