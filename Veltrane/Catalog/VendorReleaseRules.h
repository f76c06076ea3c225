#pragma once

// Whether a catalog entry means that an installed copy has an update, is current, or cannot be
// judged. Many publishers number their releases so that a plain comparison of version texts
// would report phantom updates or miss real ones; the rules here say which pairs of installed and
// offered texts denote the same release, publisher by publisher, before the generic comparisons
// of versions and builds decide.
//
// Every operation is pure and may run on any thread.

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// The publishers' code-signing team identifiers the rules compare with the entry's expected team
// identifier, exactly. An empty value switches its publisher's rule off (never matches).
struct VendorReleaseRuleConfiguration {
    std::string fxFactoryTeamIdentifier{};
    std::string obsidianTeamIdentifier{};
    std::string boom3DTeamIdentifier{};

    bool operator==(const VendorReleaseRuleConfiguration&) const = default;
};

// ---- Cask version forms ----

// The version part of a cask version "1.2.3,456": split once at a comma (a leading comma is
// skipped), the first piece trimmed; none when blank.
[[nodiscard]] std::optional<std::string> caskVersionHead(std::string_view text);
// The numeric version in front of a label: "1.2.3-beta,456" gives "1.2.3"; "1.2.3" gives none.
[[nodiscard]] std::optional<std::string> caskNumericVersion(std::string_view text);
// The digit runs of a text, each without leading zeros, joined ("1.02.3" gives "123"); none when
// the text has no digits.
[[nodiscard]] std::optional<std::string> versionDigitsKey(std::string_view text);
// Whether an installed version and build can describe one release: either is empty, they are
// equal, or their digit keys agree.
[[nodiscard]] bool installedVersionAgreesWithBuild(std::string_view version,
                                                   std::string_view build);

// ---- Predicates of the rule sequence; each false as soon as one condition fails ----

// A Homebrew cask entry of the Office Business Pro bundle, judged for one of Microsoft's shim
// helpers ("com.microsoft.*.shim").
[[nodiscard]] bool isOfficeBusinessProShimEntry(std::string_view bundleIdentifier,
                                                const CatalogEntry& entry);
// A confirmed, non-auto-updating, not outdated cask whose offer is not newer than its receipt.
[[nodiscard]] bool confirmedCaskIsCurrent(const CatalogEntry& entry);
// A reviewed version equivalence maps the installed version or build onto the offer.
[[nodiscard]] bool reviewedEquivalenceMatchesOffer(std::string_view installedVersion,
                                                   std::string_view installedBuild,
                                                   const CatalogEntry& entry);
// A cask's offer (or its numeric part) denotes the installed version or build.
[[nodiscard]] bool caskOfferMatchesInstalled(std::string_view installedVersion,
                                             std::string_view installedBuild,
                                             const CatalogEntry& entry);
// An unconfirmed cask whose version suffix after a comma is the installed version or build.
[[nodiscard]] bool caskBuildSuffixMatchesInstalled(std::string_view installedVersion,
                                                   std::string_view installedBuild,
                                                   const CatalogEntry& entry);
// An auto-updating cask that offers the installed three-part version with a build appended.
[[nodiscard]] bool autoUpdatingCaskAddsBuildNumber(std::string_view installedVersion,
                                                   std::string_view installedBuild,
                                                   const CatalogEntry& entry);
// A Microsoft AutoUpdate application's offer written as its installed build
// ("24.171.0825.0003" against "24171.0825.0003").
[[nodiscard]] bool microsoftBuildMatchesOffer(std::string_view offer,
                                              std::string_view bundleIdentifier,
                                              std::string_view installedBuild);
// A cask whose version and build (and cask version) are the installed ones.
[[nodiscard]] bool caskVersionAndBuildMatchInstalled(std::string_view installedVersion,
                                                     std::string_view installedBuild,
                                                     const CatalogEntry& entry);
// The offered build only adds a label ("2.1-beta") to the installed version.
[[nodiscard]] bool offerBuildOnlyAddsLabel(std::string_view installedVersion,
                                           std::string_view installedBuild,
                                           const CatalogEntry& entry);
// An outdated cask whose offer is newer than its receipt's version.
[[nodiscard]] bool outdatedCaskHasNewerOffer(const CatalogEntry& entry);

// ---- The operations ----

// The status the entry gives the installed copy on `channel`: the publisher rules first, then the
// generic comparisons. Always current, updateAvailable or unknown.
[[nodiscard]] AppInventoryItem::UpdateStatus
vendorRuleUpdateStatus(const VendorReleaseRuleConfiguration& publishers,
                       AppInventoryItem::UpdateChannel channel, std::string_view bundleIdentifier,
                       std::string_view installedVersion, std::string_view installedBuild,
                       const std::optional<CatalogEntry>& entry);

// Whether the entry offers something older than the installed copy: its latest version below the
// installed version, else its latest build below the installed build.
[[nodiscard]] bool catalogEntryTrailsInstalledCopy(std::string_view installedVersion,
                                                   std::string_view installedBuild,
                                                   const std::optional<CatalogEntry>& entry);

} // namespace veltrane
