#include "Veltrane/Vendors/Boom3D/Boom3DPublisherRules.h"

#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/Boom3D/Boom3DRules.h"

namespace veltrane {

std::vector<std::string> Boom3DPublisherRules::bundleIdentifiers() const {
    return {text::lowercased(boom3DBundleIdentifier)};
}

bool Boom3DPublisherRules::resolvesFromPerCopyEntries(std::string_view bundleIdentifier,
                                                      AppInventoryItem::Source source) const {
    // The exact identifier: a copy that spells it otherwise is not the publisher's build.
    return bundleIdentifier == boom3DBundleIdentifier &&
           source != AppInventoryItem::Source::appStore &&
           source != AppInventoryItem::Source::system;
}

std::optional<std::string_view>
Boom3DPublisherRules::homebrewEvidenceBundleIdentifier(const AppInventoryItem& row) const {
    if (!isBoom3DItem(row)) {
        return std::nullopt;
    }
    return boom3DBundleIdentifier;
}

bool Boom3DPublisherRules::isHomebrewEntry(const CatalogEntry& /*entry*/) const {
    return false;
}

bool Boom3DPublisherRules::explainsNonActionableRelease(const AppInventoryItem& row) const {
    return isBoom3DItem(row);
}

} // namespace veltrane
