#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Acorn 8's publisher serves two appcasts: the versioned feed that installed copies name, and a
// feed under a latest path. The appcast check reads the latest feed only for a copy proven to be
// the publisher's own (`AppInventoryItem::qualifiesForAcornLatestFeed`).
//
// The feed URLs, the team identifier and the key digest are configuration data of the build. A
// build whose team identifier or key digest is not the publisher's qualifies no installed copy,
// which leaves the check on the versioned feed: the safe side.

inline constexpr std::string_view acornBundleIdentifier = "com.flyingmeat.Acorn8"; // any case
inline constexpr std::string_view acornVersionedFeedURLText =
    "https://flyingmeat.com/download/acorn8update.xml";
inline constexpr std::string_view acornLatestFeedURLText =
    "https://flyingmeat.com/download/latest/acorn8update.xml";
// Compared exactly with the item's team identifier.
inline constexpr std::string_view acornTeamIdentifier = "WZCN9FMA8T";
// SHA-256 (lower-case hexadecimal) of the publisher's Sparkle EdDSA public key text, taken with
// every white-space and line-break character removed.
inline constexpr std::string_view acornPinnedSparkleKeyDigest =
    "a6ef191217bdaf5ac6239e543a1f79034c43f7c776ab54aed20815eec874c7ce";

// Built once, on first use, and shared.
[[nodiscard]] const URL& acornVersionedFeedURL();
[[nodiscard]] const URL& acornLatestFeedURL();

// Whether `key` is the publisher's pinned Sparkle EdDSA public key. White space and line breaks
// anywhere in the text are ignored, so a key wrapped over several lines still matches. Absent
// gives false.
[[nodiscard]] bool isPinnedAcornSparkleKey(const std::optional<std::string>& key);

} // namespace veltrane
