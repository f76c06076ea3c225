#include "Veltrane/Scanning/SingleApplicationCheck.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/CatalogEvidenceApplication.h"
#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view singleApplicationLogCategory = "scan-provider";

// The progress handler as the publisher runs see it: each report delivered on the scan's main
// thread and waited for; skipped once the check is stopped.
ApplicationScanProgressHandler onMain(const ApplicationScanner& scanner,
                                      const ApplicationScanProgressHandler& progress,
                                      std::stop_token stop) {
    if (!progress) {
        return {};
    }
    return [mainExecutor = &scanner.context.mainExecutor(), progress,
            stop](const ApplicationScanProgress& report) {
        (void)mainExecutor->invokeAndWait([&] { progress(report); }, stop);
    };
}

void report(const ApplicationScanner& scanner, const ApplicationScanProgressHandler& progress,
            const ApplicationScanProgress& value, const std::stop_token& stop) {
    if (progress) {
        (void)scanner.context.mainExecutor().invokeAndWait([&] { progress(value); }, stop);
    }
}

std::string nameWithoutExtension(const URL& url) {
    std::string name = url.lastPathComponent();
    const std::string extension = url.pathExtension();
    if (!extension.empty() && name.size() > extension.size()) {
        name.resize(name.size() - extension.size() - 1);
    }
    return name;
}

// Everything the five lookups of one check produced.
struct SingleApplicationLookups {
    CatalogProviderLookupSummary catalogs;
    PublisherResultApplication creativeCloudDesktop;
    PublisherResultApplication adobeCreativeCloud;
    PublisherResultApplication logitechOptions;
    PublisherResultApplication hermesAgent;
};

AppInventoryItem applied(const PublisherResultApplication& application,
                         const AppInventoryItem& item) {
    return application ? application(item) : item;
}

} // namespace

ApplicationScanProgress singleApplicationStartProgress(const URL& applicationURL) {
    return {ApplicationScanPhase::preparing,
            "Preparing Scan",
            "Checking " + nameWithoutExtension(applicationURL) + ".",
            "scope",
            std::nullopt,
            std::nullopt};
}

ApplicationScanProgress singleApplicationCatalogsProgress(std::string_view name,
                                                          std::size_t providerCount) {
    const auto total = static_cast<std::int64_t>(providerCount == 0 ? 1 : providerCount);
    return {ApplicationScanPhase::loadingCatalog,
            "Checking Catalogs",
            "Looking up update metadata for " + std::string(name) + ".",
            "network",
            0,
            total};
}

ApplicationScanProgress singleApplicationCompareProgress(std::string_view name) {
    return {ApplicationScanPhase::comparingVersions,
            "Comparing Versions",
            "Matching " + std::string(name) + " against available catalog data.",
            "arrow.triangle.2.circlepath.circle",
            1,
            1};
}

std::optional<AppInventoryItem>
inspectApplicationInDetachedTask(const ApplicationScanner& scanner, const URL& bundleURL,
                                 bool bypassingCache, const std::stop_token& snapshotStop) {
    RunningApplicationsSnapshot snapshot;
    if (scanner.workspace) {
        const bool ran = scanner.context.mainExecutor().invokeAndWait(
            [&] { snapshot = runningApplicationPathsAndBundleIdentifiers(*scanner.workspace); },
            snapshotStop);
        if (!ran) {
            return std::nullopt;
        }
    } else if (snapshotStop.stop_requested()) {
        return std::nullopt;
    }

    // Detached: the inspection inherits neither the caller's task-local values nor its stop, and
    // is always waited for. It owns a copy of the inspector.
    TaskGroup<std::optional<AppInventoryItem>> inspection(1, std::stop_token{});
    {
        const TaskContext::Scope detached(TaskContext{});
        inspection.spawn([inspector = scanner.inspector, bundleURL, bypassingCache,
                          snapshot = std::move(snapshot)] {
            return inspector.inspectSingleBundle(bundleURL, snapshot.bundleIdentifiers,
                                                 snapshot.applicationPaths, {}, bypassingCache);
        });
    }
    auto outcome = inspection.next();
    if (!outcome || !outcome->hasValue()) {
        if (outcome) {
            scanner.record(VeltraneDebugLogLevel::warning, singleApplicationLogCategory,
                           "Single-item inspection failed: " +
                               localizedErrorDescription(outcome->error()));
        }
        return std::nullopt;
    }
    return std::move(*outcome).value();
}

