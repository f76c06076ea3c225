#include "Veltrane/Platform/Workspace.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

#include "Veltrane/Platform/BundleInfo.h"

namespace veltrane {

namespace {

// What the kernel appends to the link of an executable whose file was removed or replaced while
// it runs; the process still runs from that path.
constexpr std::string_view deletedSuffix = " (deleted)";

bool isProcessFolderName(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool endsWithApp(std::string_view name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".app";
}

} // namespace

LinuxWorkspace::LinuxWorkspace(std::filesystem::path procRoot)
    : procRoot_(std::move(procRoot)) {}

std::optional<std::filesystem::path>
applicationBundleOfExecutable(const std::filesystem::path& executablePath) {
    if (!executablePath.is_absolute()) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> innermost;
    std::filesystem::path current;
    const auto lexical = executablePath.lexically_normal();
    std::filesystem::path parent = lexical.parent_path();
    for (const auto& component : parent) {
        current /= component;
        if (endsWithApp(component.native())) {
            innermost = current;
        }
    }
    return innermost;
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications() const {
    std::vector<RunningApplication> applications;
    std::error_code error;
    std::filesystem::directory_iterator it(procRoot_, error);
    if (error) {
        return applications;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().native();
        if (!isProcessFolderName(name)) {
            continue;
        }
        std::error_code linkError;
        auto target = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (linkError) {
            continue; // gone, or a kernel thread without an executable
        }
        std::string targetText = target.native();
        if (targetText.ends_with(deletedSuffix)) {
            targetText.resize(targetText.size() - deletedSuffix.size());
        }
        const auto bundle = applicationBundleOfExecutable(targetText);
        if (!bundle) {
            continue;
        }
        RunningApplication application;
        try {
            application.processIdentifier = std::stoi(name);
        } catch (const std::exception&) {
            continue;
        }
        const URL bundleURL = URL::fileURL(*bundle, true);
        application.bundleURL = bundleURL;
        if (const auto info = readInfoDictionary(bundleURL)) {
            if (const auto identifier = infoText(*info, "CFBundleIdentifier")) {
                application.bundleIdentifier = std::string(*identifier);
            }
        }
        applications.push_back(std::move(application));
    }
    std::sort(applications.begin(), applications.end(),
              [](const RunningApplication& a, const RunningApplication& b) {
                  return a.processIdentifier < b.processIdentifier;
              });
    return applications;
}

bool LinuxWorkspace::open(const URL&) {
    return false;
}

} // namespace veltrane
