#pragma once

#include <vector>

#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Support/Data.h"

namespace veltrane {

// The bytes written when the user saves the Recent Activity list: the report text of
// `recentActivityExportText` for the records, in the order the window shows them, as UTF-8 with
// no byte-order mark and nothing added at the end. Never fails and never empty.
[[nodiscard]] Data
recentActivityExportData(const std::vector<ApplicationOperationRecordSnapshot>& records);

} // namespace veltrane
