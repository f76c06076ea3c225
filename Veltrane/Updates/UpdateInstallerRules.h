#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

// What the update installer recognises of an item's offer.

// Recognises no direct Tauri or Electron artifact until the installer's direct route is built.
[[nodiscard]] bool isDirectTauriOrElectronArtifact(const AppInventoryItem& item);

// Recognises no direct Tauri or Electron update until the installer's direct route is built.
[[nodiscard]] bool isDirectTauriOrElectronUpdate(const AppInventoryItem& item);

// Qualifies no Intel-only file for another host until the reviewed compatibility records are read
// here.
[[nodiscard]] bool meetsReviewedMacOSCeilingQualification(const AppInventoryItem& item,
                                                          VeltraneArchitecture hostArchitecture,
                                                          std::string_view macOSVersion);

// Qualifies no in-place package update until the vendor package route is built.
[[nodiscard]] bool qualifiesForInPlacePackageUpdate(const AppInventoryItem& item);

// Answers as for an application of another publisher until the browser package installs are built.
[[nodiscard]] bool usesBrowserPackageInstallation(const AppInventoryItem& item);

} // namespace veltrane
