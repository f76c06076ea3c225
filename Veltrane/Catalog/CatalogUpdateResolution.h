#pragma once

#include <optional>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/UpdateEvidence.h"

namespace veltrane {

// The decision for one installed copy against its catalog entries: the entry presented for the
// item, its update route, the shared decision over every candidate's evidence and the status to
// show when no evidence was selected.
struct CatalogUpdateResolution {
    std::optional<CatalogEntry> catalogEntry;
    AppInventoryItem::UpdateChannel updateChannel = AppInventoryItem::UpdateChannel::unknown;
    UpdateDecision updateDecision;
    AppInventoryItem::UpdateStatus fallbackUpdateStatus = AppInventoryItem::UpdateStatus::unknown;

    // Discontinued while the entry's policy carries a discontinuation notice, unless a selected
    // source still claims an update; else the selected evidence's status; else the fallback.
    [[nodiscard]] AppInventoryItem::UpdateStatus resolvedUpdateStatus() const;

    bool operator==(const CatalogUpdateResolution&) const = default;
};

} // namespace veltrane
