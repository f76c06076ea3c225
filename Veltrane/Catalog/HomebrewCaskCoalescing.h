#pragma once

// Homebrew cask entries of one application: which prerelease casks apply to the installed copy,
// which entry names the best release, and the one cask entry that stands for all of them.

#include <optional>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/UpdateEvidence.h"

namespace veltrane {

// A Homebrew cask entry (a cask provider entry, or a hosted entry on the cask channel) whose
// offered release is a beta or release candidate, judged from its version metadata, else from
// its version (or cask version) read together with its name and cask token.
[[nodiscard]] bool isPrereleaseHomebrewCaskEntry(const CatalogEntry& entry);

// The list without prerelease cask entries, unless the installed copy is itself a prerelease or
// a confirmed prerelease cask names the installed version. With `includesBetaUpdates`, an
// "@beta" cask offering an https download stays. The order is kept.
[[nodiscard]] std::vector<CatalogEntry>
removingInapplicablePrereleaseCasks(std::vector<CatalogEntry> entries,
                                    const InstalledArtifact& installed, bool includesBetaUpdates);

// How many of download URL, checksum, homepage, latest build and latest version the entry has.
[[nodiscard]] int evidenceCompleteness(const CatalogEntry& entry);

// Whether `a` names a better release than `b`: a version over none, a higher version, then the
// same on the build, then the more complete entry.
[[nodiscard]] bool releasePrecedes(const CatalogEntry& a, const CatalogEntry& b);

// Among the entries that are outdated or have a download, homepage or build, the first that no
// other precedes. None when no entry qualifies.
[[nodiscard]] std::optional<CatalogEntry>
bestReleaseEntry(const std::vector<CatalogEntry>& entries);

// One cask entry built from all Homebrew cask provider entries of the list: the best release
// (else the installed cask, else the first) with the Homebrew facts of every cask and the update
// policy of the highest-ranked entry of the whole list. With `includesBetaUpdates` and a
// prerelease best release that Homebrew does not already install, the entry becomes a direct
// download of that prerelease that the package manager cannot install. None without cask entries.
[[nodiscard]] std::optional<CatalogEntry>
coalescedHomebrewCaskEntry(const std::vector<CatalogEntry>& entries, bool includesBetaUpdates);

} // namespace veltrane
