#pragma once

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The FileUtils publisher's correction of a row rebuilt from the store. It changes only that
// publisher's items; until the FileUtils rules are built it returns every row unchanged (the
// appcast of an unverified FileUtils row stays unchecked through the appcast rules meanwhile).
[[nodiscard]] AppInventoryItem applyFileUtilsPublisherRule(const AppInventoryItem& item);

} // namespace veltrane
