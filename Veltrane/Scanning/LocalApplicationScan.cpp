#include "Veltrane/Scanning/LocalApplicationScan.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>

#include "Veltrane/Scanning/ApplicationCopySelection.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Vendors/OpenWebStart/OpenWebStartCompanions.h"

namespace veltrane {

namespace {

constexpr std::string_view inspectingTitle = "Inspecting Applications";

ApplicationScanProgress inspectingProgress(std::string detail, std::string systemImage,
                                           std::optional<std::int64_t> completed,
                                           std::optional<std::int64_t> total) {
    return {ApplicationScanPhase::inspectingApplications,
            std::string(inspectingTitle),
            std::move(detail),
            std::move(systemImage),
            completed,
            total};
}

} // namespace

std::string rootEnumerationLogMessage(const ApplicationScanRootEnumerationResult& result) {
    std::string message = "Root enumeration completed; rootID=" + result.root.identifier +
                          "; kind=" + std::string(toRawValue(result.root.kind)) +
                          "; location=" + result.root.location +
                          "; candidates=" + std::to_string(result.candidateURLs.size()) +
                          "; errors=" + std::to_string(result.errorDescriptions.size());
    if (!result.errorDescriptions.empty()) {
        message += "; firstError=" + result.errorDescriptions.front();
    }
    return message + ".";
}

std::string rejectionReasonsSummary(
    const std::map<ApplicationInspectionRejectionReason, std::int64_t>& counts) {
    std::vector<std::pair<std::string, std::int64_t>> pairs;
    for (const auto& [reason, count] : counts) {
        pairs.emplace_back(std::string(toRawValue(reason)), count);
    }
    if (pairs.empty()) {
        return "none";
    }
    std::sort(pairs.begin(), pairs.end());
    std::string summary;
    for (const auto& [raw, count] : pairs) {
        if (!summary.empty()) {
            summary += ",";
        }
        summary += raw + "=" + std::to_string(count);
    }
    return summary;
}

std::string inspectionSummaryLogMessage(const LocalInspectionSummary& summary) {
    return "Application inspection completed; roots=" + std::to_string(summary.roots) +
           "; candidates=" + std::to_string(summary.candidates) +
           "; accepted=" + std::to_string(summary.accepted) +
           "; rejected=" + std::to_string(summary.rejected) +
           "; duplicatePaths=" + std::to_string(summary.duplicatePaths) +
           "; duplicateCandidates=" + std::to_string(summary.duplicateCandidates) +
           "; rejectionReasons=" + summary.rejectionReasons + ".";
}

LocalApplicationScanResult ApplicationScanner::scanLocalApplications(
    const std::set<std::string>& runningBundleIdentifiers,
    const std::set<std::string>& runningApplicationPaths, const CatalogEntriesByKey& entriesByKey,
    const ApplicationScanProgressHandler& progress, std::stop_token stop) const {
    NullLogSink noLog;
    LogSink& log = context.log != nullptr ? *context.log : noLog;
    // Progress goes to the main thread and is awaited; a stop skips it.
    SendScanProgress sendProgress;
    if (progress) {
        sendProgress = [this, &progress, &stop](const ApplicationScanProgress& value) {
            (void)context.mainExecutor().invokeAndWait([&] { progress(value); }, stop);
        };
    }

    // 1. Plan.
    const ScanRootEnvironment environment =
        rootEnvironment ? rootEnvironment() : currentScanRootEnvironment();
    const auto roots = planScanRoots(rootPlanConfiguration(), log, environment);

    // 2.
    if (sendProgress) {
        sendProgress(inspectingProgress("Locating application bundles.", "app.badge", std::nullopt,
                                        std::nullopt));
    }

    // 3. Walk the roots on a thread of their own.
    const auto enumerations = enumerateScanRootsInBackground(roots, stop);

    // 4. One line per root.
    std::vector<URL> candidates;
    for (const auto& enumeration : enumerations) {
        record(enumeration.errorDescriptions.empty() ? VeltraneDebugLogLevel::info
                                                     : VeltraneDebugLogLevel::warning,
               scanRootLogCategory, rootEnumerationLogMessage(enumeration));
        candidates.insert(candidates.end(), enumeration.candidateURLs.begin(),
                          enumeration.candidateURLs.end());
    }

    // 5. A bundle reached through two roots is inspected once.
    const auto unique = uniqueURLsByStandardizedPath(candidates);

    // 6. Inspect.
    ApplicationInspector bundleInspector = inspector;
    if (bundleInspector.debugLog == nullptr) {
        bundleInspector.debugLog = context.log;
    }
    auto state = bundleInspector.inspectCandidateBundles(
        unique.urls, runningBundleIdentifiers, runningApplicationPaths, entriesByKey,
        [&](std::int64_t processed, std::int64_t total) {
            if (sendProgress) {
                sendProgress(inspectingProgress(inspectionProgressDetail(processed, total),
                                                "app.badge", processed, total));
            }
        },
        stop);

    // 7.
    const auto uniqueCount = static_cast<std::int64_t>(unique.urls.size());
    if (sendProgress) {
        sendProgress(inspectingProgress("Found " + std::to_string(state.itemsByPath.size()) +
                                            " application bundles.",
                                        "app.badge.checkmark", uniqueCount, uniqueCount));
    }

    // 8, 9. The summary line.
    LocalInspectionSummary summary;
    summary.roots = roots.size();
    summary.candidates = unique.urls.size();
    summary.accepted = state.itemsByPath.size();
    for (const auto& [reason, count] : state.rejectionCounts) {
        summary.rejected += count;
    }
    summary.duplicatePaths = state.duplicatePathCount;
    summary.duplicateCandidates = unique.removedCount;
    summary.rejectionReasons = rejectionReasonsSummary(state.rejectionCounts);
    const auto invalid =
        state.rejectionCounts.find(ApplicationInspectionRejectionReason::invalidBundle);
    const bool hasInvalid = invalid != state.rejectionCounts.end() && invalid->second > 0;
    record(hasInvalid ? VeltraneDebugLogLevel::warning : VeltraneDebugLogLevel::info,
           scanInventoryLogCategory, inspectionSummaryLogMessage(summary));

    // 10, 11.
    // Items move into the list one by one, each map node freed as it is emptied, so the items
    // are never held twice.
    LocalApplicationScanResult result;
    result.applications.reserve(state.itemsByPath.size());
    while (!state.itemsByPath.empty()) {
        auto node = state.itemsByPath.extract(state.itemsByPath.begin());
        result.applications.push_back(std::move(node.mapped()));
    }
    result.applications = removingOpenWebStartCompanions(
        ApplicationCopySelection::removingSupersededCopies(std::move(result.applications)));
    for (const auto& enumeration : enumerations) {
        if (!enumeration.errorDescriptions.empty()) {
            result.incompleteRootPaths.push_back(enumeration.root.url.path());
        }
    }
    return result;
}

} // namespace veltrane
