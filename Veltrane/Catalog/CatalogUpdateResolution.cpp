#include "Veltrane/Catalog/CatalogUpdateResolution.h"

namespace veltrane {

AppInventoryItem::UpdateStatus CatalogUpdateResolution::resolvedUpdateStatus() const {
    const bool hasDiscontinuation = catalogEntry && catalogEntry->updatePolicy &&
                                    catalogEntry->updatePolicy->discontinuation.has_value();
    const auto& selected = updateDecision.selectedEvidence;
    if (hasDiscontinuation &&
        (!selected || selected->claim != UpdateEvidence::Claim::updateAvailable)) {
        return AppInventoryItem::UpdateStatus::discontinued;
    }
    if (!selected) {
        return fallbackUpdateStatus;
    }
    return selected->updateStatus;
}

} // namespace veltrane
