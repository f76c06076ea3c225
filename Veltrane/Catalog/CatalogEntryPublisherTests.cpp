#include "Veltrane/Catalog/CatalogEntryPublisherTests.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

bool isHostedTeamsReleaseEntry(const CatalogEntry& entry,
                               std::string_view microsoftTeamIdentifier) {
    return !microsoftTeamIdentifier.empty() && entry.provider == CatalogEntry::Provider::hosted &&
           entry.updateChannel == AppInventoryItem::UpdateChannel::microsoftTeams &&
           entry.expectedBundleIdentifier &&
           text::equalsIgnoringCase(*entry.expectedBundleIdentifier,
                                    microsoftTeamsBundleIdentifier) &&
           entry.expectedTeamIdentifier &&
           text::equalsIgnoringCase(*entry.expectedTeamIdentifier, microsoftTeamIdentifier) &&
           !entry.updateDownloadURL && entry.updatePolicy &&
           entry.updatePolicy->management == CatalogUpdatePolicy::Management::vendorManaged;
}

bool confirmsBlackmagicInstallerOwnership(const CatalogEntry& entry, const AppInventoryItem& item,
                                          const BlackmagicOwnershipConfirmation& confirms) {
    return entry.provider == CatalogEntry::Provider::blackmagic && entry.updatePolicy &&
           entry.updatePolicy->blackmagicInstaller && confirms &&
           confirms(*entry.updatePolicy->blackmagicInstaller, item);
}

} // namespace veltrane
