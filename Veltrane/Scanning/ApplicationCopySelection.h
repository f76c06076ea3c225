#pragma once

// Deciding which of several installed copies of one application count.

#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

struct ApplicationCopySelection {
    ApplicationCopySelection() = delete;

    // The items in their order without every copy that another copy of the same product in the
    // same folder supersedes with a newer version, or an equal version and a newer numeric build.
    // Only validly signed ".app" copies with architectures, a team identifier and a version that
    // is a dotted number or a recognised semantic version take part; a running copy is never
    // removed. Never fails.
    [[nodiscard]] static std::vector<AppInventoryItem>
    removingSupersededCopies(std::vector<AppInventoryItem> items);
};

} // namespace veltrane
