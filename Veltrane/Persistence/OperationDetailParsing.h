#pragma once

// Facts recovered from the free-text detail of an operation record after the fact: the old and
// new version of an update, the new version alone, and whether the text records an installer
// hand-off or an update that found the application already current. Pure; safe on any thread.
// An absent detail behaves like an empty one; every reader fails only by finding nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"

namespace veltrane {

struct VersionTransition {
    std::string fromVersion;
    std::string toVersion;

    bool operator==(const VersionTransition&) const = default;
};

// Supporting pieces shared by the detail readers.
// The pieces of `text` between separators (Unicode white space and the `extraSeparators`
// characters), empty pieces dropped.
[[nodiscard]] std::vector<std::string> detailTokens(std::string_view text,
                                                    std::u32string_view extraSeparators);
// Whether the text holds a character with a Unicode numeric value.
[[nodiscard]] bool containsNumericCharacter(std::string_view text);
// The lines of `text` in order, split at every line break (LF, VT, FF, CR, NEL, LS, PS), untrimmed.
[[nodiscard]] std::vector<std::string> detailLines(std::string_view text);

// The detail's lines, last line first: split at every line break (LF, VT, FF, CR, NEL, LS, PS;
// each one a separator of its own), trimmed, empty ones dropped. Readers visit lines in this
// order, so the line nearest the end of the text wins.
[[nodiscard]] std::vector<std::string>
reversedDetailLines(const std::optional<std::string>& detail);

// The text trimmed; empty or "Unknown" (the whole text, any case) gives nothing; trailing ".", ","
// and ";" are removed and the rest trimmed again; empty gives nothing.
[[nodiscard]] std::optional<std::string> normalizedVersionText(std::string_view text);

// The old and new version a detail states. First, on any line, the form "... from OLD to NEW"
// (the last " from " of the line and the first " to " after it, ignoring case; no digit needed);
// only when no line has it, the form "OLD -> NEW" (the word before the first exact " -> ", split
// at white space and ":", and the word after it, split at white space, "," and ")"), where both
// versions must contain a numeric character.
[[nodiscard]] std::optional<VersionTransition>
parseVersionTransition(const std::optional<std::string>& detail);

// The new version a detail states: the text after the last " to " of a line (ignoring case),
// normalised; no digit needed.
[[nodiscard]] std::optional<std::string>
parseDestinationVersion(const std::optional<std::string>& detail);

// `installerHandoff` for the trimmed detail "Opened package in Installer" (any case),
// `noVerifiedChange` for a detail that contains " is already at " (any case), else nothing.
[[nodiscard]] std::optional<ApplicationUpdateStatisticsCompletionKind>
inferredCompletionKind(const std::optional<std::string>& detail);

// The versions of a Homebrew upgrade that was recorded without a verified version change: the
// transition of the operation record's trimmed detail, only when the statistics record is a
// succeeded "Install" of completion kind "noVerifiedChange" on the "Homebrew Formula" or
// "Homebrew Cask" channel and the operation record (same id and application) is a succeeded
// install whose detail begins "updated homebrew formula:" or "updated homebrew cask:" (any case).
[[nodiscard]] std::optional<VersionTransition>
homebrewNoVerifiedChangeTransition(const ApplicationOperationRecordSnapshot* record,
                                   const ApplicationUpdateStatisticsRecordSnapshot& statistics);

} // namespace veltrane
