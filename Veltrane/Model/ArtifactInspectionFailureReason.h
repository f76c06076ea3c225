#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// Why the inspection of a downloaded update could not prove what it must before installing. In
// every case nothing has been installed; the download fails with this reason.
enum class ArtifactInspectionFailureReason {
    incompleteInspection,    // the inspection did not reach every part of the update
    malformedArchive,        // the archive or package structure is invalid
    inspectionLimitExceeded, // larger or deeper than the inspection budgets allow
    ambiguousPayload,        // no single, valid application payload could be identified
    missingVerifiedPayload,  // the expected application and its processor support not verified
    inspectionFailed,        // the inspection could not complete
    noCompatibleCandidate,   // no authorized download candidate for this update and this Mac
};

inline constexpr auto artifactInspectionFailureReasonRawValues =
    makeRawValueTable<ArtifactInspectionFailureReason>({
        {ArtifactInspectionFailureReason::incompleteInspection, "incompleteInspection"},
        {ArtifactInspectionFailureReason::malformedArchive, "malformedArchive"},
        {ArtifactInspectionFailureReason::inspectionLimitExceeded, "inspectionLimitExceeded"},
        {ArtifactInspectionFailureReason::ambiguousPayload, "ambiguousPayload"},
        {ArtifactInspectionFailureReason::missingVerifiedPayload, "missingVerifiedPayload"},
        {ArtifactInspectionFailureReason::inspectionFailed, "inspectionFailed"},
        {ArtifactInspectionFailureReason::noCompatibleCandidate, "noCompatibleCandidate"},
    });

[[nodiscard]] inline std::string_view toRawValue(ArtifactInspectionFailureReason reason) {
    return artifactInspectionFailureReasonRawValues.toRaw(reason);
}
[[nodiscard]] inline std::optional<ArtifactInspectionFailureReason>
fromRawValue(std::string_view raw, std::type_identity<ArtifactInspectionFailureReason>) {
    return artifactInspectionFailureReasonRawValues.fromRaw(raw);
}

// Logs and issue reports identify a reason by this prefix and the raw value. The prefix keeps the
// name under which these failures were first reported, so older reports still match.
inline constexpr std::string_view artifactInspectionDiagnosticCodePrefix =
    "UpdateDownloadError.unverifiableArtifactArchitecture.";

// The sentence the user reads (localized). It says what became of the file and what to do next:
// download again for transient failures, Submit Issue where the installer needs a human look,
// check for updates again when no candidate fits this Mac.
[[nodiscard]] std::string message(ArtifactInspectionFailureReason reason);

// "UpdateDownloadError.unverifiableArtifactArchitecture." followed by the raw value.
[[nodiscard]] std::string diagnosticCode(ArtifactInspectionFailureReason reason);

} // namespace veltrane
