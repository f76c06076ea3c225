#include "Veltrane/Updates/PublisherTrustRules.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

bool qualifiesAmazingSlowDownerDirectUpdate(const AppInventoryItem& /*item*/) {
    return false;
}

bool lookup(const AppInventoryItem& /*item*/, const ReviewedReleaseIdentityPolicy& /*policy*/) {
    return false;
}

std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedReleaseIdentityPolicy& /*policy*/,
                         const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool appliesTo(const ReviewedRepositoryRecognition& /*recognition*/,
               const AppInventoryItem& /*item*/) {
    return false;
}

std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedRepositoryRecognition& /*recognition*/,
                         const AppInventoryItem& /*item*/) {
    return std::nullopt;
}

bool matchesBundleIdentifier(const UpdatePublisherIdentity& identity,
                             const AppInventoryItem& item) {
    return text::lowercased(text::trimmed(identity.bundleIdentifier)) ==
           text::lowercased(text::trimmed(item.bundleIdentifier));
}

} // namespace veltrane
