#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// One running application as the shared workspace lists it.
struct RunningApplication {
    int processIdentifier = 0;
    // The application bundle the process runs from; absent for a process without one.
    std::optional<URL> bundleURL;
    // "CFBundleIdentifier" of that bundle; absent when it has none.
    std::optional<std::string> bundleIdentifier;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The shared workspace: the applications that run now. Implementations keep no state between
// calls and may be called from any thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Never fails: a process that vanishes or cannot be read while the list is gathered is left
    // out.
    [[nodiscard]] virtual std::vector<RunningApplication> runningApplications() const = 0;
};

// Linux has no application registry. A process counts as a running application when its
// executable lies inside a folder whose name ends in ".app" (the innermost such folder is its
// bundle); its bundle identifier comes from that bundle's Info.plist. On an ordinary Linux machine
// the list is therefore (truthfully) empty or nearly so.
class LinuxWorkspace final : public Workspace {
public:
    // `procRoot` is the process information folder; tests give a folder of their own.
    explicit LinuxWorkspace(std::filesystem::path procRoot = "/proc");

    [[nodiscard]] std::vector<RunningApplication> runningApplications() const override;

private:
    std::filesystem::path procRoot_;
};

// The bundle folder of an executable path by the rule above: the innermost ancestor folder whose
// name ends in ".app" (not the file itself). None when there is no such folder.
[[nodiscard]] std::optional<std::filesystem::path>
applicationBundleOfExecutable(const std::filesystem::path& executablePath);

// For tests: answers the list it holds.
class FakeWorkspace final : public Workspace {
public:
    [[nodiscard]] std::vector<RunningApplication> runningApplications() const override {
        return applications;
    }

    std::vector<RunningApplication> applications;
};

} // namespace veltrane
