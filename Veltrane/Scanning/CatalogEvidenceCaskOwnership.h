#pragma once

// Whether Homebrew installed and manages an installed application, decided from the Homebrew
// cask entries that apply to it: a cask claims the copy only on positive evidence, a live receipt
// whose application artifact is the installed bundle or, for casks that list no application
// artifact, a receipt version that is the installed version of a signed copy of the expected
// team.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CatalogResolution.h"
#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The entries under a bundle identifier that apply to the installed identity.
using ApplicableCatalogEntriesLookup = std::function<std::vector<CatalogEntry>(
    const std::string& bundleIdentifier, const std::optional<std::string>& teamIdentifier,
    const CatalogEntriesByKey& entries)>;

struct HomebrewCaskOwnership {
    AppInventoryItem::Source source = AppInventoryItem::Source::direct;
    // The item came from the App Store, cask evidence for it existed and no cask claimed it.
    bool appStoreKept = false;

    bool operator==(const HomebrewCaskOwnership&) const = default;
};

// The entry's cask token trimmed and lower-cased; "" when it has none.
[[nodiscard]] std::string caskTokenGroupingKey(const CatalogEntry& entry);
[[nodiscard]] inline bool hasCaskTokenKey(std::string_view key) {
    return !key.empty();
}

// Whether a receipt of the cask group records the installed version of a signed copy whose team
// and bundle identifier an entry of the group expects.
[[nodiscard]] bool caskReceiptMatchesInstalledCopy(
    const std::vector<CatalogEntry>& receiptEntries, const std::vector<CatalogEntry>& tokenEntries,
    std::string_view bundleIdentifier, std::string_view installedVersion,
    std::string_view installedBuild, AppInventoryItem::SigningStatus signingStatus,
    const std::optional<std::string>& teamIdentifier);

// The item's source after the cask evidence: homebrew when a cask claims the copy, otherwise the
// source unchanged (a system item always stays system). An empty `applicable` finds no entries.
[[nodiscard]] HomebrewCaskOwnership homebrewCaskOwnershipSource(
    AppInventoryItem::Source source, std::string_view path, const std::string& bundleIdentifier,
    std::string_view installedVersion, std::string_view installedBuild,
    AppInventoryItem::SigningStatus signingStatus, const std::optional<std::string>& teamIdentifier,
    const CatalogEntriesByKey& entries, const ApplicableCatalogEntriesLookup& applicable);

} // namespace veltrane
