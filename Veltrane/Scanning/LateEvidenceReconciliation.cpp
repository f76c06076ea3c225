#include "Veltrane/Scanning/LateEvidenceReconciliation.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Services/DebugLogTypes.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view macOSOfferPrefix = "macOS ";
constexpr int durationDecimals = 3;

std::string secondsSince(Date start, const Clock& clock) {
    const std::chrono::duration<double> elapsed = clock.now() - start;
    return formatFixed(elapsed.count(), durationDecimals);
}

void record(LogSink* log, std::string message) {
    if (log != nullptr) {
        log->write(LogEntry{std::string(lateReconciliationLogCategory), LogLevel::info,
                            std::move(message)});
    }
}

bool hasGitHubProvenanceProvider(const CatalogProviderList& providers) {
    return std::any_of(providers.begin(), providers.end(), [](const auto& provider) {
        return provider && provider->typeName() == gitHubProvenanceCatalogProviderTypeName;
    });
}

LateMacOSSystemUpdateEvidence evidenceFor(const MacOSSoftwareUpdateCheckResult& check,
                                          std::vector<AppInventoryItem> items) {
    switch (check.kind) {
    case MacOSSoftwareUpdateCheckResult::Kind::updates:
        return LateMacOSSystemUpdateEvidence::updates(std::move(items));
    case MacOSSoftwareUpdateCheckResult::Kind::partialUpdates:
        return LateMacOSSystemUpdateEvidence::partialUpdates(std::move(items));
    case MacOSSoftwareUpdateCheckResult::Kind::noUpdate:
        return LateMacOSSystemUpdateEvidence::noUpdate();
    case MacOSSoftwareUpdateCheckResult::Kind::unavailable:
        break;
    }
    return LateMacOSSystemUpdateEvidence::unavailable();
}

} // namespace

std::optional<LateUpdateEvidenceReconciliation> checkInstalledSources(
    const InstalledSourcesCheckContext& context, const CatalogProviderList& providers,
    const std::vector<AppInventoryItem>& applications, CatalogMetadataRefreshPolicy refreshPolicy,
    const CatalogEntriesByKey& existingEntries, std::stop_token stop) {
    const Clock& clock = context.clock;
    const Date start = clock.now();

    if (context.githubDownloadedArtifactProvenanceCapturer &&
        hasGitHubProvenanceProvider(providers)) {
        context.githubDownloadedArtifactProvenanceCapturer();
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }

    CatalogProviderLookupSummary lookup =
        context.runLookup
            ? context.runLookup(providers, applications, refreshPolicy,
                                installedSourcesCheckedTitle, stop)
            : lookUpCatalogEntries(applications, refreshPolicy, ApplicationScanProgressHandler{},
                                   providers, installedSourcesCheckedTitle,
                                   context.lookupRunSettings ? *context.lookupRunSettings
                                                             : CatalogProviderLookupRunSettings{},
                                   stop);
    if (stop.stop_requested()) {
        return std::nullopt;
    }

    CatalogEntriesByKey merged = existingEntries;
    for (const auto& [key, entries] : lookup.catalogEntriesByBundleIdentifier) {
        std::vector<CatalogEntry>& list = merged[key];
        list.insert(list.end(), entries.begin(), entries.end());
    }

    record(context.log,
           fmt::format("Application source discovery completed; matchedBundleIdentifiers={}; "
                       "failures={}; durationSeconds={}.",
                       lookup.catalogEntriesByBundleIdentifier.size(),
                       lookup.providerFailures.size(), secondsSince(start, clock)));

    LateUpdateEvidenceReconciliation reconciliation;
    reconciliation.baselineApplications = applications;
    reconciliation.catalogEntriesByBundleIdentifier = std::move(merged);
    reconciliation.macOSSystemUpdateEvidence = LateMacOSSystemUpdateEvidence::notChecked();
    reconciliation.providerFailures = std::move(lookup.providerFailures);
    reconciliation.lookupFailuresByBundleAndProvider =
        std::move(lookup.lookupFailuresByBundleAndProvider);
    return reconciliation;
}

bool isMacOSSoftwareUpdateOffer(const MacOSSoftwareUpdate& offer) {
    const std::string& name = offer.title.empty() ? offer.label : offer.title;
    return text::hasPrefixIgnoringCaseAndDiacritics(name, macOSOfferPrefix);
}

std::optional<LateUpdateEvidenceReconciliation>
reconcileMacOSUpdates(const MacOSReconciliationContext& context,
                      const std::vector<AppInventoryItem>& applications, std::stop_token stop) {
    if (!context.mergeMacOSSoftwareUpdateItems) {
        return std::nullopt;
    }
    const Clock& clock = context.clock;
    const Date start = clock.now();

    const MacOSSoftwareUpdateCheckResult check =
        context.checkMacOSSoftwareUpdates ? context.checkMacOSSoftwareUpdates(stop)
                                          : MacOSSoftwareUpdateCheckResult::unavailable();
    // `offers` is empty for `unavailable` and `noUpdate`.
    const std::vector<MacOSSoftwareUpdate>& offers = check.offers;

    std::shared_ptr<const SOFAMacOSSecurityFeed> feed;
    if (context.fetchSOFAMacOSSecurityFeed &&
        std::any_of(offers.begin(), offers.end(), isMacOSSoftwareUpdateOffer)) {
        feed = context.fetchSOFAMacOSSecurityFeed(stop);
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }

    std::vector<AppInventoryItem> items = context.mergeMacOSSoftwareUpdateItems({}, offers, feed);
    const bool macOSUpdateAvailable = !items.empty();

    record(context.log,
           fmt::format("macOS update reconciliation completed; macOSUpdateAvailable={}; "
                       "durationSeconds={}.",
                       macOSUpdateAvailable ? "true" : "false", secondsSince(start, clock)));

    LateUpdateEvidenceReconciliation reconciliation;
    reconciliation.baselineApplications = applications;
    reconciliation.macOSSystemUpdateEvidence = evidenceFor(check, std::move(items));
    reconciliation.commandLineToolsCheckResult = check;
    return reconciliation;
}

} // namespace veltrane
