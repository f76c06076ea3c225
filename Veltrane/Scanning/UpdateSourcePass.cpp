#include "Veltrane/Scanning/UpdateSourcePass.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <utility>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/CatalogProviderLookup.h"
#include "Veltrane/Scanning/MacOSUpdateProviders.h"
#include "Veltrane/Scanning/UpdateSourcePassTasks.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

namespace veltrane {

namespace {

// One task of the pass: started as a child of the pass's group, awaited by `take` in the pass's
// fixed order. A task that was never started counts as empty.
template <typename T>
class PassTask {
public:
    PassTask() = default;
    PassTask(const PassTask&) = delete;
    PassTask& operator=(const PassTask&) = delete;

    template <typename F>
    void start(TaskGroup<void>& group, std::string_view name,
               const ScanContext& context, F body) {
        started_ = true;
        // A child that never runs (the pass was stopped before its turn) drops its function
        // unrun; the guard then answers empty, so that `take` never waits for it in vain.
        auto guard = std::make_shared<EmptyUnlessResolved>(result_);
        (void)group.spawn([guard, body = std::move(body), name = std::string(name),
                           context](std::stop_token stop) {
            const auto& result = guard->result;
            try {
                result->resolve(body(stop));
            } catch (const std::exception& error) {
                // Provider tasks report their own failures; one that throws anyway must not take
                // the pass down, and leaves its part of the inventory empty.
                context.record(VeltraneDebugLogLevel::error, scanProviderLogCategory,
                               "Provider task failed; task=" + name + "; error=" + error.what() +
                                   ".");
                result->resolve(T{});
            } catch (...) {
                context.record(VeltraneDebugLogLevel::error, scanProviderLogCategory,
                               "Provider task failed; task=" + name + "; error=unknown.");
                result->resolve(T{});
            }
        });
    }

    // The task's result; empty when it was not started.
    [[nodiscard]] T take() const {
        if (!started_) {
            return T{};
        }
        return *result_->wait();
    }

private:
    struct EmptyUnlessResolved {
        explicit EmptyUnlessResolved(std::shared_ptr<OneShot<T>> value)
            : result(std::move(value)) {}
        ~EmptyUnlessResolved() {
            try {
                result->resolve(T{});
            } catch (...) {
                // Nothing more to do in a destructor; the value stays unset only if memory ran
                // out, and the pass ends with the process then anyway.
            }
        }
        EmptyUnlessResolved(const EmptyUnlessResolved&) = delete;
        EmptyUnlessResolved& operator=(const EmptyUnlessResolved&) = delete;

        std::shared_ptr<OneShot<T>> result;
    };

