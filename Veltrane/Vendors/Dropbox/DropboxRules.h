#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of Dropbox.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Reads no Dropbox version until the Dropbox rules are built.
[[nodiscard]] std::optional<AppVersionMetadata>
dropboxInstalledVersionMetadata(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Dropbox rules are built.
[[nodiscard]] bool isDropboxPublisherInstaller(const AppInventoryItem& item, const URL& url);

} // namespace veltrane
