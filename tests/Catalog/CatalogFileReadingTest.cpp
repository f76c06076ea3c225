#include "Veltrane/Catalog/CatalogFileReading.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Veltrane/Services/HTTPTypes.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

TEST(CatalogFileReading, ReadsWithinTheLimitAndRefusesTheRest) {
    const testing::Sandbox sandbox;
    const auto file = [&](const char* name, std::string contents) {
        return URL::fileURL(sandbox.writeFile(name, contents), false);
    };
    EXPECT_EQ(readCatalogFile(file("exact", std::string(16, 'a')), 16).size(), 16U);
    EXPECT_TRUE(readCatalogFile(file("empty", ""), 16).empty());
    try {
        (void)readCatalogFile(file("over", std::string(17, 'a')), 16);
        ADD_FAILURE() << "an oversized file was read";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum);
    }

    const auto unknownRead = [](const URL& url) {
        try {
            (void)readCatalogFile(url, 16);
        } catch (const CocoaError& error) {
            return error.code() == CocoaError::Code::fileReadUnknown;
        }
        return false;
    };
    EXPECT_TRUE(unknownRead(URL::fileURL(sandbox.makeDirectory("folder"), true)));
    std::filesystem::create_symlink(sandbox / "gone", sandbox / "broken");
    EXPECT_TRUE(unknownRead(URL::fileURL(sandbox / "broken", false)));
    ASSERT_EQ(::mkfifo((sandbox / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(unknownRead(URL::fileURL(sandbox / "pipe", false)));

    EXPECT_THROW((void)readCatalogFile(URL::fileURL(sandbox / "missing", false), 16),
                 std::system_error);
}

} // namespace
} // namespace veltrane
