#include "Veltrane/Scanning/ApplicationScanner.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/PathResolution.h"
#include "Veltrane/Support/RunWithDeadline.h"
#include "Veltrane/Support/StartGate.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view appleSiliconHomebrewPath = "/opt/homebrew/bin/brew";
constexpr std::string_view intelHomebrewPath = "/usr/local/bin/brew";

// An item goes first when its name compares as ascending; equal names keep their order.
void sortByName(std::vector<AppInventoryItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const AppInventoryItem& a, const AppInventoryItem& b) {
                         return text::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
                     });
}

} // namespace

RunningApplicationsSnapshot
runningApplicationPathsAndBundleIdentifiers(const Workspace& workspace) {
    RunningApplicationsSnapshot snapshot;
    for (const auto& application : workspace.runningApplications()) {
        if (application.bundleURL) {
            snapshot.applicationPaths.insert(resolvedPath(*application.bundleURL));
        } else if (application.bundleIdentifier) {
            snapshot.bundleIdentifiers.insert(*application.bundleIdentifier);
        }
    }
    return snapshot;
}

std::vector<URL> homebrewExecutableCandidates(VeltraneArchitecture architecture) {
    const URL appleSilicon = URL::fileURL(appleSiliconHomebrewPath, false);
    const URL intel = URL::fileURL(intelHomebrewPath, false);
    if (architecture == VeltraneArchitecture::x86_64) {
        return {intel, appleSilicon};
    }
    return {appleSilicon, intel};
}

std::optional<URL>
homebrewPrefetchExecutable(VeltraneArchitecture architecture,
                           const std::function<bool(const URL&)>& isExecutableFile) {
    for (const auto& candidate : homebrewExecutableCandidates(architecture)) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

void ApplicationScanner::record(VeltraneDebugLogLevel level, std::string_view category,
                                std::string_view message) const {
    context.record(level, category, message);
}

ScanRootPlanConfiguration ApplicationScanner::rootPlanConfiguration() const {
    ScanRootPlanConfiguration configuration;
    configuration.explicitRoots = explicitRoots;
    configuration.additionalRoots = additionalRoots;
    configuration.additionalRootsProvider = additionalRootsProvider;
    configuration.systemApplicationRoots = systemApplicationRoots;
    configuration.includeSystemApplications = includeSystemApplications;
    return configuration;
}

std::vector<std::string> ApplicationScanner::fallbackRootPaths() const {
    std::vector<URL> roots;
    if (explicitRoots) {
        roots = *explicitRoots;
    } else {
        const ScanRootEnvironment environment =
            rootEnvironment ? rootEnvironment() : currentScanRootEnvironment();
        roots = defaultScanRoots(environment.home, std::nullopt, environment);
    }
    const auto additional = additionalRootsProvider ? additionalRootsProvider() : additionalRoots;
    roots.insert(roots.end(), additional.begin(), additional.end());
    if (includeSystemApplications) {
        roots.insert(roots.end(), systemApplicationRoots.begin(), systemApplicationRoots.end());
    }
    std::vector<std::string> paths;
    paths.reserve(roots.size());
    for (const auto& root : roots) {
        paths.push_back(root.path());
    }
    return paths;
}

LocalApplicationScanResult ApplicationScanner::inspectLocalApplications(
    const std::set<std::string>& runningBundleIdentifiers,
    const std::set<std::string>& runningApplicationPaths, const CatalogEntriesByKey& entriesByKey,
    const ApplicationScanProgressHandler& progress, std::stop_token stop) const {
    LocalApplicationScanResult fallback{{}, fallbackRootPaths()};
    // The inspection may outlive this call after a deadline: it owns a copy of the scanner and of
    // its arguments.
    auto race = runWithDeadline(
        [scanner = *this, fallback, runningBundleIdentifiers, runningApplicationPaths, entriesByKey,
         progress](std::stop_token token) -> std::optional<LocalApplicationScanResult> {
            try {
                return scanner.scanLocalApplications(runningBundleIdentifiers,
                                                     runningApplicationPaths, entriesByKey,
                                                     progress, token);
            } catch (...) {
                // The phase itself never throws; should anything below it (memory, a handler)
                // fail, no root may pass as verified, so the caller keeps its previous rows.
                return fallback;
            }
        },
        context.deadline(context.localInventoryScanPolicy.deadlineNanoseconds), stop,
        DeadlineTaskContext::detached);
    switch (race.outcome) {
    case DeadlineRaceOutcome::completed:
        return std::move(*race.value);
    case DeadlineRaceOutcome::deadlinePassed:
        // Logged here, with the caller's task context, so the scan id tags the warning.
        record(VeltraneDebugLogLevel::warning, scanInventoryLogCategory,
               localInspectionTimedOutMessage);
        break;
    case DeadlineRaceOutcome::stopped:
        break;
    }
    return fallback;
}

LocalApplicationScanResult
ApplicationScanner::scanLocalInventory(const ApplicationScanProgressHandler& progress,
                                       bool includesSystemSoftware, std::stop_token stop) const {
    if (progress) {
        const ApplicationScanProgress preparing{ApplicationScanPhase::preparing,
                                                "Preparing Local Refresh",
                                                "Checking running applications and scan locations.",
                                                "scope",
                                                std::nullopt,
                                                std::nullopt};
        (void)context.mainExecutor().invokeAndWait([&] { progress(preparing); }, stop);
    }

    RunningApplicationsSnapshot snapshot;
    if (workspace) {
        (void)context.mainExecutor().invokeAndWait(
            [&] { snapshot = runningApplicationPathsAndBundleIdentifiers(*workspace); }, stop);
    }

    auto result = inspectLocalApplications(snapshot.bundleIdentifiers, snapshot.applicationPaths,
                                           {}, progress, stop);
    if (includesSystemSoftware) {
        // The system software step asks the software update checker and the Command Line Tools
        // rule. No checker exists in this build, so its result is "unavailable", which leaves the
        // list as it is; the beta answer is still read as the step reads it.
        if (includesBetaUpdates) {
            (void)includesBetaUpdates();
        }
    }
    sortByName(result.applications);
    return result;
}

} // namespace veltrane
