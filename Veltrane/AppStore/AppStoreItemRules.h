#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// What the App Store subsystems know about an item.
//
// Rules the inventory model states as members of its item (`AppInventoryItem.x`) are free
// functions `x(const AppInventoryItem&)` here, so this header needs only the item's forward
// declaration.

// Knows of no newer App Store listing until the App Store operations are built.
[[nodiscard]] bool hasNewerAppleListing(const AppInventoryItem& item);

// The product identifier an iPhone or iPad application wrapped for the Mac carries in its wrapper
// metadata ("Wrapper/iTunesMetadata.plist", then "Contents/Wrapper/iTunesMetadata.plist" in the
// bundle folder): the "itemId" of the first file whose "softwareVersionBundleId" equals the bundle
// identifier ignoring letter case, when it is 5 to 20 decimal digits. Unreadable or malformed
// files are skipped.
[[nodiscard]] std::optional<std::string> wrappedAppStoreItemID(const std::filesystem::path& bundle,
                                                               std::string_view bundleIdentifier);

// False only for an iPhone or iPad application installed from the App Store: TestFlight rows and
// rows outside the App Store are Mac applications; an App Store row is one unless its bundle holds
// matching wrapper metadata. Reads the bundle.
[[nodiscard]] bool isNativeMacApp(const AppInventoryItem& item);

// The status a row presents. Rows not distributed through the App Store present their stored
// status. An App Store row presents its stored status, with `appStoreManaged` shown as `current`,
// while it has no GA release, its GA release came from evidence other than the public App Store
// catalog (or from unnamed evidence), its status is `sourceConflict`, or a newer App Store listing
// is known; when the public catalog is its only release evidence it presents `current`.
[[nodiscard]] AppInventoryItem::UpdateStatus appStorePresentedStatus(const AppInventoryItem& item);

} // namespace veltrane
