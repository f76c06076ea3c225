#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace veltrane {

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;

    // "15.0.0"
    [[nodiscard]] std::string text() const;

    auto operator<=>(const OperatingSystemVersion&) const = default;
};

// On Linux there is no macOS release to report. We assume the oldest supported one, so rules that
// depend on the release behave as they would on the oldest supported Mac.
inline constexpr OperatingSystemVersion assumedOperatingSystemVersionOnLinux{15, 0, 0};

// Facts about the computer we run on.
class HostFacts {
public:
    virtual ~HostFacts() = default;

    // "arm64" or "x86_64", as macOS names them.
    [[nodiscard]] virtual std::string architecture() const = 0;
    // The host name.
    [[nodiscard]] virtual std::string machineName() const = 0;
    [[nodiscard]] virtual OperatingSystemVersion operatingSystemVersion() const = 0;
    // Time since the computer started, including time asleep.
    [[nodiscard]] virtual std::chrono::nanoseconds uptime() const = 0;
    // Installed memory in bytes.
    [[nodiscard]] virtual std::uint64_t physicalMemory() const = 0;
    // Processors available to us now.
    [[nodiscard]] virtual unsigned processorCount() const = 0;
};

// The macOS name of an architecture that uname(2) reports: "aarch64" becomes "arm64"; "x86_64" and
// anything unknown stay as they are.
[[nodiscard]] std::string architectureForMachine(std::string_view unameMachine);

// Asks the running Linux system on every call; the operating-system version is the assumed one.
class LinuxHostFacts final : public HostFacts {
public:
    [[nodiscard]] std::string architecture() const override;
    [[nodiscard]] std::string machineName() const override;
    [[nodiscard]] OperatingSystemVersion operatingSystemVersion() const override;
    [[nodiscard]] std::chrono::nanoseconds uptime() const override;
    [[nodiscard]] std::uint64_t physicalMemory() const override;
    [[nodiscard]] unsigned processorCount() const override;
};

// For tests: answers whatever `facts` holds.
class FakeHostFacts final : public HostFacts {
public:
    struct Facts {
        std::string architecture = "arm64";
        std::string machineName = "Test Mac";
        OperatingSystemVersion operatingSystemVersion = assumedOperatingSystemVersionOnLinux;
        std::chrono::nanoseconds uptime = std::chrono::hours(1);
        std::uint64_t physicalMemory = std::uint64_t{16} * 1024 * 1024 * 1024;
        unsigned processorCount = 8;
    };

    FakeHostFacts() = default;
    explicit FakeHostFacts(Facts facts)
        : facts(std::move(facts)) {}

    [[nodiscard]] std::string architecture() const override { return facts.architecture; }
    [[nodiscard]] std::string machineName() const override { return facts.machineName; }
    [[nodiscard]] OperatingSystemVersion operatingSystemVersion() const override {
        return facts.operatingSystemVersion;
    }
    [[nodiscard]] std::chrono::nanoseconds uptime() const override { return facts.uptime; }
    [[nodiscard]] std::uint64_t physicalMemory() const override { return facts.physicalMemory; }
    [[nodiscard]] unsigned processorCount() const override { return facts.processorCount; }

    Facts facts;
};

} // namespace veltrane
