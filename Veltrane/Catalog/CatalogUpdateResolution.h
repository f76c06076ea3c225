#pragma once

#include <optional>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/UpdateEvidence.h"

namespace veltrane {

// One provider entry weighed for an installed copy: the entry after the eligibility rules, the
// channel and status it implies for the copy and the claim built from it.
struct CatalogEvidenceCandidate {
    CatalogEntry catalogEntry;
    AppInventoryItem::UpdateChannel updateChannel = AppInventoryItem::UpdateChannel::unknown;
    AppInventoryItem::UpdateStatus updateStatus = AppInventoryItem::UpdateStatus::unknown;
    UpdateEvidence evidence;

    bool operator==(const CatalogEvidenceCandidate&) const = default;
};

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

// The status a resolution decides for its item (the same rule as `resolvedUpdateStatus`).
[[nodiscard]] inline AppInventoryItem::UpdateStatus
decidedUpdateStatus(const CatalogUpdateResolution& resolution) {
    return resolution.resolvedUpdateStatus();
}

} // namespace veltrane
