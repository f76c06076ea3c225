#pragma once

#include <optional>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/BlackmagicInstallerOwnership.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of the vendors from B to D (Blackmagic, Boom 3D, Cascadeur,
// Cisco, CleanMyMac, Cua Driver, Discord, Dropbox).
//
// Rules the inventory model states as members of its item (`AppInventoryItem.x`) are free
// functions `x(const AppInventoryItem&)` here, so this header needs only the item's forward
// declaration.

// Finds no ownership record until the Blackmagic rules are built.
[[nodiscard]] std::optional<BlackmagicInstallerOwnership>
blackmagicInstallerOwnership(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Cua Driver rules are built.
[[nodiscard]] bool hasCuaDriverInPlaceUpdate(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Boom 3D rules are built.
[[nodiscard]] bool isBoom3DItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Cascadeur rules are built.
[[nodiscard]] bool isCascadeurPublisherDownloadItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Cisco rules are built.
[[nodiscard]] bool isCiscoSecureClientItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the CleanMyMac rules are built.
[[nodiscard]] bool isCleanMyMacPublisherArchive(const AppInventoryItem& item,
                                                const std::optional<URL>& url);

// Answers as for an item of another publisher until the Blackmagic rules are built.
[[nodiscard]] bool isDaVinciResolveStandardInstall(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Discord rules are built.
[[nodiscard]] bool isDiscordSelfUpdatingItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Discord rules are built.
[[nodiscard]] bool isDiscordUpdateNewer(const AppInventoryItem& item);

// Reads no Dropbox version until the Dropbox rules are built.
[[nodiscard]] std::optional<AppVersionMetadata>
dropboxInstalledVersionMetadata(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Dropbox rules are built.
[[nodiscard]] bool isDropboxPublisherInstaller(const AppInventoryItem& item, const URL& url);

// Accepts no download location until the Blackmagic download resolver is built.
[[nodiscard]] bool resolveDaVinciResolveDownload(const URL& url,
                                                 const BlackmagicInstallerOwnership& ownership);

} // namespace veltrane
