#pragma once

// What a catalog entry offers: the version metadata of its release, whether installing it needs
// the user's help, and whether one of its artifacts carries a usable SHA-512 publisher checksum.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The entry's own version metadata unchanged; else metadata built from its latest version and
// build (trimmed, blank counts as absent), its cask version as raw source value and the release
// channel read from the version (and, for Homebrew cask entries, from the cask token), actionable.
// None when the entry has neither a version nor a build.
[[nodiscard]] std::optional<AppVersionMetadata> offeredVersionMetadata(const CatalogEntry& entry);

// The same rule under the name the scan passes use.
[[nodiscard]] inline std::optional<AppVersionMetadata>
effectiveVersionMetadata(const CatalogEntry& entry) {
    return offeredVersionMetadata(entry);
}

// Whether the artifact's checksum is a SHA-512 the publisher embedded for exactly the entry's
// download: the same download URL as the entry (both absent counts as equal), automatic with
// embedded publisher metadata, and "sha512:" followed by 128 hexadecimal digits or by standard
// Base64 of 64 bytes.
[[nodiscard]] bool hasSHA512PublisherChecksum(const UpdateArtifact& artifact,
                                              const CatalogEntry& entry);

// Publisher identity values the assisted-install rule recognises the one reviewed package of.
// Empty values recognise nothing, which keeps that package on the assisted path.
struct ReviewedPackageConfiguration {
    // The package publisher's 10-character team identifier.
    std::string netBirdTeamIdentifier{};
    // The publisher's release package URL for an offered version; empty or none: not known.
    std::function<std::optional<URL>(const std::optional<std::string>& version)>
        netBirdReleasePackageURL{};
};

// Whether installing the entry's offer needs the user's assistance, for an installed copy with
// this signing status and team identifier; the reviewed package is recognised by `reviewed`.
// (The bundle inspection declares a three-argument form without publisher configuration.)
[[nodiscard]] bool offeredUpdateRequiresAssistedInstall(
    const CatalogEntry& entry, AppInventoryItem::SigningStatus signingStatus,
    const std::optional<std::string>& teamIdentifier, const ReviewedPackageConfiguration& reviewed);

// The same rule under the name the scan passes use.
[[nodiscard]] inline bool
catalogEntryRequiresAssistedInstall(const CatalogEntry& entry,
                                    AppInventoryItem::SigningStatus signingStatus,
                                    const std::optional<std::string>& teamIdentifier,
                                    const ReviewedPackageConfiguration& reviewed = {}) {
    return offeredUpdateRequiresAssistedInstall(entry, signingStatus, teamIdentifier, reviewed);
}

} // namespace veltrane
