#pragma once

// The readings of Homebrew cask version texts ("1.2.3-beta,456"), the one-line key by which the
// update decision logs a piece of evidence, and the tests of whether version and build claims
// denote the release that a piece of evidence claims.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogUpdateResolution.h"
#include "Veltrane/Catalog/VendorReleaseRules.h"
#include "Veltrane/Model/UpdateEvidence.h"

namespace veltrane {

// `caskVersionHead` and `caskNumericVersion` come with the vendor release rules.
// The build part after the first comma, trimmed: "1.2.3,456" gives "456"; none when there is no
// second part or it is blank.
[[nodiscard]] std::optional<std::string> caskVersionBuildPart(std::string_view text);

// Whether an offered version denotes the installed copy: equal to its version, or, when the
// installed build is not empty, equal to that build. An empty offer never matches. Texts are
// compared as given.
[[nodiscard]] bool offeredVersionMatchesInstalled(std::string_view offeredVersion,
                                                  std::string_view installedVersion,
                                                  std::string_view installedBuild);

// "<source id>:claim=<claim>:authority=<authority>:reason=<reason code>:error=<true|false>".
[[nodiscard]] std::string decisionLogKey(const UpdateEvidence& evidence);

// Whether the versions (with their cask aliases) and builds denote the release `evidence`
// claims: its marketing version (else latest version) must be among the versions and every build
// must equal its build; a claim of a build alone matches a build, or the part after the comma
// of a cask version. Texts are trimmed; blank ones do not count. A claim of neither never matches.
[[nodiscard]] bool versionClaimsMatch(const std::vector<std::optional<std::string>>& versions,
                                      const std::vector<std::optional<std::string>>& builds,
                                      const UpdateEvidence& evidence);

// `versionClaimsMatch` with the versions and builds that `candidate` itself claims.
[[nodiscard]] bool evidenceClaimsMatch(const UpdateEvidence& candidate,
                                       const UpdateEvidence& evidence);

// Whether a candidate vouches for the Homebrew claim `evidence`: a confirmed, automatic cask
// claim of an update that matches it, or a hosted cask-channel claim whose cask token (trimmed,
// lower-cased) Homebrew confirms and whose versions match it.
[[nodiscard]] bool
candidateVouchesForHomebrewClaim(const CatalogEvidenceCandidate& candidate,
                                 const UpdateEvidence& evidence,
                                 const std::set<std::string>& confirmedCaskTokens);

} // namespace veltrane