    bool started_ = false;
    std::shared_ptr<OneShot<T>> result_ = std::make_shared<OneShot<T>>();
};

// The progress handler as the pass and its tasks call it: on the scan's main thread, waiting until
// it was handled; skipped once the pass is stopped.
ApplicationScanProgressHandler mainThreadProgress(MainExecutor& mainExecutor,
                                                  const ApplicationScanProgressHandler& progress,
                                                  const std::stop_token& stop) {
    if (!progress) {
        return {};
    }
    return [executor = &mainExecutor, progress, stop](const ApplicationScanProgress& value) {
        (void)executor->invokeAndWait([&] { progress(value); }, stop);
    };
}

AppInventoryItem withPackageReviewHold(const AppInventoryItem& item) {
    return isCatalogPackageContainmentBlocked(item) ? applyingCatalogPackageContainment(item)
                                                    : item;
}

void append(std::vector<AppInventoryItem>& list, std::vector<AppInventoryItem> items) {
    list.insert(list.end(), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
}

// The providers of the late installed-sources check.
std::vector<std::shared_ptr<const CatalogProvider>>
lateEvidenceProviders(const ApplicationScanner& scanner, const UpdateSourcePassServices& services) {
    if (scanner.routesAutomaticMetadataThroughHostedCatalog) {
        return services.sourceDiscoveryCatalogProviders;
    }
    std::vector<std::shared_ptr<const CatalogProvider>> providers;
    if (services.githubDownloadedArtifactProvenanceCapturer) {
        for (const auto& provider : scanner.catalogLookup.catalogProviders) {
            if (provider && provider->typeName() == gitHubProvenanceCatalogProviderTypeName) {
                providers.push_back(provider);
            }
        }
    }
    return providers;
}

// The macOS step as the services give it, else from the scanner's own checker. The step may
// outlive the pass, so it holds a copy of the scanner without the services (which hold the
// coordinator that runs the step).
MacOSReconciliationContext macOSReconciliationContext(const ApplicationScanner& scanner,
                                                      const UpdateSourcePassServices& services) {
    MacOSReconciliationContext context = services.macOSReconciliation;
    if (context.checkMacOSSoftwareUpdates || !scanner.macOSSoftwareUpdateChecker) {
        return context;
    }
    auto detached = std::make_shared<ApplicationScanner>(scanner);
    detached->updateSourcePassServices.reset();
    context.checkMacOSSoftwareUpdates = [detached](std::stop_token stop) {
        return checkMacOSSoftwareUpdates(*detached, std::move(stop));
    };
    if (!context.fetchSOFAMacOSSecurityFeed) {
        context.fetchSOFAMacOSSecurityFeed = [detached](std::stop_token stop) {
            return fetchSOFAMacOSSecurityFeed(*detached, std::move(stop));
        };
    }
    if (!context.mergeMacOSSoftwareUpdateItems) {
        context.mergeMacOSSoftwareUpdateItems =
            [detached](const std::vector<AppInventoryItem>& existing,
                       const std::vector<MacOSSoftwareUpdate>& offers,
                       const std::shared_ptr<const SOFAMacOSSecurityFeed>& feed) {
                return mergeMacOSSoftwareUpdateItems(*detached, existing, offers, feed);
            };
    }
    return context;
}

// The applications the update sources are asked about: the macOS rows are left to the macOS
// steps, packages under review are held, and the list is sorted by name.
std::vector<AppInventoryItem>
lookupApplications(const std::vector<AppInventoryItem>& applications) {
    std::vector<AppInventoryItem> lookup;
    for (const auto& item : applications) {
        if (!isMacOSSystemRow(item)) {
            lookup.push_back(withPackageReviewHold(item));
        }
    }
    sortInventoryByName(lookup);
    return lookup;
}

void reportCatalogCheckStarted(const ApplicationScanProgressHandler& sendProgress,
                               const std::vector<AppInventoryItem>& lookup,
                               std::size_t providerCount) {
    if (!sendProgress) {
        return;
    }
    std::set<std::string> bundleIdentifiers;
    for (const auto& item : lookup) {
        bundleIdentifiers.insert(item.bundleIdentifier);
    }
    sendProgress({ApplicationScanPhase::loadingCatalog, "Checking Catalogs",
                  "Looking up update metadata for " + std::to_string(bundleIdentifiers.size()) +
                      " bundle IDs.",
                  "network", 0, static_cast<std::int64_t>(providerCount == 0 ? 1 : providerCount)});
}

// The scanner's own sources, then the registered ones, in registry order.
std::vector<std::shared_ptr<const InventorySource>> passSources(const ApplicationScanner& scanner) {
    auto sources = scannerInventorySources(scanner);
    for (const auto& source : scanner.inventorySources) {
        if (source) {
            sources.push_back(source);
        }
    }
    return sources;
}

// The sources of one pass, each with its task, in registry order.
class SourceRuns {
public:
    SourceRuns(std::vector<std::shared_ptr<const InventorySource>> sources, ScanContext context)
        : sources_(std::move(sources))
        , context_(std::move(context)) {
        for (std::size_t index = 0; index < sources_.size(); ++index) {
            tasks_.push_back(std::make_unique<PassTask<InventorySourceResult>>());
        }
    }

    // Starts every source whose timing `starts` accepts. The inputs must outlive the group's
    // children; `catalogEntries`, when given, is shared with them.
    template <typename Accept>
    void start(TaskGroup<void>& group, const InventorySourceInputs& inputs,
               std::shared_ptr<const CatalogEntriesByKey> catalogEntries, Accept&& starts) {
        for (std::size_t index = 0; index < sources_.size(); ++index) {
            const auto& source = sources_[index];
            if (!starts(source->timing())) {
                continue;
            }
            tasks_[index]->start(group, source->name(), context_,
                                 [&inputs, source, catalogEntries](std::stop_token stop) {
                                     InventorySourceInputs own = inputs;
                                     own.catalogEntries = catalogEntries.get();
                                     return source->run(own, std::move(stop));
                                 });
        }
    }

    // The results of the sources whose timing `takes` accepts, in registry order; the others
    // stay in their places, empty.
    template <typename Accept>
    void take(std::vector<InventorySourceResult>& results, Accept&& takes) const {
        results.resize(sources_.size());
        for (std::size_t index = 0; index < sources_.size(); ++index) {
            if (takes(sources_[index]->timing())) {
                results[index] = tasks_[index]->take();
            }
        }
    }

private:
    std::vector<std::shared_ptr<const InventorySource>> sources_;
    ScanContext context_;
    std::vector<std::unique_ptr<PassTask<InventorySourceResult>>> tasks_;
};

bool isBeforeMerge(InventorySourceTiming timing) {
    return timing == InventorySourceTiming::beforeMerge;
}

PublisherServiceResults rowRulesOf(const std::vector<InventorySourceResult>& results) {
    PublisherServiceResults rules;
    for (const auto& result : results) {
        if (result.everyRow) {
            rules.everyRow.push_back(result.everyRow);
        }
        if (!result.byItemID.empty()) {
            rules.byItemID.push_back(result.byItemID);
        }
    }
    return rules;
}

// Hands the applications still without evidence to the installed-sources check and the Command
// Line Tools rows to the macOS check, each on its coordinator, and logs what was scheduled.
void scheduleLateSteps(const ApplicationScanner& scanner, const UpdateSourcePassServices& services,
                       const std::vector<AppInventoryItem>& unresolvedApplications,
                       std::vector<AppInventoryItem> commandLineToolsRows,
                       const CatalogProviderLookupSummary& summary,
                       const CatalogProviderLookupRunSettings& lookupSettings,
                       CatalogMetadataRefreshPolicy refreshPolicy,
                       const LateUpdateEvidenceHandler& lateEvidenceHandler) {
    const auto providers = lateEvidenceProviders(scanner, services);
    const MacOSReconciliationContext macOSReconciliation =
        macOSReconciliationContext(scanner, services);
    const bool checksMacOS = static_cast<bool>(macOSReconciliation.checkMacOSSoftwareUpdates);
    scanner.record(VeltraneDebugLogLevel::info, lateReconciliationLogCategory,
                   "Late reconciliation scheduled; unresolvedApplications=" +
                       std::to_string(unresolvedApplications.size()) +
                       "; providers=" + std::to_string(providers.size()) +
                       "; checksMacOSSoftwareUpdate=" + (checksMacOS ? "true" : "false") + ".");
    LateUpdateEvidenceReconciliationCoordinator::Apply apply;
    if (lateEvidenceHandler) {
        apply = [lateEvidenceHandler](LateUpdateEvidenceReconciliation result, std::stop_token) {
            lateEvidenceHandler(result);
        };
    }
    if (!unresolvedApplications.empty() && !providers.empty() &&
        services.lateReconciliationCoordinator) {
        InstalledSourcesCheckContext check = services.installedSourcesCheck;
        if (!check.runLookup) {
            check.lookupRunSettings =
                std::make_shared<const CatalogProviderLookupRunSettings>(lookupSettings);
        }
        if (check.log == nullptr) {
            check.log = scanner.context.log;
        }
        if (!check.githubDownloadedArtifactProvenanceCapturer) {
            check.githubDownloadedArtifactProvenanceCapturer =
                services.githubDownloadedArtifactProvenanceCapturer;
        }
        services.lateReconciliationCoordinator->schedule(
            [check = std::move(check), providers, unresolved = unresolvedApplications,
             refreshPolicy,
             entries = summary.catalogEntriesByBundleIdentifier](std::stop_token token) {
                return checkInstalledSources(check, providers, unresolved, refreshPolicy, entries,
                                             std::move(token));
            },
            apply);
    }
    if (checksMacOS && services.lateMacOSReconciliationCoordinator) {
        MacOSReconciliationContext reconciliation = macOSReconciliation;
        if (reconciliation.log == nullptr) {
            reconciliation.log = scanner.context.log;
        }
        services.lateMacOSReconciliationCoordinator->schedule(
            [reconciliation = std::move(reconciliation),
             rows = std::move(commandLineToolsRows)](std::stop_token token) {
                return reconcileMacOSUpdates(reconciliation, rows, std::move(token));
            },
            apply);
    }
}

} // namespace

bool isMacOSSystemRow(const AppInventoryItem& item) {
    return isAppleSystemApplication(item);
}

bool isCommandLineToolsRow(const AppInventoryItem& item) {
    if (!item.catalogUpdatePolicy || !item.catalogUpdatePolicy->nestedItem) {
        return false;
    }
    const auto& nested = *item.catalogUpdatePolicy->nestedItem;
    return nested.adapter == CatalogInventoryAdapter::xcode &&
           nested.packageID == commandLineToolsPackageIdentifier &&
           nested.installedPath == commandLineToolsInstalledPath;
}

void sortInventoryByName(std::vector<AppInventoryItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const AppInventoryItem& a, const AppInventoryItem& b) {
                         return text::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
                     });
}

