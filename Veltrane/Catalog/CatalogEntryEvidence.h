#pragma once

// What one catalog entry says about one installed copy: the rules that decide whether the
// entry's release is the installed one after all (a build number appended by an auto-updating
// cask, a reviewed version equivalence), the entry's evidence identifier, how far its artifact may
// be installed without review, and the `UpdateEvidence` built from all of these.

#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/UpdateEvidence.h"

namespace veltrane {

// Whether the entry's latest version is the installed version with one more numeric part
// appended ("2.4.1" -> "2.4.1.1093"): only for an auto-updating, not outdated cask in a Homebrew
// context, an installed version of at least three numeric parts and an installed build that is
// empty or equal to the version.
[[nodiscard]] bool latestVersionExtendsInstalledVersion(const CatalogEntry& entry,
                                                        std::string_view installedVersion,
                                                        std::string_view installedBuild,
                                                        bool homebrewCaskContext);

// Whether one of the entry's version equivalences maps an installed value (version, then build)
// to one of its offered values (latest version, then latest build); for a Homebrew cask channel
// entry without a matching equivalence, the leading-one build rule decides.
[[nodiscard]] bool matchesInstalledByVersionEquivalence(const CatalogEntry& entry,
                                                        std::string_view installedVersion,
                                                        std::string_view installedBuild);

// The provider's raw value, ":", and the cask token, else the expected bundle identifier, else the
// bundle identifier.
[[nodiscard]] std::string evidenceIdentifier(const CatalogEntry& entry);

// How far the entry's downloadable artifact may be installed without review, given how strongly
// the entry's source is tied to the installed copy.
[[nodiscard]] UpdateEvidence::UpdateAuthority
artifactAssurance(const CatalogEntry& entry, UpdateEvidence::SourceOwnership sourceAuthority);

// The evidence the entry gives for the installed copy under the channel and status chosen for the
// pair. Never fails.
[[nodiscard]] UpdateEvidence updateEvidence(const CatalogEntry& entry,
                                            const InstalledArtifact& artifact,
                                            AppInventoryItem::UpdateChannel updateChannel,
                                            AppInventoryItem::UpdateStatus updateStatus);

} // namespace veltrane
