#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Homebrew/HomebrewExecutableLocation.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

TEST(HomebrewExecutableLocationTest, AppleSiliconPlaceFirstThenIntelThenNone) {
    auto locate = [](std::set<std::string> executables) {
        return defaultBrewExecutableURL([executables](const std::filesystem::path& path) {
            return executables.contains(path.string());
        });
    };
    EXPECT_EQ(locate({"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}),
              URL::fileURL("/opt/homebrew/bin/brew", false));
    EXPECT_EQ(locate({"/usr/local/bin/brew"}), URL::fileURL("/usr/local/bin/brew", false));
    EXPECT_EQ(locate({}), std::nullopt);
}

TEST(HomebrewExecutableLocationTest, OnlyExecutableRegularFilesCount) {
    testing::Sandbox sandbox;
    const auto plain = sandbox.path() / "plain";
    const auto tool = sandbox.path() / "tool";
    const auto link = sandbox.path() / "link";
    std::ofstream(plain) << "data";
    std::ofstream(tool) << "#!/bin/sh\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(tool, link);

    EXPECT_TRUE(isExecutableRegularFile(tool));
    EXPECT_TRUE(isExecutableRegularFile(link));
    EXPECT_FALSE(isExecutableRegularFile(plain));
    EXPECT_FALSE(isExecutableRegularFile(sandbox.path()));
    EXPECT_FALSE(isExecutableRegularFile(sandbox.path() / "missing"));
}

} // namespace
} // namespace veltrane
