#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Editor and IDE extension rows and the editors that update themselves.

// Answers as for an application other than Obsidian until the editor extensions are built.
[[nodiscard]] bool isObsidianNativeUpdateCandidate(const AppInventoryItem& item);

// Offers no JetBrains plug-in update until the editor extensions are built.
[[nodiscard]] bool isUpdatableJetBrainsPlugin(const AppInventoryItem& item);

// Offers no Obsidian plug-in update until the editor extensions are built.
[[nodiscard]] bool isUpdatableObsidianPlugin(const AppInventoryItem& item);

} // namespace veltrane
