#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// A reviewed proposal to let Homebrew adopt a directly installed application as a cask. It travels
// inside catalog data and is stored with inventory rows, so its decoder is forgiving about
// evidence (flags, version, date, reason fall back to defaults) but refuses a token that could not
// name a cask.
struct HomebrewAdoptionCandidate {
    enum class Disposition {
        ready,          // reviewed and cleared for migration
        reviewRequired, // the match is still under review
        blocked,        // migration must not be offered; `reason` says why
    };

    std::string token; // lower case, validated on decoding
    std::optional<std::string> latestVersion;
    bool autoUpdates = false;
    bool deprecated = false;
    bool disabled = false;
    Disposition disposition = Disposition::reviewRequired;
    std::optional<Date> reviewedAt;
    std::string reason;

    bool operator==(const HomebrewAdoptionCandidate&) const = default;
};

inline constexpr auto homebrewAdoptionDispositionRawValues =
    makeRawValueTable<HomebrewAdoptionCandidate::Disposition>({
        {HomebrewAdoptionCandidate::Disposition::ready, "ready"},
        {HomebrewAdoptionCandidate::Disposition::reviewRequired, "review_required"},
        {HomebrewAdoptionCandidate::Disposition::blocked, "blocked"},
    });
inline std::string_view toRawValue(HomebrewAdoptionCandidate::Disposition value) {
    return homebrewAdoptionDispositionRawValues.toRaw(value);
}
inline std::optional<HomebrewAdoptionCandidate::Disposition>
fromRawValue(std::string_view raw, std::type_identity<HomebrewAdoptionCandidate::Disposition>) {
    return homebrewAdoptionDispositionRawValues.fromRaw(raw);
}

// The reason stored when the evidence text is missing, not a string or blank.
inline constexpr std::string_view homebrewAdoptionIncompleteEvidenceReason =
    "Homebrew migration evidence is incomplete.";
// The detail of the decoding error for a token that is no bounded cask token.
inline constexpr std::string_view homebrewAdoptionInvalidTokenDetail =
    "Homebrew adoption tokens must be bounded package identifiers.";

// Whether the text is a bare cask token: 1 to 128 characters of "a"-"z", "0"-"9", "+", "_", ".",
// "-", beginning with a letter or digit. Tap-qualified names ("homebrew/cask/x") are not tokens.
[[nodiscard]] bool isBoundedHomebrewCaskToken(std::string_view text);

// Writes token, latestVersion (when present), autoUpdates, deprecated, disabled, disposition,
// reviewedAt (when present, in the coder's date form) and reason.
void encodeJSON(JSONWriter& writer, const HomebrewAdoptionCandidate& candidate);
// Token: required string, trimmed and lower-cased, then it must be a bounded cask token
// (dataCorrupted at "token" otherwise). Disposition: required raw value. Everything else is read
// leniently: flags default to false, a blank or mistyped latestVersion is absent, reviewedAt is
// read as an ISO 8601 date-time (whole or fractional seconds) and then in the coder's own date
// form, else absent; a missing or blank reason becomes the incomplete-evidence text.
[[nodiscard]] HomebrewAdoptionCandidate decodeJSON(const JSONReader& reader,
                                                   std::type_identity<HomebrewAdoptionCandidate>);

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewAdoptionCandidate> {
    std::size_t operator()(const veltrane::HomebrewAdoptionCandidate& value) const {
        return veltrane::hashFields(value.token, value.latestVersion, value.autoUpdates,
                                    value.deprecated, value.disabled, value.disposition,
                                    value.reviewedAt, value.reason);
    }
};
