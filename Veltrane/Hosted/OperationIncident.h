#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Veltrane/Hosted/BetaIssueSubmissionDraft.h"
#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Platform/MainBundle.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

struct VeltraneBuildInfo;

// Identifiers of incidents already offered (an array of texts, at most 120).
inline constexpr std::string_view promptedIncidentIDsKey = "betaPromptedIncidentIDs";
inline constexpr std::size_t maximumPromptedIncidentIDs = 120;
// The identity of the build that ran last and when it was first launched (seconds since 1970).
inline constexpr std::string_view currentBuildIdentifierKey = "veltraneCurrentBuildIdentifier";
inline constexpr std::string_view currentBuildFirstLaunchedAtKey =
    "veltraneCurrentBuildFirstLaunchedAt";

inline constexpr std::string_view interruptedIncidentPrefix = "interrupted-";
inline constexpr std::string_view failedOperationIncidentPrefix = "failed-operation-";

// Trouble since the running build's first launch that the user has not been told about: an
// operation of an earlier process that never completed, or a failed download or install. Each is
// offered once, whatever the user answers.
struct VeltraneDetectedIncident {
    std::string id;
    std::string title;
    std::string message;
    std::optional<std::string> applicationID;
    std::optional<std::string> bundleIdentifier;
    BetaIssueSubmissionDraft draft;

    bool operator==(const VeltraneDetectedIncident&) const = default;

    // The newest operation left unfinished by another process since the cutoff (by default the
    // running build's first launch) and not yet offered.
    [[nodiscard]] static std::optional<VeltraneDetectedIncident>
    interruptedOperation(const UserDefaultsReader& defaults, std::int32_t currentProcessIdentifier,
                         std::optional<Date> cutoff = std::nullopt);
    // The newest failed download or install since the cutoff, unless it was offered already (an
    // older failure is then not considered).
    [[nodiscard]] static std::optional<VeltraneDetectedIncident>
    failedOperation(std::span<const ApplicationOperationRecordSnapshot> records,
                    const UserDefaultsReader& defaults, std::optional<Date> cutoff = std::nullopt);
};

// The incident the main window offers after a launch: none outside beta builds; otherwise an
// interrupted operation first and a failed one only when there is none.
[[nodiscard]] std::optional<VeltraneDetectedIncident>
incidentToOffer(const VeltraneBuildInfo& build,
                std::span<const ApplicationOperationRecordSnapshot> records,
                const UserDefaultsReader& defaults, std::int32_t currentProcessIdentifier);

// Records that the incident was offered. For an interrupted operation every active sentinel of
// that operation's process is removed too: the process ended without completing any of them.
void markIncidentPrompted(std::string_view incidentID, UserDefaults& defaults);

// "<version>|<build>|<channel>" of the bundle's Info.plist texts as they are, with
// "unknown-version", "unknown-build" and "development" for values missing or not text.
[[nodiscard]] std::string currentBuildIdentity(const PropertyListValue::Dictionary& info);

// When the running build was first launched; absent when not stored or not above zero.
[[nodiscard]] std::optional<Date> currentBuildFirstLaunchedAt(const UserDefaultsReader& defaults);

// A start-up step, once per launch after the build information was read: a new build identity
// stores itself with `now` as its first launch; a known identity without a usable first launch
// gets `now`. Either change is flushed to disk. Never fails.
void recordCurrentBuildFirstLaunch(const MainBundle& bundle, UserDefaults& defaults, Date now);

} // namespace veltrane
