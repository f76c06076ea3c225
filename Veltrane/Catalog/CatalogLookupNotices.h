#pragma once

// Small operations the hosted and curated catalog code share: the notices that per-application
// lookup failures turn into, the identity check of a batch, the choice of the download that fits
// the machine and the repository check of a GitHub release download.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The reasons of a lookup failure that the user is told about, compared exactly.
inline constexpr std::string_view sourceNotFreshReason = "source_not_fresh";
inline constexpr std::string_view nativeInspectionPendingReason = "native_inspection_pending";
inline constexpr std::string_view sourceWithdrawnReason = "source_withdrawn";

// The notice for a failure reason, none for a reason that has no notice.
[[nodiscard]] std::optional<std::string_view> sourceStatusNoticeText(std::string_view reason);

// A notice for one application: its lower-cased bundle identifier and the text.
using SourceStatusNotice = std::pair<std::string, std::string>;

// The notices of the failures with a known reason, in order. `Failure` has the texts
// `bundleIdentifier` and `reason`.
template <typename Failure>
[[nodiscard]] std::vector<SourceStatusNotice>
sourceStatusNotices(const std::vector<Failure>& failures) {
    std::vector<SourceStatusNotice> notices;
    for (const auto& failure : failures) {
        if (const auto notice = sourceStatusNoticeText(failure.reason)) {
            notices.emplace_back(text::lowercased(failure.bundleIdentifier), localized(*notice));
        }
    }
    return notices;
}

// The notices by bundle identifier; the first notice of an identifier stays.
[[nodiscard]] std::map<std::string, std::string>
sourceStatusNoticeMap(const std::vector<SourceStatusNotice>& notices);

// Whether some failure has a reason other than exactly "source_withdrawn".
template <typename Failure>
[[nodiscard]] bool hasUnwithdrawnLookupFailure(const std::vector<Failure>& failures) {
    return std::any_of(failures.begin(), failures.end(), [](const Failure& failure) {
        return failure.reason != sourceWithdrawnReason;
    });
}

// Whether a team identifier, trimmed and upper-cased, is ten letters A-Z and digits.
[[nodiscard]] bool isVerifiableTeamIdentifier(std::string_view teamIdentifier);

// Whether some identity names the bundle identifier (ignoring case) with a verifiable team
// identifier. `Identity` has the texts `bundleIdentifier` and `teamIdentifier`.
template <typename Identity>
[[nodiscard]] bool hasVerifiableApplicationIdentity(const std::vector<Identity>& identities,
                                                    std::string_view bundleIdentifier) {
    return std::any_of(identities.begin(), identities.end(), [&](const Identity& identity) {
        return text::equalsIgnoringCase(identity.bundleIdentifier, bundleIdentifier) &&
               isVerifiableTeamIdentifier(identity.teamIdentifier);
    });
}

// The first URL whose file name suits the architecture: universal, architecture-neutral (naming
// both or neither architecture), or naming the requested one. None when no URL suits.
[[nodiscard]] std::optional<URL> preferredDownloadURL(const std::vector<URL>& urls,
                                                      VeltraneArchitecture architecture);

// The URLs that are present, in order.
[[nodiscard]] std::vector<URL> presentURLs(const std::vector<std::optional<URL>>& urls);

// The URL when it is a GitHub release download of `repository` ("owner/name"); none otherwise or
// when either is absent.
[[nodiscard]] std::optional<URL>
gitHubReleaseURLForRepository(const std::optional<URL>& url,
                              const std::optional<std::string>& repository);

} // namespace veltrane
