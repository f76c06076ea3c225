#pragma once

// Reviewed knowledge the curated record checks consult: publisher values a deployment supplies
// and the reviewed tables of other subsystems. Each absent value or unanswered table switches its
// exception off, so an unreviewed record is held to the ordinary rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntryOffer.h"

namespace veltrane {

struct CuratedCatalogUpdateSource;

// The deployment settings that hold NetBird's reviewed values.
inline constexpr std::string_view netBirdTeamIdentifierSettingName = "netBird.teamIdentifier";
inline constexpr std::string_view netBirdRepositoryIDSettingName = "netBird.gitHubRepositoryID";

struct CuratedRecordReviews {
    // Whether an x86_64-only vendor download is a reviewed one that may run under Rosetta
    // (a reviewed regional publisher's source, or the reviewed Repairit source).
    std::function<bool(const CuratedCatalogUpdateSource& source)> isReviewedRosettaSource;
    // NetBird's team identifier and release package addresses, as the assisted-install rule
    // recognises its reviewed package.
    ReviewedPackageConfiguration netBirdPackage;
    // The numeric identifier of NetBird's GitHub repository.
    std::optional<std::int64_t> netBirdRepositoryID;
};

// The table of reviewed Rosetta sources is not part of the application yet: no source is
// reviewed.
[[nodiscard]] bool noReviewedRosettaSource(const CuratedCatalogUpdateSource& source);

// No reviewed Rosetta source and no NetBird values: every exception switched off.
[[nodiscard]] CuratedRecordReviews unreviewedCuratedRecordReviews();

} // namespace veltrane
