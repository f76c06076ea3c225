#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Microsoft applications and their publisher packages.

// Answers as for another publisher's application until the Microsoft rules are built.
[[nodiscard]] bool isMicrosoftOfficeBundleIdentifier(std::string_view lowercasedBundleIdentifier);

// Answers as for an item of another publisher until the Microsoft rules are built.
[[nodiscard]] bool isMicrosoftTeamsItem(const AppInventoryItem& item);

// Accepts no package until the Microsoft rules are built.
[[nodiscard]] bool isMicrosoftTeamsPublisherPackage(const URL& url, std::string_view version);

// Answers as for a Mac outside the production tier until the Microsoft rules are built.
[[nodiscard]] bool isOneDriveProductionTier();

// Answers as for an item of another publisher until the Microsoft rules are built.
[[nodiscard]] bool isOneDrivePublisherPackage(const AppInventoryItem& item);

// Accepts no package until the Microsoft rules are built.
[[nodiscard]] bool isOneDrivePublisherPackageURL(const URL& url, std::string_view version);

} // namespace veltrane
