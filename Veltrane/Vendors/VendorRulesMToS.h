#pragma once

#include <optional>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of the vendors from M to S (Kagi, NetBird, OpenWebStart,
// Paragon, Parsec, pCloud, QNAP, RealVNC).

// Answers as for an item of another publisher until the RealVNC rules are built.
[[nodiscard]] bool hasNewerRealVNCConnectRelease(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Kagi rules are built.
[[nodiscard]] bool isKagiReleaseCandidateFeedItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the NetBird rules are built.
[[nodiscard]] bool isNetBirdPublisherDownloadURL(const AppInventoryItem& item, const URL& url);

// Answers as for an item of another publisher until the NetBird rules are built.
[[nodiscard]] bool isNetBirdPublisherPackage(const AppInventoryItem& item,
                                             const std::optional<URL>& url);

// Answers as for an item of another publisher until the OpenWebStart rules are built.
[[nodiscard]] bool isOpenWebStartUnattendedInstallAvailable(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Paragon rules are built.
[[nodiscard]] bool isParagonNTFSInstallerOpenedItem(const AppInventoryItem& item);

// Parsec from its publisher at a version that is not acted on: a valid signature, bundle
// identifier "tv.parsec.www" (ignoring case) and a team identifier, and either a version of the
// form digits "-" digits with optional lower-case letters or installed metadata that is not
// actionable. True holds updates back, so until the publisher's team identifier is configured
// any present team counts rather than none.
[[nodiscard]] bool isParsecItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the pCloud rules are built.
[[nodiscard]] bool isPCloudDriveItem(const AppInventoryItem& item);

// Accepts no package until the pCloud rules are built.
[[nodiscard]] bool isPCloudPublisherPackage(const URL& url, std::string_view version);

// Answers as for an item of another publisher until the QNAP rules are built.
[[nodiscard]] bool isQfinderPublisherDownloadItem(const AppInventoryItem& item,
                                                  const std::optional<URL>& url);

// Answers as for an item of another publisher until the RealVNC rules are built.
[[nodiscard]] bool isRealVNCConnectItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the QNAP rules are built.
[[nodiscard]] bool needsQfinderInstallationRepair(const AppInventoryItem& item);

} // namespace veltrane
