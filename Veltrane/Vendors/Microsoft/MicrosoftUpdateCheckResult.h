#pragma once

#include <optional>
#include <string>

#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Model/UpdateCompatibilityEvidence.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What Microsoft says about one Microsoft AutoUpdate application: the offered version and build,
// or why nothing could be verified. Held by value, never encoded.
struct MicrosoftUpdateCheckResult {
    // Microsoft AutoUpdate's identifier of the application ("MSWD2019", "TEAMS21").
    std::string applicationID;
    // Empty when the check for this application failed.
    std::string latestVersion;
    std::optional<std::string> title{};
    std::optional<std::string> latestBuild{};
    Date checkedAt{};
    // A complete sentence for the user; present only when the check failed.
    std::optional<std::string> errorDescription{};
    std::optional<AppReleaseChannel> releaseChannel{};
    // The published document the offer was verified against.
    std::optional<URL> sourceURL{};
    std::optional<UpdateCompatibilityEvidence> compatibilityEvidence{};

    bool operator==(const MicrosoftUpdateCheckResult&) const = default;
};

} // namespace veltrane
