#pragma once

// The final pass over the catalog entry chosen for an installed item: it completes the entry with
// evidence that only the item's other entries carry (a matching Homebrew cask's release data, a
// hosted GitHub release that corroborates an Electron feed's download, the version display
// policy, a pinned Sparkle policy, a discontinuation notice and a refreshed Homebrew adoption
// candidate). Every function is pure and leaves the caller's list as it is.

#include <functional>
#include <optional>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/UpdateArtifact.h"

namespace veltrane {

// The artifact list of an entry (`base`) that takes over the download a corroborating entry
// (`witness`) names.
using CorroboratedArtifactsBuilder = std::function<std::vector<UpdateArtifact>(
    const CatalogEntry& witness, const CatalogEntry& base)>;

// The first Homebrew cask entry of the list that names the same release as `entry`, else the
// first cask entry; none without cask entries.
[[nodiscard]] std::optional<CatalogEntry>
matchingHomebrewCaskEntry(const CatalogEntry& entry, const std::vector<CatalogEntry>& entries);

// The one hosted, notarized GitHub release entry whose digest-pinned zip download is the same
// release asset (repository, file name and tag) that the Electron feed entry `entry` offers.
// None when there is none or more than one.
[[nodiscard]] std::optional<CatalogEntry>
corroboratingGitHubReleaseEntry(const CatalogEntry& entry,
                                const std::vector<CatalogEntry>& entries);

// `entry` with the download identity (URL, digest, notarization, expected identity and
// confidences, publisher) of the corroborating entry and the given artifact list.
[[nodiscard]] CatalogEntry adoptingGitHubReleaseIdentity(const CatalogEntry& entry,
                                                         const CatalogEntry& corroborating,
                                                         std::vector<UpdateArtifact> artifacts);

// Among the entries with a version display policy, the first of the best display rank.
[[nodiscard]] std::optional<CatalogEntry>
versionDisplayPolicySourceEntry(const std::vector<CatalogEntry>& entries);

// `entry` with the source's display policy and adoption candidate where it has none; unchanged
// when the source has no display policy.
[[nodiscard]] CatalogEntry fillingVersionDisplayPolicy(const CatalogEntry& entry,
                                                       const CatalogEntry& source);

// The chosen entry completed from the item's entries. `homebrewOwned` routes the entry through
// Homebrew when a cask is laid under it; `limitsPackageManager` is passed to the overlay. An
// empty `corroboratedArtifacts` leaves out the GitHub release corroboration, so no download
// identity is taken over without its artifact list.
[[nodiscard]] CatalogEntry
enrichedCatalogEntry(const CatalogEntry& entry, const std::vector<CatalogEntry>& entries,
                     bool homebrewOwned, bool limitsPackageManager,
                     const CorroboratedArtifactsBuilder& corroboratedArtifacts);

} // namespace veltrane
