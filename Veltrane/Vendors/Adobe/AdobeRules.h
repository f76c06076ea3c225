#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Adobe applications and their update routes.

// Answers as for an item of another publisher until the Adobe rules are built.
[[nodiscard]] bool isAdobeSignedItem(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Adobe rules are built.
[[nodiscard]] bool isAdobeRemoteUpdateManagerTarget(const AppInventoryItem& item,
                                                    bool adobeRemoteUpdateManagerIsInstalled);

// Answers as for an item of another publisher until the Adobe rules are built.
[[nodiscard]] bool requiresAdobeManualUpdateGuidance(const AppInventoryItem& item);

// Answers as for an item of another publisher until the Air Explorer rules are built.
[[nodiscard]] bool isAirExplorerPublisherPackage(const AppInventoryItem& item,
                                                 const std::optional<URL>& url);

// The Acrobat, Reader or Distiller product family of a lower-cased bundle identifier. Finds none
// until the Adobe rules are built.
[[nodiscard]] std::optional<std::string>
adobeAcrobatProductFamily(std::string_view lowercasedBundleIdentifier);

} // namespace veltrane
