#pragma once

// Combining two catalog entries that speak about the same installed application, the test of
// whether a Homebrew cask entry names the same release as another entry, and the two fixed
// provider orders by which entry lists are searched.

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The rank of a provider when the enrichment of a chosen entry searches for a pinned Sparkle
// policy and the cask coalescing for an update policy: the hosted catalog first, then curated,
// Homebrew, the publishers' own feeds, Tauri, Electron, Mozilla, download provenance and the App
// Store last. Lower comes first.
[[nodiscard]] int enrichmentRank(CatalogEntry::Provider provider);

// The rank of a provider as the source of the version display policy: Homebrew first, then the
// publishers' own feeds, Tauri, the hosted catalog, curated, and the rest as in the enrichment
// order. Lower comes first.
[[nodiscard]] int displayPolicyRank(CatalogEntry::Provider provider);

// Whether the cask entry `cask` names the same release as `other`: an entry without version or
// build names any release; a version must be equal (by the version comparison, texts trimmed);
// a build, when the other entry has one, must be equal too.
[[nodiscard]] bool denotesSameRelease(const CatalogEntry& cask, const CatalogEntry& other);

// `base` with the release data of `overlay` laid over it. The base keeps its identity and its
// Homebrew facts; the overlay brings versions, release notes and the download, or, when it has
// no download, the base's download is kept only if both name the same release. With
// `limitsPackageManager` the policy becomes the effective policy of the base's bundle identifier
// marked so that the package manager cannot install the advertised version.
[[nodiscard]] CatalogEntry overlaying(const CatalogEntry& base, const CatalogEntry& overlay,
                                      AppInventoryItem::UpdateChannel updateChannel,
                                      bool limitsPackageManager);

} // namespace veltrane
