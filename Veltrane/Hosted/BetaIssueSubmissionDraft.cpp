#include "Veltrane/Hosted/BetaIssueSubmissionDraft.h"

#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Services/TextRedaction.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::size_t failedOperationDetailLimit = 2000;

std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path == "/") {
        return path;
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string redactEmailAddresses(std::string_view text) {
    static const Regex email(R"([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})",
                             Regex::Options{.caseInsensitive = true});
    std::string escapedMarker;
    for (const char c : redactedEmailMarker) {
        if (c == '$' || c == '\\') {
            escapedMarker.push_back('\\');
        }
        escapedMarker.push_back(c);
    }
    return email.replacingMatches(text, escapedMarker);
}

std::string cleanedIssueReportText(std::string_view text, std::size_t limit) {
    return text::truncatedToGraphemes(redactEmailAddresses(redactPathsAndURLs(text)), limit);
}

BetaIssueSubmissionDraft
makeFailedOperationIssueDraft(const ApplicationOperationRecordSnapshot& record) {
    const std::string detail =
        record.detail ? cleanedIssueReportText(*record.detail, failedOperationDetailLimit)
                      : std::string("not provided");
    std::string artifact = "not provided";
    if (record.artifactPath) {
        const std::string trimmedPath = text::trimmed(*record.artifactPath);
        if (!trimmedPath.empty()) {
            artifact = lastPathComponent(trimmedPath);
        }
    }
    return BetaIssueSubmissionDraft{
        .issueType = BetaIssueType::updateInstall,
        .details = "Operation: " + record.operation + "\nStatus: " + record.status +
                   "\nApp: " + record.applicationName + "\nBundle ID: " + record.bundleIdentifier +
                   "\nDetail: " + detail + "\nArtifact: " + artifact,
        .expectedBehavior = record.applicationName +
                            " should update successfully or provide a clear recovery path.",
        .actualBehavior = record.operation + " failed for " + record.applicationName + ".",
        .didUpdateOutsideVeltrane = false,
    };
}

} // namespace veltrane
