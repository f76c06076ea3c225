#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/ObsidianPluginInstallationIdentity.h"

namespace veltrane {

// Editor and IDE extension rows and the editors that update themselves.

// Answers as for an application other than Obsidian until the editor extensions are built.
[[nodiscard]] bool isObsidianNativeUpdateCandidate(const AppInventoryItem& item);

// Offers no JetBrains plug-in update until the editor extensions are built.
[[nodiscard]] bool isUpdatableJetBrainsPlugin(const AppInventoryItem& item);

// Offers no Obsidian plug-in update until the editor extensions are built.
[[nodiscard]] bool isUpdatableObsidianPlugin(const AppInventoryItem& item);

// What matching a stored user record reads of an item: its id, bundle identifier, whether it is a
// nested catalog item and the nested identity of its stored catalog policy.
[[nodiscard]] InstallationMatchSubject makeInstallationMatchSubject(const AppInventoryItem& item);

// Whether a user record (an ignore, a snooze) stored under `applicationID` and `bundleIdentifier`
// belongs to the item: `ObsidianPluginInstallationIdentity::matches` asked with the item itself.
// Reads the file system (path normalization).
[[nodiscard]] bool storedRecordMatchesItem(std::string_view applicationID,
                                           std::string_view bundleIdentifier,
                                           const AppInventoryItem& item);

} // namespace veltrane
