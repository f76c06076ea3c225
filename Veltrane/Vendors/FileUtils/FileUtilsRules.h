#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/FileUtilsEdition.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of FileUtils.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Accepts no download until the FileUtils rules are built.
[[nodiscard]] bool isFileUtilsEditionDownload(const URL& url, FileUtilsEdition edition);

// Answers as for an unverified copy until the FileUtils rules are built.
[[nodiscard]] bool isVerifiedFileUtilsItem(const AppInventoryItem& item);

} // namespace veltrane
