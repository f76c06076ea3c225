#include "Veltrane/Persistence/InventoryUpsert.h"

#include <map>
#include <optional>
#include <utility>

#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/PathResolution.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

namespace veltrane {

namespace {

using StatisticsByApplication =
    std::map<std::string, std::vector<StoredApplicationUpdateStatisticsRecord>>;

constexpr std::string_view homebrewDetailPrefix = "Homebrew version change detected: ";
constexpr std::string_view externalDetailPrefix = "Update detected outside Veltrane: ";
constexpr std::string_view versionArrow = " \u2192 ";
constexpr std::string_view homebrewFormulaPathPrefix = "homebrew-formula:";
constexpr std::string_view homebrewCaskPathPrefix = "homebrew-cask:";

void redact(std::optional<std::string>& text) {
    if (text) {
        text = redactSensitiveText(*text);
    }
}

// The item as it may reach the store: its error texts without secrets.
AppInventoryItem redactedCopy(const AppInventoryItem& item) {
    AppInventoryItem copy = item;
    redact(copy.updateCheckError);
    redact(copy.updateDownloadError);
    redact(copy.updateInstallError);
    return copy;
}

// Whether the application installed `item`'s version itself since the record was last seen, or
// has an install of it still pending: then the rise is the application's own.
bool hasOwnInstallSince(const std::vector<StoredApplicationUpdateStatisticsRecord>& statistics,
                        const StoredApplicationRecord& record, const AppInventoryItem& item) {
    using Kind = ApplicationUpdateStatisticsCompletionKind;
    const std::string installedVersion = item.comparableInstalledVersion();
    for (const auto& event : statistics) {
        if (event.completionKind == toRawValue(Kind::pending)) {
            return true;
        }
        if (event.completionKind == toRawValue(Kind::verifiedInstall) && event.toVersion &&
            *event.toVersion == installedVersion && event.createdAt >= record.lastSeenAt) {
            return true;
        }
    }
    return false;
}

// Records an observed update when the installed version rose since the record was written and
// the application did not install that version itself. Returns whether it recorded one.
bool recordObservedUpdateIfAny(const StoredApplicationRecord& record, const AppInventoryItem& item,
                               const std::set<std::string>& excludingExternalUpdateIDs,
                               const StatisticsByApplication& statisticsByApplication, Date seenAt,
                               ModelContext& context) {
    if (!record.isInstalled || excludingExternalUpdateIDs.contains(item.id) ||
        record.updateInstallError || item.updateInstallError ||
        record.bundleIdentifier != item.bundleIdentifier ||
        record.teamIdentifier != item.teamIdentifier) {
        return false;
    }
    const AppInventoryItem stored = inventoryItem(record);
    const auto storedSource = stored.installedVersionMetadata
                                  ? stored.installedVersionMetadata->componentVersionSource
                                  : std::nullopt;
    if (!item.isObservedVersionAdvance(record.version, record.build, storedSource)) {
        return false;
    }
    if (const auto statistics = statisticsByApplication.find(item.id);
        statistics != statisticsByApplication.end() &&
        hasOwnInstallSince(statistics->second, record, item)) {
        return false;
    }

    const bool isHomebrewUpdate =
        (item.updateChannel == AppInventoryItem::UpdateChannel::homebrewFormula &&
         item.path.starts_with(homebrewFormulaPathPrefix)) ||
        item.path.starts_with(homebrewCaskPathPrefix);
    const std::string oldVersion = stored.comparableInstalledVersion();
    const std::string newVersion = item.comparableInstalledVersion();
    const std::string detail =
        std::string(isHomebrewUpdate ? homebrewDetailPrefix : externalDetailPrefix) + oldVersion +
        std::string(versionArrow) + newVersion + ".";

    auto operation =
        makeOperationRecord(item, ApplicationOperationKind::observedUpdate,
                            ApplicationOperationStatus::succeeded, detail, std::nullopt, seenAt);
    context.insert(operation);
    using Kind = ApplicationUpdateStatisticsCompletionKind;
    auto statistics =
        makeStatisticsRecord(operation.id, item, ApplicationOperationKind::observedUpdate,
                             ApplicationOperationStatus::succeeded,
                             ApplicationUpdateStatisticsMetadata{
                                 .completionKind = isHomebrewUpdate ? Kind::observedHomebrewUpdate
                                                                    : Kind::observedExternalUpdate,
                                 .fromVersion = oldVersion,
                                 .toVersion = newVersion,
                                 .downloadedBytes = std::nullopt,
                             },
                             seenAt);
    context.insert(statistics);
    return true;
}

// The record's adoption suggestion when it was made for the installed copy the item describes.
std::optional<HomebrewAdoptionSuggestionSnapshot>
keptAdoptionSuggestion(const StoredApplicationRecord& record, const AppInventoryItem& item) {
    auto suggestion =
        HomebrewAdoptionSuggestionSnapshot::decoded(record.homebrewAdoptionSuggestionData);
    if (!suggestion ||
        suggestion->origin != evidenceOrigin(item, suggestion->origin.providerIdentifiers)) {
        return std::nullopt;
    }
    return suggestion;
}

std::optional<Data> encodedSuggestion(const HomebrewAdoptionSuggestionSnapshot& suggestion) {
    try {
        return encodeToData(suggestion);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void checkCancellation(bool isStateChange, const std::stop_token& stopToken) {
    if (!isStateChange) {
        throwIfStopRequested(stopToken);
    }
}

} // namespace

bool isOwnApplicationRecord(const StoredApplicationRecord& record) {
    return text::equalsIgnoringCase(record.bundleIdentifier, ownApplicationBundleIdentifier);
}

int countInstalledApplicationRecords(ModelContext& context) {
    int count = 0;
    for (const auto& record : context.fetchAll<StoredApplicationRecord>()) {
        if (record.isInstalled && !isOwnApplicationRecord(record)) {
            ++count;
        }
    }
    return count;
}

int upsertInventory(const std::vector<AppInventoryItem>& applications, Date seenAt,
                    bool preservingEnrichedVerdicts,
                    const std::vector<std::string>& excludedRootPaths, bool isStateChange,
                    const std::set<std::string>& excludingExternalUpdateIDs, ModelContext& context,
                    PrivateApplicationPolicy& privateApplications,
                    const std::stop_token& stopToken) {
    checkCancellation(isStateChange, stopToken);

    const std::vector<StoredApplicationRecord> fetched =
        context.fetchAll<StoredApplicationRecord>();
    std::map<std::string, StoredApplicationRecord> recordsByID;
    for (const auto& record : fetched) {
        recordsByID.emplace(record.id, record);
    }
    StatisticsByApplication statisticsByApplication;
    if (!isStateChange) {
        for (auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
            auto& group = statisticsByApplication[statistics.applicationID];
            group.push_back(std::move(statistics));
        }
    }

    std::vector<const AppInventoryItem*> written;
    std::set<std::string> writtenIDs;
    for (const auto& item : applications) {
        if (!privateApplications.excludesItem(item)) {
            written.push_back(&item);
            writtenIDs.insert(item.id);
        }
    }

    int changes = 0;
    for (const AppInventoryItem* original : written) {
        checkCancellation(isStateChange, stopToken);
        const AppInventoryItem item = redactedCopy(*original);

        const auto found = recordsByID.find(item.id);
        if (found == recordsByID.end()) {
            auto record = makeStoredApplicationRecord(item, seenAt);
            context.insert(record);
            recordsByID.emplace(item.id, std::move(record));
            ++changes;
            continue;
        }
        StoredApplicationRecord& record = found->second;

        std::optional<Date> observedAt;
        if (!isStateChange && recordObservedUpdateIfAny(record, item, excludingExternalUpdateIDs,
                                                        statisticsByApplication, seenAt, context)) {
            observedAt = seenAt;
        }

        bool preservesUpdateFacts = false;
        std::optional<HomebrewAdoptionSuggestionSnapshot> keptSuggestion;
        if (preservingEnrichedVerdicts) {
            preservesUpdateFacts =
                hasNoUpdateFacts(item) && hasUpdateFacts(record) &&
                latestVersionEvidenceMatches(record, item) &&
                installedApplicationIdentity(record) == makeInstalledApplicationIdentity(item);
            keptSuggestion = keptAdoptionSuggestion(record, item);
        }

        if (matches(record, item) && record.isInstalled &&
            (isStateChange || record.lastSeenAt == seenAt)) {
            continue;
        }

        if (preservesUpdateFacts) {
            updatePreservingUpdateFacts(record, item, seenAt);
            // Whatever the preserving update kept, nothing unredacted reaches the store.
            redact(record.updateCheckError);
            redact(record.updateDownloadError);
            redact(record.updateInstallError);
        } else {
            update(record, item, seenAt, !isStateChange);
        }
        if (observedAt) {
            record.installedUpdateAt = observedAt;
        }
        if (keptSuggestion) {
            record.homebrewAdoptionSuggestionData = encodedSuggestion(*keptSuggestion);
        }
        context.update(record);
        ++changes;
    }

    if (!isStateChange) {
        for (const auto& fetchedRecord : fetched) {
            if (!fetchedRecord.isInstalled || writtenIDs.contains(fetchedRecord.id) ||
                isPathCoveredByRoots(fetchedRecord.path, excludedRootPaths)) {
                continue;
            }
            throwIfStopRequested(stopToken);
            StoredApplicationRecord& record = recordsByID.at(fetchedRecord.id);
            record.isInstalled = false;
            record.updatedAt = seenAt;
            context.update(record);
            ++changes;
        }
    }

    if (changes > 0) {
        checkCancellation(isStateChange, stopToken);
        context.save();
    }
    return countInstalledApplicationRecords(context);
}

} // namespace veltrane
