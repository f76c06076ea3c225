#include "Veltrane/Scanning/CatalogProviderLookupRun.h"

#include <algorithm>
#include <exception>
#include <set>
#include <thread>
#include <utility>

#include "Veltrane/Scanning/ProviderProgressCoordinator.h"
#include "Veltrane/Support/JobFailure.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

namespace veltrane {

namespace {

using Results = std::vector<CatalogProviderLookupResult>;
using text::lowercased;

std::set<std::string> lowercasedAll(const std::set<std::string>& texts) {
    std::set<std::string> lowered;
    for (const auto& text : texts) {
        lowered.insert(lowercased(text));
    }
    return lowered;
}

bool returnedEntryFor(const Results& group, const std::string& lowercasedBundleIdentifier) {
    return std::any_of(group.begin(), group.end(), [&](const auto& result) {
        return result.entries &&
               std::any_of(result.entries->begin(), result.entries->end(), [&](const auto& entry) {
                   return lowercased(entry.first) == lowercasedBundleIdentifier;
               });
    });
}

// The bundle identifiers (lower-cased) for which every result of the group failed.
std::set<std::string> failedSetOf(const Results& group, const std::set<std::string>& eligible) {
    std::set<std::string> failed = eligible;
    for (const auto& result : group) {
        if (result.wasCancelled || !result.failure) {
            return {};
        }
        const auto reported = lowercasedAll(result.failedBundleIdentifiers);
        const auto& within = reported.empty() ? eligible : reported;
        std::erase_if(failed, [&](const auto& bundle) { return !within.contains(bundle); });
        if (result.entries) {
            for (const auto& [key, entry] : *result.entries) {
                const auto lowered = lowercased(key);
                if (!reported.contains(lowered)) {
                    failed.erase(lowered);
                }
            }
        }
    }
    return failed;
}

std::string joinedMessages(const Results& group, const std::string& bundle) {
    std::set<std::string> texts;
    for (const auto& result : group) {
        const auto& messages = result.failureMessagesByBundleIdentifier;
        if (const auto found = messages.find(bundle); found != messages.end()) {
            texts.insert(found->second);
        } else if (result.failure) {
            texts.insert(result.failure->errorDescription);
        }
    }
    std::string joined;
    bool first = true;
    for (const auto& text : texts) {
        if (!first) {
            joined.push_back(' ');
        }
        joined += text;
        first = false;
    }
    return joined;
}

void mergeGroupFailures(const std::string& providerIdentifier, const Results& group,
                        const std::set<std::string>& eligible,
                        CatalogProviderLookupSummary& summary) {
    for (const auto& result : group) {
        if (result.wasCancelled) {
            continue;
        }
        for (const auto& [bundle, message] : result.failureMessagesByBundleIdentifier) {
            if (message == updateSourceUnavailableMessage && !eligible.empty() &&
                eligible.contains(bundle) && !returnedEntryFor(group, bundle)) {
                summary.lookupFailuresByBundleAndProvider[bundle][providerIdentifier] = message;
            }
        }
    }
    for (const auto& bundle : failedSetOf(group, eligible)) {
        summary.lookupFailuresByBundleAndProvider[bundle][providerIdentifier] =
            joinedMessages(group, bundle);
    }
}

void deliverClosingReport(const ApplicationScanProgressHandler& progress,
                          const ApplicationScanProgress& report, MainExecutor* main, LogSink* log,
                          const std::stop_token& stop) {
    try {
        if (main != nullptr) {
            (void)main->invokeAndWait([&] { progress(report); }, stop);
        } else {
            progress(report);
        }
    } catch (...) {
        if (log != nullptr) {
            log->write(LogEntry{std::string(scanProviderLogCategory), LogLevel::error,
                                "Catalog lookup progress report failed; error=" +
                                    localizedErrorDescription(std::current_exception()) + "."});
        }
    }
}

} // namespace

CatalogProviderLookupSummary
mergeCatalogProviderLookupResults(Results results,
                                  const std::vector<CatalogProviderLookupDescriptor>& descriptors,
                                  const std::vector<AppInventoryItem>& eligibleItems) {
    sortByProviderPosition(results);
    const auto groups = groupedByProviderIdentifier(results, descriptors);
    std::map<std::int64_t, std::string> identifierByID;
    for (const auto& [identifier, group] : groups) {
        for (const auto& result : group) {
            identifierByID[result.id] = identifier;
        }
    }

    CatalogProviderLookupSummary summary;
    for (const auto& result : results) {
        if (result.wasCancelled) {
            continue;
        }
        if (result.entries) {
            for (const auto& [key, entry] : *result.entries) {
                auto stamped = entry;
                stamped.evidenceProviderIdentifiers = {identifierByID.at(result.id)};
                summary.catalogEntriesByBundleIdentifier[key].push_back(std::move(stamped));
            }
        }
        if (result.failure) {
            summary.providerFailures.push_back(*result.failure);
        }
    }

    std::set<std::string> eligible;
    for (const auto& item : eligibleItems) {
        eligible.insert(lowercased(item.bundleIdentifier));
    }
    for (const auto& [identifier, group] : groups) {
        mergeGroupFailures(identifier, group, eligible, summary);
    }
    return summary;
}

CatalogProviderLookupSummary lookUpCatalogEntries(
    const std::vector<AppInventoryItem>& items, CatalogMetadataRefreshPolicy refreshPolicy,
    const ApplicationScanProgressHandler& progress,
    const std::optional<std::vector<std::shared_ptr<const CatalogProvider>>>& providers,
    std::string_view title, const CatalogProviderLookupRunSettings& settings,
    const std::stop_token& stop) {
    std::vector<AppInventoryItem> eligible;
    std::set<std::string> bundleIdentifiers;
    for (const auto& item : items) {
        if (settings.exclusionPolicy->excludesItem(item)) {
            continue;
        }
        eligible.push_back(item);
        bundleIdentifiers.insert(item.bundleIdentifier);
    }

    const auto& providerList = providers ? *providers : settings.catalogProviders;
    if (providerList.empty()) {
        return {};
    }
    const auto descriptors = makeCatalogProviderLookupDescriptors(providerList);
    std::vector<CatalogProviderProgressDescriptor> progressDescriptors;
    for (const auto& descriptor : descriptors) {
        progressDescriptors.push_back(CatalogProviderProgressDescriptor{
            descriptor.id,
            descriptor.provider ? descriptor.provider->sourceFamilyName() : std::string()});
    }

    CatalogProviderLookupCancellationController controller;
    MainExecutor* main = settings.mainExecutor;
    std::optional<CatalogProviderProgressCoordinator> coordinator;
    if (main != nullptr) {
        coordinator.emplace(
            std::move(progressDescriptors), static_cast<std::int64_t>(bundleIdentifiers.size()),
            catalogProviderDeadlineSeconds(settings.lookup.providerDeadlineNanoseconds), progress,
            *main);
    }

    Results results;
    {
        // The waiting notice runs beside the lookups with the caller's task context; it ends
        // when the lookups are done or the run is cancelled.
        std::jthread waitingNotice;
        if (coordinator && settings.lookup.sleep) {
            waitingNotice = std::jthread([context = TaskContext::current(), &coordinator,
                                          &settings](std::stop_token token) mutable {
                context.stopToken = token;
                const TaskContextScope scope(std::move(context));
                try {
                    runCatalogProviderWaitingNotice(
                        *coordinator, settings.waitingNoticeDelayNanoseconds,
                        settings.waitingNoticeRefreshNanoseconds, settings.lookup.sleep, token);
                } catch (...) {
                    reportJobFailure({}, std::current_exception(), "the waiting notice");
                }
            });
        }
        const std::stop_callback onCancel(stop, [&waitingNotice, &controller] {
            waitingNotice.request_stop();
            controller.cancelAll();
        });
        results = lookUpCatalogProviders(descriptors, eligible, refreshPolicy, settings.lookup,
                                         controller, coordinator ? &*coordinator : nullptr, stop);
        waitingNotice.request_stop();
    }
    if (coordinator) {
        coordinator->finish();
    }

    auto summary = mergeCatalogProviderLookupResults(std::move(results), descriptors, eligible);

    if (!stop.stop_requested() && progress) {
        const auto count = static_cast<std::int64_t>(descriptors.size());
        const ApplicationScanProgress report{
            ApplicationScanPhase::loadingCatalog,
            std::string(title),
            "Matched metadata for " +
                std::to_string(summary.catalogEntriesByBundleIdentifier.size()) + " bundle IDs.",
            "checkmark.seal",
            count,
            count};
        deliverClosingReport(progress, report, main, settings.lookup.log, stop);
    }
    return summary;
}

CatalogProviderLookupSummary checkCatalogs(const std::vector<AppInventoryItem>& items,
                                           CatalogMetadataRefreshPolicy refreshPolicy,
                                           const ApplicationScanProgressHandler& progress,
                                           const CatalogProviderLookupRunSettings& settings,
                                           const std::stop_token& stop) {
    return lookUpCatalogEntries(items, refreshPolicy, progress, std::nullopt, catalogsCheckedTitle,
                                settings, stop);
}

CatalogProviderLookupSummary checkCatalogs(const AppInventoryItem& item,
                                           CatalogMetadataRefreshPolicy refreshPolicy,
                                           const ApplicationScanProgressHandler& progress,
                                           const CatalogProviderLookupRunSettings& settings,
                                           const std::stop_token& stop) {
    return checkCatalogs(std::vector<AppInventoryItem>{item}, refreshPolicy, progress, settings,
                         stop);
}

} // namespace veltrane
