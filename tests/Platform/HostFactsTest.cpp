#include "Veltrane/Platform/HostFacts.h"

#include <vector>

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace veltrane {
namespace {

TEST(HostFacts, ArchitecturesTakeTheirMacOSNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"aarch64", "arm64"}, {"arm64", "arm64"}, {"x86_64", "x86_64"}, {"riscv64", "riscv64"}};
    for (const auto& [machine, expected] : cases) {
        EXPECT_EQ(architectureForMachine(machine), expected) << machine;
    }
}

TEST(HostFacts, VersionsHaveTextAndOrder) {
    EXPECT_EQ(assumedOperatingSystemVersionOnLinux.text(), "15.0.0");
    EXPECT_EQ((OperatingSystemVersion{14, 7, 12}.text()), "14.7.12");
    EXPECT_LT((OperatingSystemVersion{14, 7, 12}), (OperatingSystemVersion{15, 0, 0}));
    EXPECT_LT((OperatingSystemVersion{15, 0, 9}), (OperatingSystemVersion{15, 1, 0}));
}

TEST(LinuxHostFacts, DescribesTheRunningSystem) {
    const LinuxHostFacts host;
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(host.architecture(), architectureForMachine(names.machine));
    EXPECT_FALSE(host.machineName().empty());
    EXPECT_EQ(host.operatingSystemVersion(), assumedOperatingSystemVersionOnLinux);
    const auto first = host.uptime();
    EXPECT_GT(first.count(), 0);
    EXPECT_GE(host.uptime(), first);
    EXPECT_GT(host.physicalMemory(), 0u);
    EXPECT_GE(host.processorCount(), 1u);
}

} // namespace
} // namespace veltrane
