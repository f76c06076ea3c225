#include "Veltrane/Catalog/CatalogPackageContainment.h"

#include <array>
#include <utility>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

using Group = ReviewedPackagedApplication::Group;

// The reviewed team identifiers are configuration of the build. Rows whose value is not
// configured here block every copy: an installed copy cannot be confirmed against a value we do
// not have.
constexpr std::array<std::pair<std::string_view, ReviewedPackagedApplication>, 10>
    reviewedPublisherApplications{{
        {"com.koingosw.alarmclockpro", {std::nullopt, Group::teamOnly}},
        {"com.tuxera.sdcardformatter", {std::nullopt, Group::runtimeOwnerQualification}},
        {"com.gamemac.www", {std::nullopt, Group::runtimeOwnerQualification}},
        {"com.makemkv.makemkv", {"", Group::unsignedVendorQualification}},
        {"com.soduto.soduto", {std::nullopt, Group::noDirectDownload}},
        {"net.maxon.cinema4d", {std::nullopt, Group::noDirectDownload}},
        {"com.superace.updf.mac", {std::nullopt, Group::teamOnly}},
        {"ch.protonmail.desktop", {std::nullopt, Group::teamOnly}},
        {"com.viber.osx", {std::nullopt, Group::teamOnly}},
        {"launchnext", {"", Group::noOffer}},
    }};

#ifdef VELTRANE_REVIEWED_TEAM_ONLY_UTILITY_BUNDLE_IDENTIFIER
constexpr std::optional<std::string_view> configuredTeamOnlyUtility =
    VELTRANE_REVIEWED_TEAM_ONLY_UTILITY_BUNDLE_IDENTIFIER;
#else
constexpr std::optional<std::string_view> configuredTeamOnlyUtility = std::nullopt;
#endif

#ifdef VELTRANE_REVIEWED_RUNTIME_OWNER_UTILITY_BUNDLE_IDENTIFIER
constexpr std::optional<std::string_view> configuredRuntimeOwnerUtility =
    VELTRANE_REVIEWED_RUNTIME_OWNER_UTILITY_BUNDLE_IDENTIFIER;
#else
constexpr std::optional<std::string_view> configuredRuntimeOwnerUtility = std::nullopt;
#endif

bool carriesDirectDownload(const AppInventoryItem& item) {
    return item.updateDownloadURL.has_value() || item.downloadedUpdateURL.has_value();
}

} // namespace

CatalogPackageContainmentError::CatalogPackageContainmentError()
    : Error(std::string(catalogPackageContainmentMessage),
            "CatalogPackageContainmentError.blocked") {}

ReviewedHandleUtilities ReviewedHandleUtilities::configured() {
    return {std::optional<std::string>(configuredTeamOnlyUtility),
            std::optional<std::string>(configuredRuntimeOwnerUtility)};
}

ReviewedPackagedApplications::ReviewedPackagedApplications(
    const ReviewedHandleUtilities& handleUtilities) {
    for (const auto& [key, row] : reviewedPublisherApplications) {
        rows_.emplace(key, row);
    }
    // The utilities' reviewed team identifiers are not configured either, so a matching copy is
    // blocked until they are.
    const auto addUtility = [this](const std::optional<std::string>& bundleIdentifier,
                                   Group group) {
        if (bundleIdentifier && !bundleIdentifier->empty()) {
            rows_.try_emplace(text::lowercased(*bundleIdentifier),
                              ReviewedPackagedApplication{std::nullopt, group});
        }
    };
    addUtility(handleUtilities.teamOnlyBundleIdentifier, Group::teamOnly);
    addUtility(handleUtilities.runtimeOwnerBundleIdentifier, Group::runtimeOwnerQualification);
}

const ReviewedPackagedApplications& ReviewedPackagedApplications::configured() {
    static const ReviewedPackagedApplications table(ReviewedHandleUtilities::configured());
    return table;
}

std::optional<ReviewedPackagedApplication>
ReviewedPackagedApplications::find(const std::string& lowercasedBundleIdentifier) const {
    const auto found = rows_.find(lowercasedBundleIdentifier);
    if (found == rows_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool isCatalogPackageContainmentBlocked(const AppInventoryItem& item,
                                        const ReviewedPackagedApplications& reviewed) {
    const auto row = reviewed.find(text::lowercased(item.bundleIdentifier));
    if (!row) {
        return false;
    }
    const std::string actual = item.teamIdentifier.value_or("");
    if (!row->teamIdentifier || actual != *row->teamIdentifier) {
        return true;
    }
    switch (row->group) {
    case Group::noOffer:
        return item.latestVersion.has_value() || item.latestBuild.has_value() ||
               item.updateDownloadURL.has_value() || item.downloadedUpdateURL.has_value() ||
               !item.availableUpdateArtifacts.empty();
    case Group::unsignedVendorQualification:
    case Group::runtimeOwnerQualification:
        // A direct download needs the reviewed qualification of the publisher-trust rules, which
        // vouch for nothing until they are built.
        return carriesDirectDownload(item);
    case Group::noDirectDownload:
        return carriesDirectDownload(item);
    case Group::teamOnly:
        return false;
    }
    return true;
}

AppInventoryItem applyingCatalogPackageContainment(AppInventoryItem item) {
    if (!isCatalogPackageContainmentBlocked(item)) {
        return item;
    }
    item.updateStatus = AppInventoryItem::UpdateStatus::unknown;
    item.updateCheckError = std::string(catalogPackageContainmentMessage);
    item.latestVersion.reset();
    item.latestBuild.reset();
    item.latestVersionMetadata.reset();
    item.updateDownloadURL.reset();
    item.expectedUpdateSHA256.reset();
    item.selectedArtifactArchitecture.reset();
    item.downloadedUpdateURL.reset();
    item.updateDownloadedAt.reset();
    item.updateDownloadError.reset();
    item.updatePublisherIdentity.reset();
    item.sparkleArchiveSignature.reset();
    item.sparkleArchiveDSASignature.reset();
    item.sparkleArchiveLength.reset();
    item.availableUpdateArtifacts.clear();
    return item;
}

} // namespace veltrane
