// Evidence from the item's stored state and from the results of the providers that check it.
#include <string>
#include <string_view>

#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Model/UpdateEvidence.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Sources/SparkleUpdateCheckResult.h"
#include "Veltrane/Sources/UserUpdateSourceCheckResult.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudUpdateResult.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftUpdateCheckResult.h"

namespace veltrane {

namespace {

using Authority = UpdateEvidence::Authority;
using Channel = AppInventoryItem::UpdateChannel;
using Status = AppInventoryItem::UpdateStatus;

// Source identifiers: a prefix naming the provider, then what it checked.
constexpr std::string_view existingItemSourcePrefix = "existing:";
constexpr std::string_view adobeCreativeCloudSourcePrefix = "adobe-creative-cloud:";
constexpr std::string_view trackedSourcePrefix = "tracked:";
constexpr std::string_view sparkleSourcePrefix = "sparkle:";
constexpr std::string_view embeddedSparkleFeedName = "embedded";
constexpr std::string_view microsoftAutoUpdateSourcePrefix = "microsoft-auto-update:";
constexpr std::string_view microsoftPublisherSourcePrefix = "microsoft-publisher:";

// The Creative Cloud desktop application speaks for the products it installs.
constexpr std::string_view creativeCloudSAPCode = "CreativeCloud";
constexpr std::string_view creativeCloudBundleIdentifier = "com.adobe.acc.AdobeCreativeCloud";
// Configuration the build supplies: the Creative Cloud publisher's Apple team identifier and the
// host of the publisher's public Office content-delivery documents. Empty matches nothing, so
// without them neither earns the stronger authority.
constexpr std::string_view creativeCloudPublisherTeamIdentifier = "";
constexpr std::string_view microsoftOfficeContentDeliveryHost = "";

using text::equalsIgnoringCase;

std::optional<std::string> normalizedText(const std::optional<std::string>& value) {
    return trimmedNonBlank(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::optional<std::string> normalizedText(const std::string& value) {
    return trimmedNonBlank(value);
}

// What every builder shares: the item's installed copy, the offer and its version facts.
UpdateEvidence baseEvidence(const AppInventoryItem& item,
                            const InstalledApplicationIdentity& identity,
                            std::optional<std::string> latestVersion,
                            std::optional<std::string> latestBuild) {
    UpdateEvidence evidence;
    evidence.artifactID = item.id;
    evidence.installedArtifact = InstalledArtifact::fromItem(item, identity);
    evidence.isPlatformCompatible = true;
    evidence.updateAuthority = UpdateEvidence::UpdateAuthority::none;
    evidence.latestVersion = std::move(latestVersion);
    evidence.latestBuild = std::move(latestBuild);
    evidence.versionEvidence.marketingVersion = evidence.latestVersion;
    evidence.versionEvidence.applicationBuild = evidence.latestBuild;
    return evidence;
}

// Results that may carry an error: the status comes from the caller, the claim from the status,
// and the presence of an error text (even a blank one) marks a failed source.
template <class Result>
UpdateEvidence checkedEvidence(const AppInventoryItem& item,
                               const InstalledApplicationIdentity& identity, const Result& result,
                               Status updateStatus, UpdateEvidence::ReasonCode reasonWithoutError) {
    auto evidence = baseEvidence(item, identity, normalizedText(result.latestVersion),
                                 normalizedText(result.latestBuild));
    evidence.updateStatus = updateStatus;
    evidence.claim = claimForUpdateStatus(updateStatus);
    evidence.checkedAt = result.checkedAt;
    evidence.errorDescription = normalizedText(result.errorDescription);
    evidence.reasonCode = result.errorDescription.has_value()
                              ? UpdateEvidence::ReasonCode::sourceFailure
                              : reasonWithoutError;
    return evidence;
}

bool isCreativeCloudDesktopApplication(const AppInventoryItem& item) {
    using Signing = AppInventoryItem::SigningStatus;
    return equalsIgnoringCase(item.bundleIdentifier, creativeCloudBundleIdentifier) &&
           !creativeCloudPublisherTeamIdentifier.empty() && item.teamIdentifier &&
           equalsIgnoringCase(*item.teamIdentifier, creativeCloudPublisherTeamIdentifier) &&
           (item.signingStatus == Signing::valid || item.signingStatus == Signing::managed);
}

// An Office offer read from another catalog, or one whose metadata was verified against
// Microsoft's own content-delivery documents for exactly the offered version and build.
bool hasPublishedOfficeOffer(const AppInventoryItem& item) {
    if (item.gaRelease &&
        item.gaRelease->evidenceSource == AppReleaseEvidenceSource::otherCatalog) {
        return true;
    }
    const auto& metadata = item.latestVersionMetadata;
    return metadata && metadata->compatibilityEvidence &&
           !microsoftOfficeContentDeliveryHost.empty() &&
           metadata->compatibilityEvidence->sourceURL.host() ==
               microsoftOfficeContentDeliveryHost &&
           metadata->marketingVersion == item.latestVersion && metadata->build == item.latestBuild;
}

Authority checkTimeAuthority(const AppInventoryItem& item) {
    if (item.updateCheckedAt) {
        return Authority::localAuthority;
    }
    return item.confirmsHomebrewCaskInstallation ? Authority::ownedSource
                                                 : Authority::reviewedSource;
}

UpdateEvidence::SourceOwnership ownershipForAuthority(Authority authority) {
    switch (authority) {
    case Authority::discovery:
        return UpdateEvidence::SourceOwnership::discovery;
    case Authority::reviewedSource:
        return UpdateEvidence::SourceOwnership::reviewedIdentity;
    case Authority::ownedSource:
    case Authority::localAuthority:
        return UpdateEvidence::SourceOwnership::confirmed;
    }
    return UpdateEvidence::SourceOwnership::discovery;
}

} // namespace

UpdateEvidence::Authority UpdateEvidence::existingItemAuthority(const AppInventoryItem& item) {
    if (isCreativeCloudDesktopApplication(item)) {
        return Authority::ownedSource;
    }
    switch (item.updateChannel) {
    case Channel::appStore:
    case Channel::system:
        return Authority::localAuthority;
    case Channel::homebrewCask:
        return item.confirmsHomebrewCaskInstallation ? Authority::ownedSource
                                                     : Authority::discovery;
    case Channel::go:
    case Channel::unknown:
        return Authority::discovery;
    case Channel::trackedSource:
    case Channel::direct:
        return Authority::reviewedSource;
    case Channel::tauri:
    case Channel::electron:
    case Channel::mozilla:
    case Channel::sparkle:
    case Channel::homebrewFormula:
    case Channel::npm:
    case Channel::composer:
    case Channel::cargo:
    case Channel::python:
        return Authority::ownedSource;
    case Channel::microsoftAutoUpdate:
        if (isMicrosoftOfficeBundleIdentifier(text::lowercased(item.bundleIdentifier)) &&
            hasPublishedOfficeOffer(item)) {
            return Authority::ownedSource;
        }
        return checkTimeAuthority(item);
    case Channel::microsoftTeams:
    case Channel::googleSoftwareUpdate:
    case Channel::adobeRemoteUpdateManager:
    case Channel::microsoftEdgeUpdater:
    case Channel::dockerDesktop:
        return checkTimeAuthority(item);
    }
    return Authority::discovery;
}

UpdateEvidence UpdateEvidence::fromExistingItem(const AppInventoryItem& item,
                                                const InstalledApplicationIdentity& identity) {
    auto evidence = baseEvidence(item, identity, normalizedText(item.latestVersion),
                                 normalizedText(item.latestBuild));
    evidence.sourceID =
        std::string(existingItemSourcePrefix) + std::string(toRawValue(item.updateChannel));
    evidence.authority = existingItemAuthority(item);
    evidence.updateStatus = item.updateStatus;
    evidence.claim = claimForUpdateStatus(item.updateStatus);
    evidence.checkedAt = item.updateCheckedAt;
    evidence.sourceOwnership = ownershipForAuthority(evidence.authority);
    evidence.proposedUpdateChannel = item.updateChannel;
    evidence.reasonCode = ReasonCode::adapterClaim;
    return evidence;
}

UpdateEvidence
UpdateEvidence::fromAdobeCreativeCloud(const AppInventoryItem& item,
                                       const InstalledApplicationIdentity& identity,
                                       const AdobeCreativeCloudUpdateResult& result) {
    auto evidence = baseEvidence(item, identity, normalizedText(result.availableVersion),
                                 normalizedText(result.availableBuild));
    evidence.sourceID = std::string(adobeCreativeCloudSourcePrefix) + result.sapCode;
    evidence.authority =
        result.sapCode == creativeCloudSAPCode ? Authority::ownedSource : Authority::localAuthority;
    auto order = AppVersionComparator::compare(result.availableVersion, result.installedVersion);
    if (order == ComparisonResult::orderedSame) {
        order = AppVersionComparator::compare(result.availableBuild, result.installedBuild);
    }
    const bool isNewer = order == ComparisonResult::orderedDescending;
    evidence.claim = isNewer ? Claim::updateAvailable : Claim::current;
    evidence.updateStatus = isNewer ? Status::updateAvailable : Status::current;
    evidence.checkedAt = result.checkedAt;
    evidence.sourceOwnership = SourceOwnership::confirmed;
    evidence.proposedUpdateChannel = Channel::adobeRemoteUpdateManager;
    evidence.reasonCode = ReasonCode::adapterClaim;
    return evidence;
}

UpdateEvidence UpdateEvidence::fromUserUpdateSource(const AppInventoryItem& item,
                                                    const InstalledApplicationIdentity& identity,
                                                    const UserUpdateSourceCheckResult& result,
                                                    AppInventoryItem::UpdateStatus updateStatus) {
    auto evidence =
        checkedEvidence(item, identity, result, updateStatus, ReasonCode::reviewedDiscovery);
    evidence.sourceID = std::string(trackedSourcePrefix) +
                        std::string(toRawValue(result.record.kind)) + ":" + result.record.value;
    evidence.authority = Authority::reviewedSource;
    evidence.sourceOwnership = SourceOwnership::reviewedIdentity;
    evidence.proposedUpdateChannel = Channel::trackedSource;
    return evidence;
}

UpdateEvidence UpdateEvidence::fromSparkleCheck(const AppInventoryItem& item,
                                                const InstalledApplicationIdentity& identity,
                                                const SparkleUpdateCheckResult& result,
                                                AppInventoryItem::UpdateStatus updateStatus) {
    auto evidence = checkedEvidence(item, identity, result, updateStatus, ReasonCode::adapterClaim);
    evidence.sourceID =
        std::string(sparkleSourcePrefix) + (item.appcastURL ? item.appcastURL->absoluteString()
                                                            : std::string(embeddedSparkleFeedName));
    evidence.authority = Authority::ownedSource;
    evidence.sourceOwnership = SourceOwnership::confirmed;
    evidence.proposedUpdateChannel =
        result.feedFormat == ApplicationUpdateFeedFormat::sparkleAppcast ? Channel::sparkle
                                                                         : Channel::direct;
    return evidence;
}

UpdateEvidence UpdateEvidence::fromMicrosoftCheck(const AppInventoryItem& item,
                                                  const InstalledApplicationIdentity& identity,
                                                  const MicrosoftUpdateCheckResult& result,
                                                  AppInventoryItem::UpdateStatus updateStatus) {
    auto evidence = checkedEvidence(item, identity, result, updateStatus, ReasonCode::adapterClaim);
    if (result.sourceURL) {
        evidence.sourceID =
            std::string(microsoftPublisherSourcePrefix) + result.sourceURL->absoluteString();
        evidence.authority = Authority::ownedSource;
    } else {
        evidence.sourceID = std::string(microsoftAutoUpdateSourcePrefix) + result.applicationID;
        evidence.authority = Authority::localAuthority;
    }
    evidence.sourceOwnership = SourceOwnership::confirmed;
    evidence.proposedUpdateChannel = Channel::microsoftAutoUpdate;
    return evidence;
}

UpdateEvidence UpdateEvidence::fromExistingItem(const AppInventoryItem& item) {
    return fromExistingItem(item, makeInstalledApplicationIdentity(item));
}

UpdateEvidence
UpdateEvidence::fromAdobeCreativeCloud(const AppInventoryItem& item,
                                       const AdobeCreativeCloudUpdateResult& result) {
    return fromAdobeCreativeCloud(item, makeInstalledApplicationIdentity(item), result);
}

UpdateEvidence UpdateEvidence::fromUserUpdateSource(const AppInventoryItem& item,
                                                    const UserUpdateSourceCheckResult& result,
                                                    AppInventoryItem::UpdateStatus updateStatus) {
    return fromUserUpdateSource(item, makeInstalledApplicationIdentity(item), result, updateStatus);
}

UpdateEvidence UpdateEvidence::fromSparkleCheck(const AppInventoryItem& item,
                                                const SparkleUpdateCheckResult& result,
                                                AppInventoryItem::UpdateStatus updateStatus) {
    return fromSparkleCheck(item, makeInstalledApplicationIdentity(item), result, updateStatus);
}

UpdateEvidence UpdateEvidence::fromMicrosoftCheck(const AppInventoryItem& item,
                                                  const MicrosoftUpdateCheckResult& result,
                                                  AppInventoryItem::UpdateStatus updateStatus) {
    return fromMicrosoftCheck(item, makeInstalledApplicationIdentity(item), result, updateStatus);
}

} // namespace veltrane
