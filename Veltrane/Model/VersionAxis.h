#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppVersionMetadata.h"

// Rules that bring an installed version text onto the axis of an offered one. Publishers write the
// two on different axes (a browser puts the Chromium major in front of its own version, a feed
// offers the version and build run together, a compact build 2405 stands for 24.5), and neither
// the newer-than decision nor the side-by-side display is right until both stand on one axis.
//
// All functions are pure and never fail; "none" means a rule does not apply. Text terms (runs,
// trimmed, blank) are those of VersionTextPrimitives.h; "compare" is
// `AppVersionComparator::compare`. A *reference* is one offered text (the offered version or the
// offered build) given as its `normalizedNumberRuns`.
namespace veltrane {

// The text shown for a version: `trimmedVersionBeforeComma`, then a trailing ".stable_<digits>"
// after a digit written as ".<digits>" ("2024.1.stable_3" gives "2024.1.3").
[[nodiscard]] std::string finalizedVersionText(std::string_view text);

// The item's own policy when it has one; the built-in policy of the few products that need one;
// otherwise none.
[[nodiscard]] std::optional<AppVersionDisplayPolicy>
versionDisplayPolicyWithDefaults(const std::optional<AppVersionDisplayPolicy>& policy,
                                 std::string_view bundleIdentifier);

// The offered release is the installed version with a newer build.
[[nodiscard]] bool isSameVersionNewerBuild(std::string_view bundleIdentifier,
                                           std::string_view version, std::string_view build,
                                           std::optional<std::string_view> offeredVersion,
                                           std::optional<std::string_view> offeredBuild,
                                           const std::optional<AppVersionDisplayPolicy>& policy);

// The installed and offered version-and-build pairs move on axes of their own.
[[nodiscard]] bool hasIndependentBuildAxis(std::optional<std::string_view> version,
                                           std::optional<std::string_view> build,
                                           std::optional<std::string_view> offeredVersion,
                                           std::optional<std::string_view> offeredBuild);

// "version (build)", finalized, under a policy whose build role is a commit-qualified full
// version; none otherwise.
[[nodiscard]] std::optional<std::string>
commitQualifiedVersionText(std::optional<std::string_view> version,
                           std::optional<std::string_view> build,
                           const std::optional<AppVersionDisplayPolicy>& policy);

// Brave Browser's version without the Chromium major it writes in front.
[[nodiscard]] std::optional<std::string>
braveAxisVersion(std::string_view text, std::string_view bundleIdentifier,
                 std::span<const std::string> referenceRuns);

// OneDrive's version read back from its build, whose first run packs two components into five
// digits ("24201.1006.0003" gives "24.201.1006.0003").
[[nodiscard]] std::optional<std::string> oneDriveVersionFromBuild(std::string_view build);

// The installed version followed by its one-run build, when the reference is exactly that.
[[nodiscard]] std::optional<std::string>
buildExtendedVersion(std::string_view version, std::string_view build,
                     std::span<const std::string> referenceRuns);

// One of the four Google Chrome bundles, by lower-cased bundle identifier.
[[nodiscard]] bool isGoogleChromeBundle(std::string_view bundleIdentifier);

// A shorter Chrome version set in front of the longer version's leading runs (longer
// "131.0.6778.85", shorter "6778.86" give "131.0.6778.86").
[[nodiscard]] std::optional<std::string> chromeExtendedVersion(std::string_view shorterText,
                                                               std::string_view bundleIdentifier,
                                                               std::string_view longerText);
[[nodiscard]] std::optional<std::string>
chromeExtendedVersionFromRuns(std::string_view shorterText, std::string_view bundleIdentifier,
                              std::span<const std::string> longerRuns);

// The installed build is a date stamp beside a regular version, never to be shown as the
// installed version.
[[nodiscard]] bool isDateBuildBesideVersion(std::string_view version, std::string_view build,
                                            std::string_view referenceText,
                                            const std::optional<AppVersionDisplayPolicy>& policy);

// The text without a leading major run above 99, when the rest differs from the reference only
// in its last run.
[[nodiscard]] std::optional<std::string>
withoutLeadingMajorRun(std::string_view text, std::span<const std::string> referenceRuns);

// A compact "major-minor" first run split in two ("2405.3" gives "24.5.3"), when that differs
// from the reference only in its last run.
[[nodiscard]] std::optional<std::string>
splitCompactMajorMinor(std::string_view text, std::span<const std::string> referenceRuns);

// The version before a qualifier ("2.3.1-beta4" gives "2.3.1") when it is on the reference's
// axis; the reference text itself when the two compare equal.
[[nodiscard]] std::optional<std::string>
qualifierStrippedVersion(std::string_view text, std::string_view referenceText,
                         std::span<const std::string> referenceRuns);

// A plain dotted version cut to as many runs as the reference has (more than two).
[[nodiscard]] std::optional<std::string>
truncatedToReferenceRuns(std::string_view text, std::span<const std::string> referenceRuns);

// The installed version rewritten onto the axis of the offered version and build; never empty,
// "Unknown" when neither a version nor a build is known.
[[nodiscard]] std::string comparableInstalledVersionText(
    std::string_view bundleIdentifier, std::string_view version, std::string_view build,
    std::optional<std::string_view> offeredVersion, std::optional<std::string_view> offeredBuild,
    const std::optional<AppVersionDisplayPolicy>& policy);

// Which of the offered version and build is shown as the offer. The build takes the version's
// place only while the update is pending (`updateAvailable`, `downloaded`,
// `requiresAdministrator`).
[[nodiscard]] std::optional<std::string> offeredVersionDisplayText(
    std::optional<std::string_view> offeredVersion, std::optional<std::string_view> offeredBuild,
    std::string_view comparableInstalledText, AppInventoryItem::UpdateStatus updateStatus,
    const std::optional<AppVersionDisplayPolicy>& policy);

// A lighter form of `comparableInstalledVersionText` with only the Brave Browser rules, for
// checking a freshly read installed version against the offer. Possibly empty.
[[nodiscard]] std::string normalizedBrowserVersion(std::string_view bundleIdentifier,
                                                   std::string_view version, std::string_view build,
                                                   std::optional<std::string_view> offeredVersion,
                                                   std::optional<std::string_view> offeredBuild);

// The whole text read as an integer: ASCII digits with an optional sign, within 64 bits.
[[nodiscard]] std::optional<std::int64_t> integerValueOfRun(std::string_view text);

// How the extra number of an App Store offer written as the installed version plus one more
// number ("1.4.2.310" for version "1.4.2") orders against the installed build, which may itself
// carry the version in front ("1.4.2.309"): ascending when the offered number is older. None
// unless the version has exactly three numeric parts and all three texts, trimmed, are plain
// dotted numbers.
[[nodiscard]] std::optional<ComparisonResult>
appStoreBuildSuffixOrder(std::string_view version, std::string_view build,
                         std::string_view offeredVersion);

// The offered build that goes with an offered metadata record of the item (the record's
// `offeredBuildText`): none unless the record's marketing version is the item's `latestVersion`
// (both absent counts as equal); then the record's build, else its package revision on the
// Homebrew cask channel.
[[nodiscard]] std::optional<std::string> offeredBuildText(const AppVersionMetadata& offered,
                                                          const AppInventoryItem& item);

} // namespace veltrane