ProviderResultMergeContext providerResultMergeContext(const ApplicationScanner& scanner,
                                                      const UpdateSourcePassServices& services) {
    ProviderResultMergeContext context;
    context.routesAutomaticMetadataThroughHostedCatalog =
        scanner.routesAutomaticMetadataThroughHostedCatalog;
    context.sourceDiscoveryCatalogProviders = services.sourceDiscoveryCatalogProviders;
    context.evidence = CatalogEvidenceApplicationContext::fromScanner(scanner);
    context.isSteamClientItem = services.isSteamClientItem;
    return context;
}

std::vector<AppInventoryItem> runUpdateSourcePass(
    const ApplicationScanner& scanner, const UpdateSourcePassServices& services,
    const std::vector<AppInventoryItem>& applications,
    const std::vector<AppInventoryItem>& existingItems, const UpdateScanCategories& categories,
    CatalogMetadataRefreshPolicy refreshPolicy, const ApplicationScanProgressHandler& progress,
    const ScanProviderFailuresHandler& reportFailures,
    const LateUpdateEvidenceHandler& lateEvidenceHandler, const std::stop_token& stop) {
    using Items = std::vector<AppInventoryItem>;
    Items lookup = lookupApplications(applications);
    const auto sendProgress = mainThreadProgress(scanner.context.mainExecutor(), progress, stop);
    reportCatalogCheckStarted(sendProgress, lookup, scanner.catalogLookup.catalogProviders.size());

    CatalogProviderLookupRunSettings lookupSettings = scanner.catalogLookup;
    if (lookupSettings.mainExecutor == nullptr && scanner.context.hasMainThread()) {
        lookupSettings.mainExecutor = &scanner.context.mainExecutor();
    }
    const InventorySourceInputs inputs =
        scannerSourceInputs(scanner, lookup, existingItems, categories,
                            sourceProgressOnMainThread(scanner, progress, stop), reportFailures);

    // The catalog lookups and every source not waiting for them start at once; the group's stop
    // follows the pass's.
    TaskGroup<void> group(TaskGroup<void>::unlimited, stop);
    PassTask<CatalogProviderLookupSummary> catalogs;
    SourceRuns sources(passSources(scanner), scanner.context);
    catalogs.start(group, "catalogs", scanner.context, [&](std::stop_token token) {
        return checkCatalogs(lookup, refreshPolicy, progress, lookupSettings, token);
    });
    sources.start(group, inputs, nullptr, [](InventorySourceTiming timing) {
        return timing != InventorySourceTiming::afterCatalogs;
    });

    // The sources that read the catalog entries start once the lookups have ended, each child
    // sharing the entries (the summary is younger than the group).
    const CatalogProviderLookupSummary summary = catalogs.take();
    sources.start(
        group, inputs,
        std::make_shared<const CatalogEntriesByKey>(summary.catalogEntriesByBundleIdentifier),
        [](InventorySourceTiming timing) {
            return timing == InventorySourceTiming::afterCatalogs;
        });

    // The merge waits for the sources timed before it.
    std::vector<InventorySourceResult> results;
    sources.take(results, isBeforeMerge);

    // Cancelled: every started source still ends before the pass does.
    if (stop.stop_requested()) {
        group.collect();
        return lookup;
    }

    // The application rows with the catalogs' evidence and the sources' row rules.
    const auto merged = mergeProviderResults(providerResultMergeContext(scanner, services), lookup,
                                             summary, rowRulesOf(results));
    if (reportFailures) {
        reportFailures(summary.providerFailures);
    }
    if (sendProgress) {
        sendProgress({ApplicationScanPhase::comparingVersions, "Comparing Versions",
                      "Matching installed versions against available catalog and Homebrew data.",
                      "arrow.triangle.2.circlepath.circle", 1, 1});
    }

    // The inventory: the merged applications, every source's rows in registry order, then the
    // rows of switched-off categories held over from the previous scan.
    sources.take(results, [](InventorySourceTiming timing) { return !isBeforeMerge(timing); });
    Items inventory = merged.applications;
    for (auto& result : results) {
        append(inventory, std::move(result.rows));
    }
    append(inventory, categories.excludedItems(existingItems));

    // No blocked package leaves the pass with an offer, whichever source found it.
    for (auto& item : inventory) {
        item = withPackageReviewHold(item);
    }
    sortInventoryByName(inventory);

    Items commandLineToolsRows;
    if (categories.components) {
        std::copy_if(inventory.begin(), inventory.end(), std::back_inserter(commandLineToolsRows),
                     isCommandLineToolsRow);
    }
    scheduleLateSteps(scanner, services, merged.unresolvedApplications,
                      std::move(commandLineToolsRows), summary, lookupSettings, refreshPolicy,
                      lateEvidenceHandler);

    // Every source has ended when the pass returns.
    group.collect();
    return inventory;
}

} // namespace veltrane
