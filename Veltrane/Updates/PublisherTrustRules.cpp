#include "Veltrane/Updates/PublisherTrustRules.h"

#include <algorithm>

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

bool appliesTo(const ReviewedRepositoryRecognition& recognition, const AppInventoryItem& item) {
    return appliesTo(recognition, item, builtInReviewedRepositoryRows());
}

bool appliesTo(const ReviewedRepositoryRecognition& recognition, const AppInventoryItem& item,
               std::span<const ReviewedRepositoryRow> table) {
    if (!recognition.isAccepted(table) || item.bundleIdentifier != recognition.bundleIdentifier ||
        item.teamIdentifier.has_value() || item.source != AppInventoryItem::Source::direct) {
        return false;
    }
    const CatalogUpdatePolicy policy = item.effectiveCatalogUpdatePolicy();
    return policy.management == CatalogUpdatePolicy::Management::vendorManaged &&
           !policy.userTrustedUnsignedGitHubRepository &&
           !policy.userTrustedInvalidSignatureSourceHost && !item.updateDownloadURL &&
           !item.expectedUpdateSHA256;
}

std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedRepositoryRecognition& recognition,
                         const AppInventoryItem& item) {
    return matchingInstalledRelease(recognition, item, builtInReviewedRepositoryRows());
}

std::optional<ReviewedReleaseIdentity>
matchingInstalledRelease(const ReviewedRepositoryRecognition& recognition,
                         const AppInventoryItem& item,
                         std::span<const ReviewedRepositoryRow> table) {
    if (!appliesTo(recognition, item, table) || !item.installedVersionMetadata ||
        !item.installedVersionMetadata->reviewedReleaseIdentity) {
        return std::nullopt;
    }
    const ReviewedReleaseIdentity& installed =
        *item.installedVersionMetadata->reviewedReleaseIdentity;
    if (std::find(recognition.releases.begin(), recognition.releases.end(), installed) ==
            recognition.releases.end() ||
        item.version != installed.bundleVersion || item.build != installed.bundleBuild) {
        return std::nullopt;
    }
    return installed;
}

bool matchesBundleIdentifier(const UpdatePublisherIdentity& identity,
                             const AppInventoryItem& item) {
    return text::lowercased(text::trimmed(identity.bundleIdentifier)) ==
           text::lowercased(text::trimmed(item.bundleIdentifier));
}

} // namespace veltrane
