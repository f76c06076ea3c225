#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Acorn 8's publisher serves two appcasts: the versioned feed that installed copies name, and a
// feed under a latest path. The appcast check reads the latest feed only for a copy proven to be
// the publisher's own (`AppInventoryItem::qualifiesForAcornLatestFeed`).
//
// The publisher's web host, team identifier and key digest are configuration the build supplies.
// A build without them qualifies no installed copy, which leaves the check on the versioned feed:
// the safe side.

inline constexpr std::string_view acornBundleIdentifier = "com.flyingmeat.Acorn8"; // any case
inline constexpr std::string_view acornVersionedFeedPath = "/download/acorn8update.xml";
inline constexpr std::string_view acornLatestFeedPath = "/download/latest/acorn8update.xml";

struct AcornFeedConfiguration {
    // The publisher's web host, serving both feeds over https.
    std::string host;
    // Compared exactly with the item's team identifier.
    std::string teamIdentifier;
    // SHA-256 (lower-case hexadecimal) of the publisher's Sparkle EdDSA public key text, taken
    // with every white-space and line-break character removed.
    std::string pinnedSparkleKeyDigest;
};

// This build's configuration; absent until the publisher's values are supplied.
[[nodiscard]] const std::optional<AcornFeedConfiguration>& configuredAcornFeed();

// The two feeds on the configured host; absent when the host does not make a URL.
[[nodiscard]] std::optional<URL> acornVersionedFeedURL(const AcornFeedConfiguration& configuration);
[[nodiscard]] std::optional<URL> acornLatestFeedURL(const AcornFeedConfiguration& configuration);

// Whether `key` is the publisher's pinned Sparkle EdDSA public key. White space and line breaks
// anywhere in the text are ignored, so a key wrapped over several lines still matches. Absent
// gives false, and so does an empty pinned digest.
[[nodiscard]] bool isPinnedAcornSparkleKey(const std::optional<std::string>& key,
                                           std::string_view pinnedDigest);

// `AppInventoryItem::qualifiesForAcornLatestFeed` against an explicit configuration.
[[nodiscard]] bool qualifiesForAcornLatestFeed(const AppInventoryItem& item,
                                               const AcornFeedConfiguration& configuration);

} // namespace veltrane
