#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

struct ApplicationOperationRecordSnapshot;

// The kinds of issue a user can report to the maker.
enum class BetaIssueType { bug, falsePositive, updateInstall, performance, userInterface, other };

inline constexpr auto betaIssueTypeRawValues = makeRawValueTable<BetaIssueType>({
    {BetaIssueType::bug, "bug"},
    {BetaIssueType::falsePositive, "falsePositive"},
    {BetaIssueType::updateInstall, "updateInstall"},
    {BetaIssueType::performance, "performance"},
    {BetaIssueType::userInterface, "userInterface"},
    {BetaIssueType::other, "other"},
});
[[nodiscard]] inline std::string_view toRawValue(BetaIssueType type) {
    return betaIssueTypeRawValues.toRaw(type);
}
[[nodiscard]] inline std::optional<BetaIssueType> fromRawValue(std::string_view raw,
                                                               std::type_identity<BetaIssueType>) {
    return betaIssueTypeRawValues.fromRaw(raw);
}

// The prefilled content of an issue report.
struct BetaIssueSubmissionDraft {
    BetaIssueType issueType = BetaIssueType::bug;
    std::string details;
    std::string expectedBehavior;
    std::string actualBehavior;
    bool didUpdateOutsideVeltrane = false;

    bool operator==(const BetaIssueSubmissionDraft&) const = default;
};

inline constexpr std::string_view redactedEmailMarker = "[redacted email]";

// Every e-mail address (matched without regard to letter case) replaced by "[redacted email]".
[[nodiscard]] std::string redactEmailAddresses(std::string_view text);

// Text that leaves the Mac in an issue report: paths, addresses and secrets reduced
// (`redactPathsAndURLs` without a limit), e-mail addresses replaced, then cut to `limit`
// characters. An empty result stays empty.
[[nodiscard]] std::string cleanedIssueReportText(std::string_view text, std::size_t limit);

// The draft offered for a failed download or install: its operation, status, application, the
// cleaned detail (at most 2000 characters) and the artifact's file name.
[[nodiscard]] BetaIssueSubmissionDraft
makeFailedOperationIssueDraft(const ApplicationOperationRecordSnapshot& record);

} // namespace veltrane
