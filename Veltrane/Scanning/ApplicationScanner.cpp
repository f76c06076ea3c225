#include "Veltrane/Scanning/ApplicationScanner.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/PathResolution.h"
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

// Runs `job` on the main thread when there is one, else here. Returns false when the job did not
// run because `stop` was requested first.
bool runOnMain(MainExecutor* mainExecutor, const std::function<void()>& job,
               const std::stop_token& stop) {
    if (mainExecutor == nullptr) {
        if (stop.stop_requested()) {
            return false;
        }
        job();
        return true;
    }
    return mainExecutor->invokeAndWait(job, stop);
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
    if (debugEventRecorder) {
        debugEventRecorder(level, category, message);
    }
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
    const LocalApplicationScanResult fallback{{}, fallbackRootPaths()};
    if (stop.stop_requested()) {
        return fallback;
    }

    // What the tasks share with this call: the first result wins the promise; the gate lets the
    // deadline clock start only when the inspection really starts.
    auto promise = std::make_shared<OneShot<LocalApplicationScanResult>>();
    auto gate = std::make_shared<StartGate>();
    auto inspectionCancel = std::make_shared<std::stop_source>();
    auto deadlineCancel = std::make_shared<std::stop_source>();

    // The inspection task inherits nothing of the caller's context (detached work), and may
    // outlive this call after a deadline: it owns a copy of the scanner and of its arguments.
    TaskGroup<void> inspection(1, inspectionCancel->get_token());
    {
        const TaskContext::Scope detached(TaskContext{});
        inspection.spawn([scanner = *this, promise, gate, fallback, runningBundleIdentifiers,
                          runningApplicationPaths, entriesByKey, progress](std::stop_token token) {
            try {
                gate->wait(token);
            } catch (...) {
                return; // Not to start, or cancelled while waiting.
            }
            if (token.stop_requested()) {
                return;
            }
            try {
                promise->resolve(scanner.scanLocalApplications(runningBundleIdentifiers,
                                                               runningApplicationPaths,
                                                               entriesByKey, progress, token));
            } catch (...) {
                // The phase itself never throws; should anything below it (memory, a handler)
                // fail, no root may pass as verified, so the caller keeps its previous rows.
                promise->resolve(fallback);
            }
        });
    }

    // The deadline task inherits the caller's context (its scan id tags the warning).
    TaskGroup<void> deadline(1, deadlineCancel->get_token());
    deadline.spawn([policy = localInventoryScanPolicy, recorder = debugEventRecorder, promise, gate,
                    fallback, inspectionCancel](std::stop_token token) {
        try {
            gate->wait(token);
        } catch (...) {
            return;
        }
        if (token.stop_requested()) {
            return;
        }
        try {
            policy.sleep(policy.deadlineNanoseconds, token);
        } catch (...) {
            return; // A sleep that throws ends the deadline silently.
        }
        if (token.stop_requested()) {
            return;
        }
        if (recorder) {
            recorder(VeltraneDebugLogLevel::warning, scanInventoryLogCategory,
                     localInspectionTimedOutMessage);
        }
        promise->resolve(fallback);
        inspectionCancel->request_stop();
    });

    gate->open();
    LocalApplicationScanResult result;
    {
        std::stop_callback onCancel(stop, [&] {
            gate->fail(std::make_exception_ptr(CancellationError()));
            inspectionCancel->request_stop();
            deadlineCancel->request_stop();
            promise->resolve(fallback);
        });
        // Resolved by the inspection, the deadline or the cancellation handler, whichever is first.
        result = *promise->wait();
    }
    inspectionCancel->request_stop();
    deadlineCancel->request_stop();
    // An inspection that is still running after a deadline is not waited for; its result is
    // ignored by the promise. The deadline task ends at once on its stop and is joined.
    inspection.abandon();
    return result;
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
        runOnMain(
            mainExecutor, [&] { progress(preparing); }, stop);
    }

    RunningApplicationsSnapshot snapshot;
    if (workspace) {
        runOnMain(
            mainExecutor,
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
