#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/ReviewedGitHubReleaseAsset.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/URL.h"

// Small pure comparisons and readings that the scanner and catalog resolution share. The helper
// bundle table (`isVendorHelperBundle`) lives with the inspection rules and the bundle byte
// counter (`computeBundleFileSize`) with the inspection caches, where bundle inspection uses them.
// Everything here is synchronous, has no side effects and may run on any thread.
namespace veltrane {

// The installed copy is unchanged: equal id, path, bundle identifier, version and build (exact
// texts), last-modified date (both absent or equal), source, signing status, team identifier,
// architectures (same labels in the same order) and appcast URL. Fields that change without the
// copy changing (running state, size on disk, offer) are not compared.
[[nodiscard]] bool hasSameInstalledIdentity(const AppInventoryItem& item,
                                            const AppInventoryItem& other);

// The update offer is unchanged: equal update channel, status, latest version and build, offered
// artifact fingerprint, update-check error, App Store verification issue, Homebrew cask token,
// cask version, cask confirmation and catalog update policy (both absent or equal).
[[nodiscard]] bool hasSameUpdateOffer(const AppInventoryItem& item, const AppInventoryItem& other);

// The ordering test of a sort by name: the first item's name comes before the second's under the
// localized case-insensitive comparison. Equal names give false, so such a sort keeps no
// particular order among them.
[[nodiscard]] bool precedesByName(const AppInventoryItem& first, const AppInventoryItem& second);

} // namespace veltrane
