#pragma once

// The stored inventory as the inventory view restores it at launch.

#include <optional>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

class PrivateApplicationPolicy;

struct ApplicationPersistenceSnapshot {
    // The installed applications of the store in name order (ignoring letter case), without the
    // application itself and without applications their developer excluded.
    std::vector<AppInventoryItem> applications{};
    // The latest `lastSeenAt` of the installed records other than the application's own
    // (developer-excluded ones included); absent when there is none.
    std::optional<Date> lastSeenAt{};
    // The latest `lastUpdateCheckedAt` present among the same records.
    std::optional<Date> lastUpdateCheckedAt{};

    bool operator==(const ApplicationPersistenceSnapshot&) const = default;
};

// Reads the snapshot; changes nothing. Throws what the fetch throws.
[[nodiscard]] ApplicationPersistenceSnapshot
loadPersistenceSnapshot(ModelContext& context, PrivateApplicationPolicy& privateApplications);

} // namespace veltrane
