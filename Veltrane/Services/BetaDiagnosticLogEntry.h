#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

namespace preference_keys {
// The update-decision diagnostic log: JSON of a list of BetaDiagnosticLogEntry, newest first.
inline constexpr std::string_view betaDiagnosticLogEntries = "betaDiagnosticLogEntries";
} // namespace preference_keys

// One entry of the update-decision diagnostic log: why an item was or was not offered an update
// at a moment.
struct BetaDiagnosticLogEntry {
    std::optional<std::string> scanID;
    std::string recordedAt;
    std::string reason;
    std::string applicationName;
    std::string bundleIdentifier;
    std::string installedVersion;
    std::optional<std::string> installedBuild;
    std::string source;
    std::string updateChannel;
    std::string updateStatus;
    std::optional<std::string> latestVersion;
    std::optional<std::string> latestBuild;
    std::string actionEligibility;
    std::optional<std::string> detectionReason;
    std::optional<std::string> teamIdentifier;
    std::optional<std::string> signingStatus;
    std::optional<std::string> updateCheckError;
    std::optional<std::string> appStoreVerificationIssue;

    bool operator==(const BetaDiagnosticLogEntry&) const = default;
};

void encodeJSON(JSONWriter& writer, const BetaDiagnosticLogEntry& entry);
BetaDiagnosticLogEntry decodeJSON(const JSONReader& reader,
                                  std::type_identity<BetaDiagnosticLogEntry>);

// The first max(limit, 0) stored entries, newest first; empty when nothing is stored or the stored
// list does not decode (one bad entry fails the whole list). Never fails.
[[nodiscard]] std::vector<BetaDiagnosticLogEntry>
loadBetaDiagnosticLogEntries(const UserDefaultsReader& defaults, long long limit);

} // namespace veltrane
