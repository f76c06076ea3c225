#include "Veltrane/Platform/HostFacts.h"

#include <array>
#include <climits>
#include <ctime>

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace veltrane {

std::string OperatingSystemVersion::text() const {
    return fmt::format("{}.{}.{}", majorVersion, minorVersion, patchVersion);
}

std::string architectureForMachine(std::string_view unameMachine) {
    if (unameMachine == "aarch64" || unameMachine == "arm64") {
        return "arm64";
    }
    return std::string(unameMachine);
}

std::string LinuxHostFacts::architecture() const {
    utsname names{};
    if (::uname(&names) != 0) {
        return "unknown";
    }
    return architectureForMachine(names.machine);
}

std::string LinuxHostFacts::machineName() const {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return std::string();
    }
    return std::string(name.data());
}

OperatingSystemVersion LinuxHostFacts::operatingSystemVersion() const {
    return assumedOperatingSystemVersionOnLinux;
}

std::chrono::nanoseconds LinuxHostFacts::uptime() const {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::chrono::nanoseconds::zero();
    }
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::uint64_t LinuxHostFacts::physicalMemory() const {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

unsigned LinuxHostFacts::processorCount() const {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1U;
}

} // namespace veltrane
