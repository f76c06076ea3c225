#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace veltrane {

// How an installed application presents its own embedded Sparkle updater, read from its bundle.
// Deciding whether another application's update may be installed through our verified disk-image
// route instead of its embedded framework needs to know which identifier and EdDSA key the bundle
// declares and how strictly its updater verifies. A plain value.
struct NativeSparkleHostPresentation {
    // The application bundle's identifier; absent when the bundle has none.
    std::optional<std::string> identifier{};
    // The declared EdDSA public key exactly as stored (not trimmed); absent unless it is text.
    std::optional<std::string> edKey{};
    // The bundle declares a legacy DSA key (inline or as a key file).
    bool hasLegacyKey = false;
    // The updater verifies an update before extracting it.
    bool verifiesBeforeExtraction = false;
    // The updater requires a signed feed.
    bool requiresSignedFeed = false;
    // The embedded framework is of major version 2 or later.
    bool supportsSparkle2 = false;

    bool operator==(const NativeSparkleHostPresentation&) const = default;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::NativeSparkleHostPresentation> {
    std::size_t operator()(const veltrane::NativeSparkleHostPresentation& value) const;
};
