#include "Veltrane/Persistence/StatisticsRepair.h"

#include <algorithm>
#include <map>
#include <string>

#include "Veltrane/Persistence/ApplicationOperationKind.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"

namespace veltrane {

namespace {

bool isSuccessfulUpdate(const StoredApplicationUpdateStatisticsRecord& statistics) {
    using Kind = ApplicationUpdateStatisticsCompletionKind;
    const bool updatingOperation =
        statistics.operation == toRawValue(ApplicationOperationKind::install) ||
        statistics.operation == toRawValue(ApplicationOperationKind::observedUpdate);
    const bool updatingCompletion =
        statistics.completionKind == toRawValue(Kind::verifiedInstall) ||
        statistics.completionKind == toRawValue(Kind::observedExternalUpdate) ||
        statistics.completionKind == toRawValue(Kind::observedHomebrewUpdate);
    return updatingOperation && updatingCompletion &&
           statistics.status == toRawValue(ApplicationOperationStatus::succeeded);
}

} // namespace

std::vector<AppInventoryItem> loadRecentlyUpdatedApplications(ModelContext& context) {
    std::map<std::string, StoredApplicationRecord> recordsByID;
    for (auto& record : context.fetchAll<StoredApplicationRecord>()) {
        recordsByID.emplace(record.id, std::move(record));
    }

    // Latest per application; of two with the same date the first fetched stays.
    std::map<std::string, StoredApplicationUpdateStatisticsRecord> latestByApplication;
    for (auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
        if (!isSuccessfulUpdate(statistics)) {
            continue;
        }
        const auto kept = latestByApplication.find(statistics.applicationID);
        if (kept == latestByApplication.end()) {
            latestByApplication.emplace(statistics.applicationID, std::move(statistics));
        } else if (kept->second.createdAt < statistics.createdAt) {
            kept->second = std::move(statistics);
        }
    }

    std::vector<AppInventoryItem> items;
    for (const auto& [applicationID, statistics] : latestByApplication) {
        if (auto item = inventoryItem(statistics, recordsByID)) {
            items.push_back(std::move(*item));
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.installedUpdateAt.value_or(Date::min()) >
               b.installedUpdateAt.value_or(Date::min());
    });
    return items;
}

} // namespace veltrane