std::optional<AppInventoryItem> checkApplication(const ApplicationScanner& scanner,
                                                 const URL& applicationURL, bool bypassingCache,
                                                 CatalogMetadataRefreshPolicy refreshPolicy,
                                                 const ApplicationScanProgressHandler& progress,
                                                 std::stop_token stop) {
    try {
        if (scanner.inspector.privateApplicationPolicy &&
            scanner.inspector.privateApplicationPolicy->excludesApplication(applicationURL)) {
            return std::nullopt;
        }
        report(scanner, progress, singleApplicationStartProgress(applicationURL), stop);

        auto inspected =
            inspectApplicationInDetachedTask(scanner, applicationURL, bypassingCache, stop);
        if (stop.stop_requested() || !inspected) {
            return std::nullopt;
        }
        AppInventoryItem item = std::move(*inspected);

        report(scanner, progress,
               singleApplicationCatalogsProgress(item.name,
                                                 scanner.catalogLookup.catalogProviders.size()),
               stop);

        // The five lookups run at once as children: stopping the call stops them. Each writes its
        // own slot; the group is joined before the slots are read.
        auto lookups = std::make_shared<SingleApplicationLookups>();
        {
            TaskGroup<void> children(TaskGroup<void>::unlimited, stop);
            children.spawn(
                [&scanner, item, refreshPolicy, progress, lookups](std::stop_token token) {
                    lookups->catalogs =
                        checkCatalogs(item, refreshPolicy, progress, scanner.catalogLookup, token);
                });
            const auto& publishers = scanner.singleApplicationPublisherChecks;
            const auto startRun = [&](const SingleApplicationPublisherRun& run,
                                      PublisherResultApplication SingleApplicationLookups::*slot,
                                      const ApplicationScanProgressHandler& runProgress) {
                if (!run) {
                    return; // The service is not available: left out of the check.
                }
                children.spawn([run, item, runProgress, lookups, slot](std::stop_token token) {
                    (*lookups).*slot = run(item, runProgress, token);
                });
            };
            const auto publisherProgress = onMain(scanner, progress, stop);
            startRun(publishers.creativeCloudDesktop,
                     &SingleApplicationLookups::creativeCloudDesktop, {});
            startRun(publishers.adobeCreativeCloud, &SingleApplicationLookups::adobeCreativeCloud,
                     publisherProgress);
            startRun(publishers.logitechOptions, &SingleApplicationLookups::logitechOptions,
                     publisherProgress);
            startRun(publishers.hermesAgent, &SingleApplicationLookups::hermesAgent,
                     publisherProgress);
            for (const auto& outcome : children.collect()) {
                if (!outcome.hasValue() && !outcome.wasCancelled()) {
                    // A lookup that failed anyway counts as its empty result.
                    scanner.record(VeltraneDebugLogLevel::warning, singleApplicationLogCategory,
                                   "Single-application lookup failed: " +
                                       localizedErrorDescription(outcome.error()));
                }
            }
        }
        if (stop.stop_requested()) {
            return std::nullopt;
        }

        report(scanner, progress, singleApplicationCompareProgress(item.name), stop);

        CatalogProviderFailureMessages providerFailures;
        const auto failures = lookups->catalogs.lookupFailuresByBundleAndProvider.find(
            text::lowercased(item.bundleIdentifier));
        if (failures != lookups->catalogs.lookupFailuresByBundleAndProvider.end()) {
            providerFailures = failures->second;
        }
        item = applyCatalogEvidence(CatalogEvidenceApplicationContext::fromScanner(scanner), item,
                                    lookups->catalogs.catalogEntriesByBundleIdentifier,
                                    providerFailures);
        item = applied(lookups->adobeCreativeCloud, item);
        const auto& isSteamClient = scanner.singleApplicationPublisherChecks.isSteamClientItem;
        if (isSteamClient && isSteamClient(item)) {
            // Steam updates itself; a row the catalogs left current is its own to manage.
            item.updateStatus = AppInventoryItem::UpdateStatus::selfManaged;
            item.updateCheckedAt = std::nullopt;
        }
        item = applied(lookups->logitechOptions, item);
        item = applied(lookups->hermesAgent, item);
        item = applied(lookups->creativeCloudDesktop, item);
        return item;
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (...) {
        scanner.record(VeltraneDebugLogLevel::warning, singleApplicationLogCategory,
                       "Single-application check failed: " +
                           localizedErrorDescription(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace veltrane
