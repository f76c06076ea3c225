#include <gtest/gtest.h>

#include "Veltrane/Services/ProcessCommand.h"
#include "Veltrane/Support/TimerThread.h"
#include "Veltrane/Vendors/ZeroTier/ZeroTierProductState.h"

#include "tests/support/FakeTool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

constexpr std::string_view receiptPlist =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>pkgid</key><string>com.zerotier.pkg.ZeroTierOne</string>
<key>pkg-version</key><string>1.14.2</string></dict></plist>
)";

class ZeroTierProductStateTest : public ::testing::Test {
protected:
    testing::Sandbox sandbox;
    testing::LogCapture log;
    TimerThread timer;
    ProcessCommand runner{log, timer};
    testing::FakeTool pkgutil{sandbox, "pkgutil"};
    testing::FakeTool service{sandbox, "zerotier-one"};

    ZeroTierProductState read() {
        return readZeroTierProductState(runner, URL::fileURL(pkgutil.path(), false),
                                        URL::fileURL(service.path(), false));
    }
};

TEST_F(ZeroTierProductStateTest, ReadsReceiptAndServiceVersions) {
    pkgutil.printsAndExits(receiptPlist);
    service.printsAndExits("ZeroTier One version 1.14.2.1.9 (build 7)\n");
    EXPECT_EQ(read(), (ZeroTierProductState{"1.14.2", "1.14.2.1"}));
    ASSERT_EQ(pkgutil.invocations().size(), 1U);
    EXPECT_EQ(pkgutil.invocations()[0],
              (std::vector<std::string>{"--pkg-info-plist", "com.zerotier.pkg.ZeroTierOne"}));
    EXPECT_EQ(service.invocations()[0], (std::vector<std::string>{"-v"}));
}

TEST_F(ZeroTierProductStateTest, FailedReceiptLeavesOnlyServiceVersion) {
    pkgutil.printsAndExits("", "No receipt for 'com.zerotier.pkg.ZeroTierOne' found\n", 1);
    service.printsAndExits("1.12.0\n");
    EXPECT_EQ(read(), (ZeroTierProductState{std::nullopt, "1.12.0"}));
}

TEST_F(ZeroTierProductStateTest, MissingToolsAndUnreadableOutputGiveAbsentValues) {
    const auto missing = URL::fileURL(sandbox / "absent" / "tool", false);
    EXPECT_EQ(readZeroTierProductState(runner, missing, missing), ZeroTierProductState{});

    pkgutil.printsAndExits("not a property list");
    service.printsAndExits("version 7\n", "", 0); // one numeric part is no version
    EXPECT_EQ(read(), ZeroTierProductState{});
}

TEST(ZeroTierReaders, ReceiptNeedsTextVersionInDictionary) {
    EXPECT_EQ(parsePackageReceiptVersion(receiptPlist), "1.14.2");
    EXPECT_EQ(
        parsePackageReceiptVersion(
            R"(<plist version="1.0"><dict><key>pkg-version</key><integer>3</integer></dict></plist>)"),
        std::nullopt);
    EXPECT_EQ(parsePackageReceiptVersion(
                  R"(<plist version="1.0"><array><string>1.0</string></array></plist>)"),
              std::nullopt);
    EXPECT_EQ(firstServiceVersion("version 2.10 and 3.4.5"), "2.10");
}

} // namespace
} // namespace veltrane
