#include "Veltrane/Scanning/UpdateSourcePass.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "Veltrane/Catalog/CatalogPackageContainment.h"
#include "Veltrane/Model/CatalogNestedItemIdentity.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/CatalogProviderLookup.h"
#include "Veltrane/Scanning/MacOSUpdateProviders.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

namespace veltrane {

namespace {

// One provider task of the pass: started as a child of the pass's group, awaited by `take` in the
// pass's fixed order. A task that is not configured is never started and counts as empty.
template <typename T>
class PassTask {
public:
    PassTask() = default;
    PassTask(const PassTask&) = delete;
    PassTask& operator=(const PassTask&) = delete;

    template <typename F>
    void start(TaskGroup<void>& group, std::string_view name, const ApplicationScanner& scanner,
               F body) {
        started_ = true;
        // A child that never runs (the pass was stopped before its turn) drops its function
        // unrun; the guard then answers empty, so that `take` never waits for it in vain.
        auto guard = std::make_shared<EmptyUnlessResolved>(result_);
        (void)group.spawn([guard, body = std::move(body), name = std::string(name),
                           recorder = scanner.debugEventRecorder](std::stop_token stop) {
            const auto& result = guard->result;
            try {
                result->resolve(body(stop));
            } catch (const std::exception& error) {
                // Provider tasks report their own failures; one that throws anyway must not take
                // the pass down, and leaves its part of the inventory empty.
                if (recorder) {
                    recorder(VeltraneDebugLogLevel::error, scanProviderLogCategory,
                             "Provider task failed; task=" + name + "; error=" + error.what() +
                                 ".");
                }
                result->resolve(T{});
            } catch (...) {
                if (recorder) {
                    recorder(VeltraneDebugLogLevel::error, scanProviderLogCategory,
                             "Provider task failed; task=" + name + "; error=unknown.");
                }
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

// The progress handler as the pass and its tasks call it: on the main thread when the scanner has
// one, waiting until it was handled; skipped once the pass is stopped.
ApplicationScanProgressHandler mainThreadProgress(MainExecutor* mainExecutor,
                                                  const ApplicationScanProgressHandler& progress,
                                                  const std::stop_token& stop) {
    if (!progress) {
        return {};
    }
    return [mainExecutor, progress, stop](const ApplicationScanProgress& value) {
        if (mainExecutor == nullptr) {
            if (!stop.stop_requested()) {
                progress(value);
            }
            return;
        }
        (void)mainExecutor->invokeAndWait([&] { progress(value); }, stop);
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
    const UpdateSourcePassTasks tasks = withScannerProviderTasks(services.tasks, scanner);

    // 1-3. The applications the update sources are asked about, in name order.
    Items lookup;
    for (const auto& item : applications) {
        if (!isMacOSSystemRow(item)) {
            lookup.push_back(withPackageReviewHold(item));
        }
    }
    sortInventoryByName(lookup);

    const auto sendProgress = mainThreadProgress(scanner.mainExecutor, progress, stop);
    if (sendProgress) {
        std::set<std::string> bundleIdentifiers;
        for (const auto& item : lookup) {
            bundleIdentifiers.insert(item.bundleIdentifier);
        }
        const auto providerCount = scanner.catalogLookup.catalogProviders.size();
        sendProgress({ApplicationScanPhase::loadingCatalog, "Checking Catalogs",
                      "Looking up update metadata for " + std::to_string(bundleIdentifiers.size()) +
                          " bundle IDs.",
                      "network", 0,
                      static_cast<std::int64_t>(providerCount == 0 ? 1 : providerCount)});
    }

    CatalogProviderLookupRunSettings lookupSettings = scanner.catalogLookup;
    if (lookupSettings.mainExecutor == nullptr) {
        lookupSettings.mainExecutor = scanner.mainExecutor;
    }

    // 5. Every provider task at once; the group's stop follows the pass's.
    TaskGroup<void> group(TaskGroup<void>::unlimited, stop);
    PassTask<CatalogProviderLookupSummary> catalogs;
    PassTask<Items> plugins;
    PassTask<Items> goTools;
    PassTask<Items> cargo;
    PassTask<Items> python;
    PassTask<Items> npm;
    PassTask<Items> composer;
    PassTask<Items> formulae;
    PassTask<Items> casks;
    PassTask<std::optional<UpdateSourcePassTasks::ResultRules>> creativeCloudDesktop;
    PassTask<AdobeCreativeCloudPassResult> creativeCloud;
    PassTask<UpdateSourcePassTasks::ResultRules> logitech;
    PassTask<UpdateSourcePassTasks::ResultRules> hermes;
    PassTask<Items> androidStudio;

    catalogs.start(group, "catalogs", scanner, [&](std::stop_token token) {
        return checkCatalogs(lookup, refreshPolicy, progress, lookupSettings, token);
    });
    if (tasks.scanPluginsAndComponents) {
        plugins.start(group, "pluginsAndComponents", scanner, [&](std::stop_token token) {
            return tasks.scanPluginsAndComponents(lookup, existingItems, categories, reportFailures,
                                                  token);
        });
    }
    if (tasks.scanGoTools) {
        goTools.start(group, "goTools", scanner, [&](std::stop_token token) {
            return tasks.scanGoTools(categories, existingItems, token);
        });
    }
    if (tasks.scanCargoCrates) {
        cargo.start(group, "cargoCrates", scanner, [&](std::stop_token token) {
            return tasks.scanCargoCrates(categories, existingItems, token);
        });
    }
    if (tasks.scanPythonPackages) {
        python.start(group, "pythonPackages", scanner, [&](std::stop_token token) {
            return tasks.scanPythonPackages(categories, existingItems, token);
        });
    }
    if (tasks.scanNPMGlobalPackages) {
        npm.start(group, "npmGlobalPackages", scanner, [&](std::stop_token token) {
            return tasks.scanNPMGlobalPackages(categories, token);
        });
    }
    if (tasks.scanComposerGlobalPackages) {
        composer.start(group, "composerGlobalPackages", scanner, [&](std::stop_token token) {
            return tasks.scanComposerGlobalPackages(categories, existingItems, token);
        });
    }
    if (tasks.scanHomebrewFormulae) {
        formulae.start(group, "homebrewFormulae", scanner, [&](std::stop_token token) {
            return tasks.scanHomebrewFormulae(progress, reportFailures, token);
        });
    }
    if (tasks.scanHomebrewNonAppCasks) {
        casks.start(group, "homebrewNonAppCasks", scanner, [&](std::stop_token token) {
            return tasks.scanHomebrewNonAppCasks(lookup, progress, reportFailures, token);
        });
    }
    if (tasks.scanAdobeCreativeCloudDesktop) {
        creativeCloudDesktop.start(group, "adobeCreativeCloudDesktop", scanner,
                                   [&](std::stop_token token) {
                                       return tasks.scanAdobeCreativeCloudDesktop(lookup, token);
                                   });
    }
    if (tasks.scanAdobeCreativeCloud) {
        creativeCloud.start(group, "adobeCreativeCloud", scanner, [&](std::stop_token token) {
            return tasks.scanAdobeCreativeCloud(lookup, progress, token);
        });
    }
    if (tasks.scanLogitechOptions) {
        logitech.start(group, "logitechOptions", scanner, [&](std::stop_token token) {
            return tasks.scanLogitechOptions(lookup, progress, token);
        });
    }
    if (tasks.scanHermesAgent) {
        hermes.start(group, "hermesAgent", scanner, [&](std::stop_token token) {
            return tasks.scanHermesAgent(lookup, progress, token);
        });
    }

    // 6. The Android Studio components wait only for the catalog lookups.
    const CatalogProviderLookupSummary summary = catalogs.take();
    if (tasks.scanAndroidStudioComponents) {
        // The entries are the child's own copy: `summary` is younger than the group.
        androidStudio.start(
            group, "androidStudioComponents", scanner,
            [&, entries = summary.catalogEntriesByBundleIdentifier](std::stop_token token) {
                return tasks.scanAndroidStudioComponents(lookup, entries, categories, token);
            });
    }

    // 7. The results the merge needs, in a fixed order.
    Items formulaItems = formulae.take();
    Items caskItems = casks.take();
    const auto creativeCloudDesktopResults = creativeCloudDesktop.take();
    AdobeCreativeCloudPassResult creativeCloudResult = creativeCloud.take();
    const auto logitechResults = logitech.take();
    const auto hermesResults = hermes.take();

    // 8. Cancelled: every started task still ends before the pass does.
    if (stop.stop_requested()) {
        group.collect();
        return lookup;
    }

    // 9-11.
    PublisherServiceResults publisherResults;
    publisherResults.adobeCreativeCloud = creativeCloudResult.applyToRow;
    publisherResults.logitechOptions = logitechResults;
    publisherResults.hermesAgent = hermesResults;
    publisherResults.creativeCloudDesktop =
        creativeCloudDesktopResults.value_or(UpdateSourcePassTasks::ResultRules{});
    const auto merged = mergeProviderResults(providerResultMergeContext(scanner, services), lookup,
                                             summary, publisherResults);
    if (reportFailures) {
        reportFailures(summary.providerFailures);
    }
    if (sendProgress) {
        sendProgress({ApplicationScanPhase::comparingVersions, "Comparing Versions",
                      "Matching installed versions against available catalog and Homebrew data.",
                      "arrow.triangle.2.circlepath.circle", 1, 1});
    }

    // 12-13. The inventory in its fixed order.
    Items androidStudioItems = androidStudio.take();
    Items pluginItems = plugins.take();
    Items pythonItems = categories.python ? python.take() : Items{};

    Items inventory = merged.applications;
    append(inventory, std::move(androidStudioItems));
    append(inventory, std::move(pluginItems));
    for (auto& component : creativeCloudResult.components) {
        if (categories.includes(component)) {
            inventory.push_back(std::move(component));
        }
    }
    append(inventory, npm.take());
    append(inventory, composer.take());
    append(inventory, std::move(pythonItems));
    append(inventory, cargo.take());
    append(inventory, goTools.take());
    append(inventory, std::move(formulaItems));
    append(inventory, std::move(caskItems));
    append(inventory, categories.excludedItems(existingItems));

    // 14-15. No blocked package leaves the pass with an offer, whichever source found it.
    for (auto& item : inventory) {
        item = withPackageReviewHold(item);
    }
    sortInventoryByName(inventory);

    // 16-17. The late steps.
    Items commandLineToolsRows;
    if (categories.components) {
        std::copy_if(inventory.begin(), inventory.end(), std::back_inserter(commandLineToolsRows),
                     isCommandLineToolsRow);
    }
    const auto providers = lateEvidenceProviders(scanner, services);
    const MacOSReconciliationContext macOSReconciliation =
        macOSReconciliationContext(scanner, services);
    const bool checksMacOS = static_cast<bool>(macOSReconciliation.checkMacOSSoftwareUpdates);
    scanner.record(VeltraneDebugLogLevel::info, lateReconciliationLogCategory,
                   "Late reconciliation scheduled; unresolvedApplications=" +
                       std::to_string(merged.unresolvedApplications.size()) +
                       "; providers=" + std::to_string(providers.size()) +
                       "; checksMacOSSoftwareUpdate=" + (checksMacOS ? "true" : "false") + ".");
    LateUpdateEvidenceReconciliationCoordinator::Apply apply;
    if (lateEvidenceHandler) {
        apply = [lateEvidenceHandler](LateUpdateEvidenceReconciliation result, std::stop_token) {
            lateEvidenceHandler(result);
        };
    }
    if (!merged.unresolvedApplications.empty() && !providers.empty() &&
        services.lateReconciliationCoordinator) {
        InstalledSourcesCheckContext check = services.installedSourcesCheck;
        if (!check.runLookup) {
            check.lookupRunSettings =
                std::make_shared<const CatalogProviderLookupRunSettings>(lookupSettings);
        }
        if (!check.debugEventRecorder) {
            check.debugEventRecorder = scanner.debugEventRecorder;
        }
        if (!check.githubDownloadedArtifactProvenanceCapturer) {
            check.githubDownloadedArtifactProvenanceCapturer =
                services.githubDownloadedArtifactProvenanceCapturer;
        }
        services.lateReconciliationCoordinator->schedule(
            [check = std::move(check), providers, unresolved = merged.unresolvedApplications,
             refreshPolicy,
             entries = summary.catalogEntriesByBundleIdentifier](std::stop_token token) {
                return checkInstalledSources(check, providers, unresolved, refreshPolicy, entries,
                                             std::move(token));
            },
            apply);
    }
    if (checksMacOS && services.lateMacOSReconciliationCoordinator) {
        MacOSReconciliationContext reconciliation = macOSReconciliation;
        if (!reconciliation.debugEventRecorder) {
            reconciliation.debugEventRecorder = scanner.debugEventRecorder;
        }
        services.lateMacOSReconciliationCoordinator->schedule(
            [reconciliation = std::move(reconciliation),
             rows = std::move(commandLineToolsRows)](std::stop_token token) {
                return reconcileMacOSUpdates(reconciliation, rows, std::move(token));
            },
            apply);
    }

    // 18. Every task has ended when the pass returns.
    group.collect();
    return inventory;
}

} // namespace veltrane
