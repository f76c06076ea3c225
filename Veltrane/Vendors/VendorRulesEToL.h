#pragma once

#include <optional>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/EdenForgejoInstallPolicy.h"
#include "Veltrane/Model/FileUtilsEdition.h"
#include "Veltrane/Model/ReviewedInstalledExecutable.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Publisher tests and download routes of the vendors from E to L (the emulator of the reviewed
// Forgejo release, Figma, FileUtils, the FUSE file-system kit, Hermes, Logitech, Google Chrome).

// Finds no reviewed installed release until the emulator rules are built.
// (`EdenForgejoInstallPolicy.matchingInstalledRelease`.)
[[nodiscard]] std::optional<ReviewedInstalledExecutable>
matchingInstalledRelease(const EdenForgejoInstallPolicy& policy, const AppInventoryItem& item);

// Answers as for an item of another publisher until the Figma rules are built.
[[nodiscard]] bool isFigmaItem(const AppInventoryItem& item);

// Accepts no download until the Figma rules are built.
[[nodiscard]] bool isFigmaPublisherDownloadURL(const URL& url, std::string_view version);

// Accepts no download until the FileUtils rules are built.
[[nodiscard]] bool isFileUtilsEditionDownload(const URL& url, FileUtilsEdition edition);

// The publisher's file-system server: exact bundle identifier "org.fuset.fskit-srv", a valid
// signature and a team identifier. Its answer only ever holds an update back, so until the
// publisher's team identifier is configured any present team counts rather than none.
[[nodiscard]] bool isFuseTFSKitServer(std::string_view bundleIdentifier,
                                      std::string_view teamIdentifier,
                                      AppInventoryItem::SigningStatus signingStatus);

// Answers as for a row without a Hermes agent until the Hermes rules are built.
[[nodiscard]] bool isHermesAgentItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Logitech rules are built.
[[nodiscard]] bool isLogiOptionsPlusItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Logitech rules are built.
[[nodiscard]] bool isLogiTunePublisherDownloadItem(const AppInventoryItem& item,
                                                   const std::optional<URL>& url);

// Answers as for an item of another publisher until the Google Chrome rules are built.
[[nodiscard]] bool isOfficialChromeStableDownload(const AppInventoryItem& item);

// Answers as for an unverified copy until the FileUtils rules are built.
[[nodiscard]] bool isVerifiedFileUtilsItem(const AppInventoryItem& item);

} // namespace veltrane
