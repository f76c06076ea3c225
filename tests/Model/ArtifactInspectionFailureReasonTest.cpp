#include "Veltrane/Model/ArtifactInspectionFailureReason.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using Reason = ArtifactInspectionFailureReason;

constexpr Reason allReasons[] = {
    Reason::incompleteInspection,  Reason::malformedArchive,       Reason::inspectionLimitExceeded,
    Reason::ambiguousPayload,      Reason::missingVerifiedPayload, Reason::inspectionFailed,
    Reason::noCompatibleCandidate,
};

TEST(ArtifactInspectionFailureReason, RawValuesReadBackExactly) {
    for (Reason reason : allReasons) {
        EXPECT_EQ(enumFromRawValue<Reason>(toRawValue(reason)), reason) << toRawValue(reason);
    }
    EXPECT_EQ(toRawValue(Reason::inspectionLimitExceeded), "inspectionLimitExceeded");
    for (const char* other : {"", "IncompleteInspection", "inspection_failed", "ambiguousPayload ",
                              "unverifiableArtifactArchitecture"}) {
        EXPECT_EQ(enumFromRawValue<Reason>(std::string_view(other)), std::nullopt) << other;
    }
    EXPECT_EQ(encodeToString(Reason::noCompatibleCandidate), "\"noCompatibleCandidate\"");
}

TEST(ArtifactInspectionFailureReason, DiagnosticCodeKeepsTheArchitecturePrefix) {
    EXPECT_EQ(artifactInspectionDiagnosticCodePrefix.size(), 53u);
    EXPECT_EQ(diagnosticCode(Reason::inspectionLimitExceeded),
              "UpdateDownloadError.unverifiableArtifactArchitecture.inspectionLimitExceeded");
    for (Reason reason : allReasons) {
        EXPECT_EQ(diagnosticCode(reason), std::string(artifactInspectionDiagnosticCodePrefix) +
                                              std::string(toRawValue(reason)));
    }
}

TEST(ArtifactInspectionFailureReason, MessagesGiveTheAdviceOfTheirGroup) {
    EXPECT_EQ(message(Reason::malformedArchive),
              "The downloaded package has an invalid archive structure. Veltrane discarded it "
              "without installing it. Try downloading again; if it still fails, use Submit Issue.");
    EXPECT_EQ(message(Reason::noCompatibleCandidate),
              "No authorized download candidate is available for this update and this Mac. Check "
              "for Updates again; if it still fails, use Submit Issue. No file was downloaded or "
              "installed.");

    const std::string downloadAgain = "Try downloading again; if it still fails, use Submit Issue.";
    const std::string review = "Use Submit Issue so this installer can be reviewed.";
    std::set<std::string> distinct;
    for (Reason reason : allReasons) {
        const std::string text = message(reason);
        distinct.insert(text);
        const bool transient = reason == Reason::incompleteInspection ||
                               reason == Reason::malformedArchive ||
                               reason == Reason::inspectionFailed;
        const bool needsReview = reason == Reason::inspectionLimitExceeded ||
                                 reason == Reason::ambiguousPayload ||
                                 reason == Reason::missingVerifiedPayload;
        EXPECT_EQ(text.ends_with(downloadAgain), transient) << text;
        EXPECT_EQ(text.ends_with(review), needsReview) << text;
        // Every sentence says the file was not installed.
        EXPECT_NE(text.find("install"), std::string::npos) << text;
    }
    EXPECT_EQ(distinct.size(), std::size(allReasons));
}

} // namespace
} // namespace veltrane
