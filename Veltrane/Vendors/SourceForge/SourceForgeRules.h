#pragma once

#include <optional>
#include <string>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of SourceForge mirrors.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Accepts no mirror until the SourceForge rules are built.
[[nodiscard]] bool isSourceForgeMirrorDownload(const URL& url, const URL& downloadURL,
                                               const std::optional<std::string>& expectedSHA256);

} // namespace veltrane
