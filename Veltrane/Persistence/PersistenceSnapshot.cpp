#include "Veltrane/Persistence/PersistenceSnapshot.h"

#include <algorithm>

#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Persistence/InventoryUpsert.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

namespace veltrane {

namespace {

void keepLatest(std::optional<Date>& latest, const std::optional<Date>& candidate) {
    if (candidate && (!latest || *latest < *candidate)) {
        latest = candidate;
    }
}

} // namespace

ApplicationPersistenceSnapshot
loadPersistenceSnapshot(ModelContext& context, PrivateApplicationPolicy& privateApplications) {
    ApplicationPersistenceSnapshot snapshot;
    for (const auto& record : context.fetchAll<StoredApplicationRecord>()) {
        if (!record.isInstalled || isOwnApplicationRecord(record)) {
            continue;
        }
        // An excluded application still tells when the inventory was last seen.
        keepLatest(snapshot.lastSeenAt, record.lastSeenAt);
        keepLatest(snapshot.lastUpdateCheckedAt, record.lastUpdateCheckedAt);
        AppInventoryItem item = inventoryItem(record);
        if (!privateApplications.excludesItem(item)) {
            snapshot.applications.push_back(std::move(item));
        }
    }
    std::stable_sort(snapshot.applications.begin(), snapshot.applications.end(),
                     [](const AppInventoryItem& a, const AppInventoryItem& b) {
                         return text::compareIgnoringCaseAndDiacritics(a.name, b.name) < 0;
                     });
    return snapshot;
}

} // namespace veltrane
