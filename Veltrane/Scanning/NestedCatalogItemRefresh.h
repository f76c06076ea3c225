#pragma once

// Re-inventorying one nested catalog row (a plug-in, extension, runtime or component that belongs
// to a host application) without a full scan.

#include <optional>
#include <stop_token>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

struct ApplicationScanner;

// The row as the nested inventory scan finds it now, restricted to this item and run with every
// update-check category on; nothing when the item is not a nested catalog row, the hosted catalog
// (or the nested scanner) is not available, the policy request fails, or the scan finds no row.
// The host application named by the item is re-inspected first; one that cannot be inspected
// leaves the host list empty. The Command Line Tools row then gets the system software update
// check (`checkCommandLineToolsRow`). Never throws; `stop` reaches the policy request and the scan,
// not the host inspection.
[[nodiscard]] std::optional<AppInventoryItem>
refreshCatalogNestedItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                         std::stop_token stop = {});

} // namespace veltrane
