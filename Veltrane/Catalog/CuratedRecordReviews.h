#pragma once

// Reviewed knowledge the curated record checks consult: publisher values a deployment supplies
// and the reviewed tables of other subsystems. Each absent value or unanswered table switches its
// exception off, so an unreviewed record is held to the ordinary rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

struct CuratedCatalogUpdateSource;

// The deployment settings that hold NetBird's reviewed values.
inline constexpr std::string_view netBirdTeamIdentifierSettingName = "netBird.teamIdentifier";
inline constexpr std::string_view netBirdRepositoryIDSettingName = "netBird.gitHubRepositoryID";

struct CuratedRecordReviews {
    // Whether an x86_64-only vendor download is a reviewed one that may run under Rosetta
    // (a reviewed regional publisher's source, or the reviewed Repairit source).
    std::function<bool(const CuratedCatalogUpdateSource& source)> isReviewedRosettaSource;
    // The reviewed installer-package address of a NetBird version.
    std::function<std::optional<URL>(std::string_view version)> netBirdPackageURL;
    std::optional<std::string> netBirdTeamIdentifier;
    std::optional<std::int64_t> netBirdRepositoryID;
};

// The tables of reviewed Rosetta sources and of NetBird's package addresses are not part of the
// application yet: no source is reviewed and no package address is known.
[[nodiscard]] bool noReviewedRosettaSource(const CuratedCatalogUpdateSource& source);
[[nodiscard]] std::optional<URL> noNetBirdPackageURL(std::string_view version);

// The tables above with no NetBird values: every exception switched off.
[[nodiscard]] CuratedRecordReviews unreviewedCuratedRecordReviews();

} // namespace veltrane
