#pragma once

// Reviewed knowledge the curated record checks consult: publisher values a deployment supplies
// and the reviewed tables of other subsystems. Each absent value or unanswered table switches its
// exception off, so an unreviewed record is held to the ordinary rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct CuratedCatalogUpdateSource;
struct EdenForgejoInstallPolicy;

// The deployment settings that hold the reviewed vendor values of hosted records.
inline constexpr std::string_view logitechTeamIdentifierSettingName = "logitech.teamIdentifier";
inline constexpr std::string_view logiTuneInstallerURLSettingName = "logitech.logiTuneInstallerURL";
inline constexpr std::string_view synologyTeamIdentifierSettingName = "synology.teamIdentifier";

// The deployment settings that hold NetBird's reviewed values.
inline constexpr std::string_view netBirdTeamIdentifierSettingName = "netBird.teamIdentifier";
inline constexpr std::string_view netBirdRepositoryIDSettingName = "netBird.gitHubRepositoryID";

// Reviewed vendor values the hosted catalog's record rules compare against.
struct HostedVendorReviews {
    // Logitech's team identifier and the reviewed Logi Tune installer address.
    std::optional<std::string> logitechTeamIdentifier;
    std::optional<URL> logiTuneInstallerURL;
    // Synology's team identifier, and whether a reviewed installer profile exists for a bundle
    // identifier.
    std::optional<std::string> synologyTeamIdentifier;
    std::function<bool(std::string_view bundleIdentifier)> hasSynologyInstallerProfile;
    // Whether the emulator's Forgejo install policy names its reviewed release.
    std::function<bool(const EdenForgejoInstallPolicy& policy)> isReviewedEdenRelease;
};

struct CuratedRecordReviews {
    // Whether an x86_64-only vendor download is a reviewed one that may run under Rosetta
    // (a reviewed regional publisher's source, or the reviewed Repairit source).
    std::function<bool(const CuratedCatalogUpdateSource& source)> isReviewedRosettaSource;
    // NetBird's team identifier and release package addresses, as the assisted-install rule
    // recognises its reviewed package.
    ReviewedPackageConfiguration netBirdPackage;
    // The numeric identifier of NetBird's GitHub repository.
    std::optional<std::int64_t> netBirdRepositoryID;

    // Reviewed vendor knowledge of the hosted catalog's records.
    HostedVendorReviews hostedVendors;
};

// The table of reviewed Rosetta sources is not part of the application yet: no source is
// reviewed.
[[nodiscard]] bool noReviewedRosettaSource(const CuratedCatalogUpdateSource& source);

// No reviewed Rosetta source, no NetBird or vendor values and no reviewed release: every
// exception switched off.
[[nodiscard]] CuratedRecordReviews unreviewedCuratedRecordReviews();

} // namespace veltrane
