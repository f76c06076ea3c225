#include "Veltrane/Scanning/UpdateSourceEnrichment.h"

#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <utility>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/RunWithDeadline.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

namespace veltrane {

namespace {

using Items = std::vector<AppInventoryItem>;

std::string formatSeconds(double seconds) {
    return formatFixed(seconds, 3);
}

void sendOnMain(MainExecutor& mainExecutor, const ApplicationScanProgressHandler& progress,
                const ApplicationScanProgress& value) {
    if (!progress) {
        return;
    }
    // The banner is shown even though the scan's own work has ended.
    (void)mainExecutor.invokeAndWait([&] { progress(value); }, std::stop_token{});
}

Items withoutExcludedItems(const Items& items, PrivateApplicationPolicy* policy) {
    if (policy == nullptr) {
        return items;
    }
    Items kept;
    for (const auto& item : items) {
        if (!policy->excludesItem(item)) {
            kept.push_back(item);
        }
    }
    return kept;
}

} // namespace

std::int64_t enrichmentDeadlineSeconds(std::uint64_t deadlineNanoseconds) {
    const std::uint64_t seconds = deadlineNanoseconds / nanosecondsPerSecond +
                                  (deadlineNanoseconds % nanosecondsPerSecond != 0 ? 1 : 0);
    return static_cast<std::int64_t>(seconds == 0 ? 1 : seconds);
}

AppInventoryItem goToolPlaceholder(const AppInventoryItem& item) {
    AppInventoryItem placeholder = item;
    placeholder.latestVersion.reset();
    placeholder.latestBuild.reset();
    placeholder.latestVersionMetadata.reset();
    placeholder.updateCheckedAt.reset();
    placeholder.updateStatus = AppInventoryItem::UpdateStatus::unknown;
    placeholder.updateCheckError = std::string(goInventoryDiscoveryMessage);
    if (placeholder.installedVersionMetadata && placeholder.installedVersionMetadata->goPackage) {
        placeholder.installedVersionMetadata->goPackage->sourceQualified = false;
    }
    return placeholder;
}

Items enrichmentFallbackInventory(const Items& applications, const Items& packageItems,
                                  const UpdateScanCategories& categories) {
    const Items holdovers = categories.excludedItems(packageItems);
    std::set<std::string> replacedIDs;
    for (const auto& item : holdovers) {
        replacedIDs.insert(item.id);
    }
    Items placeholders;
    if (categories.go) {
        for (const auto& item : packageItems) {
            if (item.isGoToolRow()) {
                placeholders.push_back(goToolPlaceholder(item));
                replacedIDs.insert(item.id);
            }
        }
    }

    Items fallback;
    for (const auto& item : applications) {
        if (!isMacOSSystemRow(item) && !replacedIDs.contains(item.id)) {
            fallback.push_back(item);
        }
    }
    fallback.insert(fallback.end(), holdovers.begin(), holdovers.end());
    fallback.insert(fallback.end(), placeholders.begin(), placeholders.end());
    for (auto& item : fallback) {
        if (isCatalogPackageContainmentBlocked(item)) {
            item = applyingCatalogPackageContainment(item);
        }
    }
    sortInventoryByName(fallback);
    return fallback;
}

Items enrichUpdateSources(const ApplicationScanner& scanner, const Items& applications,
                          const Items& packageItems, CatalogMetadataRefreshPolicy refreshPolicy,
                          std::shared_ptr<ScanMetadataSession> metadataSession,
                          const ApplicationScanProgressHandler& progress,
                          const ScanProviderFailuresHandler& reportFailures,
                          const InventoryEnrichmentCompletionHandler& completion,
                          const LateUpdateEvidenceHandler& lateEvidenceHandler,
                          const std::stop_token& stop) {
    const std::shared_ptr<const UpdateSourcePassServices> services =
        scanner.updateSourcePassServices ? scanner.updateSourcePassServices
                                         : std::make_shared<const UpdateSourcePassServices>();
    const Clock& clock = scanner.context.clock();
    auto tell = [&completion](InventoryEnrichmentCompletion value) {
        if (completion) {
            completion(value);
        }
    };

    // 1-7. The fallback inventory.
    PrivateApplicationPolicy* exclusionPolicy = scanner.catalogLookup.exclusionPolicy.get();
    const Items filteredApplications = withoutExcludedItems(applications, exclusionPolicy);
    const Items filteredPackages = withoutExcludedItems(packageItems, exclusionPolicy);
    const MonotonicTime start = clock.monotonicNow();
    const UpdateScanCategories categories = services->updateScanCategories
                                                ? services->updateScanCategories()
                                                : UpdateScanCategories::all();
    const Items fallback =
        enrichmentFallbackInventory(filteredApplications, filteredPackages, categories);
    auto durationText = [&clock, start] {
        return formatSeconds(std::chrono::duration<double>(clock.monotonicNow() - start).count());
    };

    // 8. Late evidence of an earlier scan can no longer be applied.
    if (services->lateReconciliationCoordinator) {
        services->lateReconciliationCoordinator->cancelCurrent();
    }
    if (services->lateMacOSReconciliationCoordinator) {
        services->lateMacOSReconciliationCoordinator->cancelCurrent();
    }

    // 9-10.
    scanner.record(
        VeltraneDebugLogLevel::info, scanEnrichmentLogCategory,
        "Update-source enrichment started; applications=" + std::to_string(fallback.size()) +
            "; metadataRefreshPolicy=" + std::string(caseName(refreshPolicy)) + ".");
    if (stop.stop_requested()) {
        scanner.record(VeltraneDebugLogLevel::warning, scanEnrichmentLogCategory,
                       "Update-source enrichment skipped because the scan was already cancelled.");
        tell(InventoryEnrichmentCompletion::cancelled);
        return fallback;
    }

    // 11-12.
    auto session =
        metadataSession ? std::move(metadataSession) : std::make_shared<ScanMetadataSession>();

    // The pass raced against the enrichment deadline and the scan's stop. It inherits the
    // caller's task context and owns copies of everything it uses, since a pass that is still
    // running after the outcome is left to finish by itself.
    auto race = runWithDeadline(
        [scanner, services, session, filteredApplications, filteredPackages, categories,
         refreshPolicy, progress, reportFailures,
         lateEvidenceHandler](std::stop_token token) -> std::optional<Items> {
            try {
                const ScanMetadataSessionScope scope(session);
                return runUpdateSourcePass(scanner, *services, filteredApplications,
                                           filteredPackages, categories, refreshPolicy, progress,
                                           reportFailures, lateEvidenceHandler, token);
            } catch (const std::exception& error) {
                // The pass never throws by contract; should it, the deadline decides the outcome.
                scanner.record(VeltraneDebugLogLevel::error, scanEnrichmentLogCategory,
                               std::string("Update-source pass failed; error=") + error.what() +
                                   ".");
                return std::nullopt;
            }
        },
        scanner.context.deadline(scanner.context.inventoryEnrichmentScanPolicy.deadlineNanoseconds),
        stop);
    switch (race.outcome) {
    case DeadlineRaceOutcome::completed:
        tell(InventoryEnrichmentCompletion::completed);
        scanner.record(VeltraneDebugLogLevel::info, scanEnrichmentLogCategory,
                       "Update-source enrichment completed; applications=" +
                           std::to_string(race.value->size()) +
                           "; durationSeconds=" + durationText() + ".");
        return std::move(*race.value);
    case DeadlineRaceOutcome::deadlinePassed: {
        session->cancelAll();
        const auto seconds = enrichmentDeadlineSeconds(
            scanner.context.inventoryEnrichmentScanPolicy.deadlineNanoseconds);
        scanner.record(VeltraneDebugLogLevel::error, scanEnrichmentLogCategory,
                       "Update-source enrichment timed out; fallbackApplications=" +
                           std::to_string(fallback.size()) + "; deadlineSeconds=" +
                           std::to_string(seconds) + "; durationSeconds=" + durationText() + ".");
        if (reportFailures) {
            std::string description = localized(updateSourcesTimedOutPattern);
            const auto placeholder = description.find("%lld");
            if (placeholder != std::string::npos) {
                description.replace(placeholder, 4, std::to_string(seconds));
            }
            reportFailures({ScanProviderFailure{std::string(updateSourcesProviderName),
                                                std::move(description), false, false}});
        }
        sendOnMain(scanner.context.mainExecutor(), progress,
                   {ApplicationScanPhase::comparingVersions,
                    std::string(updateSourcesTimedOutTitle),
                    std::string(updateSourcesTimedOutDetail), "exclamationmark.clock", 1, 1});
        tell(InventoryEnrichmentCompletion::timedOut);
        return fallback;
    }
    case DeadlineRaceOutcome::stopped:
        session->cancelAll();
        tell(InventoryEnrichmentCompletion::cancelled);
        scanner.record(VeltraneDebugLogLevel::warning, scanEnrichmentLogCategory,
                       "Update-source enrichment cancelled; fallbackApplications=" +
                           std::to_string(fallback.size()) + "; durationSeconds=" + durationText() +
                           ".");
        return fallback;
    }
    return fallback;
}

} // namespace veltrane
