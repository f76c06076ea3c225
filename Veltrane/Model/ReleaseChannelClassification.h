#pragma once

#include <optional>
#include <string_view>

#include "Veltrane/Model/AppReleaseChannel.h"

namespace veltrane {

// Classifies a release from its version text, a human-readable label that came with it (an item
// name, a release title) and the channel identifier its source gave (a feed item's channel, a
// channel declared in an Info.plist), read together. The first rule that matches decides:
//
// 1. a release-candidate marker ("rc", "release candidate", with an optional number) anywhere:
//    `releaseCandidate`, so it wins over every beta word;
// 2. the channel identifier, lower-cased as given, is "test", "experimental" or "unstable": `beta`;
// 3. the version text alone says test or experimental ("1.0-test"), is a numeric version with a
//    lower-case "b" suffix ("2.1b3"), or a numeric version running into "beta" ("v5.2beta"):
//    `beta`;
// 4. a beta or other pre-release word (alpha, canary, dev, eap, insider, nightly, preview,
//    snapshot...) anywhere: `beta`;
// 5. "phased", "cohort" or "rolling out": `phasedCohort`, which wins over "stable";
// 6. "stable" or a free-standing "ga": `stable`;
// 7. otherwise `fallback`, which is the only way to get `unknown`.
//
// The three texts are trimmed, lower-cased and joined with spaces for the searches. Pure; safe on
// any thread.
[[nodiscard]] AppReleaseChannel inferReleaseChannel(std::optional<std::string_view> version,
                                                    std::optional<std::string_view> label,
                                                    std::optional<std::string_view> channel,
                                                    AppReleaseChannel fallback);

// The channel of a package whose token can name a channel ("google-chrome@beta", an npm dist-tag
// "-preview"): the version decides first, then a channel suffix of the token, else `stable`.
[[nodiscard]] AppReleaseChannel
inferPackageReleaseChannel(std::optional<std::string_view> version,
                           std::optional<std::string_view> packageToken);

} // namespace veltrane
