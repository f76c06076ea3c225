#include "Veltrane/Scanning/UpdateSourcePassLateSteps.h"

#include <utility>

#include "Veltrane/Scanning/LateEvidenceReconciliation.h"

namespace veltrane::updatesourcepass {

bool checksMacOSSoftwareUpdate(const MacOSReconciliationContext* context) {
    return context != nullptr && static_cast<bool>(context->checkMacOSSoftwareUpdates);
}

void scheduleInstalledSourcesCheck(
    LateUpdateEvidenceReconciliationCoordinator& coordinator,
    const std::shared_ptr<const InstalledSourcesCheckContext>& context,
    const LateLookupRun& fallbackLookup, const ScanDebugEventRecorder& fallbackRecorder,
    const std::function<void()>& fallbackCapturer,
    std::vector<std::shared_ptr<const CatalogProvider>> providers,
    std::vector<AppInventoryItem> unresolvedApplications,
    CatalogMetadataRefreshPolicy refreshPolicy, CatalogEntriesByKey existingEntries,
    LateUpdateEvidenceReconciliationCoordinator::Apply apply) {
    InstalledSourcesCheckContext filled = context ? *context : InstalledSourcesCheckContext{};
    if (!filled.runLookup && fallbackLookup) {
        filled.runLookup = [fallbackLookup](const CatalogProviderList& lookupProviders,
                                            const std::vector<AppInventoryItem>& applications,
                                            CatalogMetadataRefreshPolicy policy,
                                            std::string_view title, std::stop_token stop) {
            auto figures = fallbackLookup(lookupProviders, applications, policy, title, stop);
            return InstalledSourcesLookupResult{
                std::move(figures.catalogEntriesByBundleIdentifier),
                std::move(figures.providerFailures),
                std::move(figures.lookupFailuresByBundleAndProvider)};
        };
    }
    if (!filled.debugEventRecorder) {
        filled.debugEventRecorder = fallbackRecorder;
    }
    if (!filled.githubDownloadedArtifactProvenanceCapturer) {
        filled.githubDownloadedArtifactProvenanceCapturer = fallbackCapturer;
    }
    coordinator.schedule(
        [filled = std::move(filled), providers = std::move(providers),
         applications = std::move(unresolvedApplications), refreshPolicy,
         entries = std::move(existingEntries)](std::stop_token stop) {
            return checkInstalledSources(filled, providers, applications, refreshPolicy, entries,
                                         std::move(stop));
        },
        std::move(apply));
}

void scheduleMacOSReconciliation(LateUpdateEvidenceReconciliationCoordinator& coordinator,
                                 const std::shared_ptr<const MacOSReconciliationContext>& context,
                                 const ScanDebugEventRecorder& fallbackRecorder,
                                 std::vector<AppInventoryItem> commandLineToolsRows,
                                 LateUpdateEvidenceReconciliationCoordinator::Apply apply) {
    MacOSReconciliationContext filled = context ? *context : MacOSReconciliationContext{};
    if (!filled.debugEventRecorder) {
        filled.debugEventRecorder = fallbackRecorder;
    }
    coordinator.schedule(
        [filled = std::move(filled),
         applications = std::move(commandLineToolsRows)](std::stop_token stop) {
            return reconcileMacOSUpdates(filled, applications, std::move(stop));
        },
        std::move(apply));
}

} // namespace veltrane::updatesourcepass
