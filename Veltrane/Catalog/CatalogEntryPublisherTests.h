#pragma once

// Tests that recognise a catalog entry speaking for one publisher's own release channel.

#include <functional>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/BlackmagicInstallerOwnership.h"

namespace veltrane {

inline constexpr std::string_view microsoftTeamsBundleIdentifier = "com.microsoft.teams2";

// A hosted Microsoft Teams entry that leaves updating to the publisher: channel microsoftTeams,
// expected bundle identifier the Teams one and expected team identifier Microsoft's (both
// ignoring case), no download of its own and a vendor-managed update policy. An empty
// `microsoftTeamIdentifier` (not configured) recognises no entry.
[[nodiscard]] bool isHostedTeamsReleaseEntry(const CatalogEntry& entry,
                                             std::string_view microsoftTeamIdentifier);

// Whether an installer ownership record was taken for an installed copy.
using BlackmagicOwnershipConfirmation =
    std::function<bool(const BlackmagicInstallerOwnership&, const AppInventoryItem&)>;

// A Blackmagic entry whose update policy carries an installer ownership record that `confirms`
// accepts for the item. An empty `confirms` accepts nothing.
[[nodiscard]] bool
confirmsBlackmagicInstallerOwnership(const CatalogEntry& entry, const AppInventoryItem& item,
                                     const BlackmagicOwnershipConfirmation& confirms);

} // namespace veltrane
