#include <string>

#include <gtest/gtest.h>

#include "Veltrane/Hosted/BetaIssueSubmissionDraft.h"
#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

ApplicationOperationRecordSnapshot failedInstall() {
    return ApplicationOperationRecordSnapshot{
        .id = "R1",
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .applicationName = "Example",
        .operation = "Install",
        .status = "Failed",
        .detail = std::nullopt,
        .artifactPath = std::nullopt,
        .createdAt = Date{},
    };
}

TEST(BetaIssueSubmissionDraft, EmailAddressesAreRedactedInAnyCase) {
    EXPECT_EQ(redactEmailAddresses("mail Jane.Doe+x@Example.COM or a@b.io now"),
              "mail [redacted email] or [redacted email] now");
    EXPECT_EQ(redactEmailAddresses("user@localhost stays"), "user@localhost stays");
}

TEST(BetaIssueSubmissionDraft, FailedOperationDraft) {
    auto record = failedInstall();
    record.detail = "Contact admin@example.com about " + std::string(3000, 'x');
    record.artifactPath = "  /Users/jane/Downloads/Example-2.0.dmg \n";
    const BetaIssueSubmissionDraft draft = makeFailedOperationIssueDraft(record);
    EXPECT_EQ(draft.issueType, BetaIssueType::updateInstall);
    const std::string detailPrefix = "Detail: Contact [redacted email] about xxx";
    ASSERT_NE(draft.details.find(detailPrefix), std::string::npos) << draft.details;
    const auto detailStart = draft.details.find("Detail: ") + 8;
    const auto detailEnd = draft.details.find("\nArtifact: ");
    EXPECT_EQ(text::graphemeCount(draft.details.substr(detailStart, detailEnd - detailStart)),
              2000u);
    EXPECT_TRUE(draft.details.ends_with("\nArtifact: Example-2.0.dmg")) << draft.details;
    EXPECT_TRUE(draft.details.starts_with("Operation: Install\nStatus: Failed\nApp: Example\n"
                                          "Bundle ID: com.example.app\n"));
    EXPECT_EQ(draft.actualBehavior, "Install failed for Example.");
    EXPECT_FALSE(draft.didUpdateOutsideVeltrane);

    record.artifactPath = "   ";
    EXPECT_TRUE(makeFailedOperationIssueDraft(record).details.ends_with("Artifact: not provided"));
}

TEST(BetaIssueSubmissionDraft, DetailPathsAreReducedBeforeCutting) {
    auto record = failedInstall();
    record.detail = "Could not open /Users/jane/Library/x.plist";
    const auto draft = makeFailedOperationIssueDraft(record);
    EXPECT_EQ(draft.details.find("jane"), std::string::npos) << draft.details;
}

} // namespace
} // namespace veltrane
