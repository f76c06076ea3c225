#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// Replaces secrets in text before it is logged, stored or sent: private-key blocks, user
// information in URLs, environment dumps, values of secret-named keys and bearer tokens. Pure,
// never fails, safe on any thread. Text that a rule cannot search to the end (a matcher limit on
// megabytes of input) is replaced from that point on by "[redacted]": nothing passes unchecked.
[[nodiscard]] std::string redactSensitiveText(std::string_view text);

// The running user's home folder as the path rules hide it by default (from the platform layer,
// read once).
[[nodiscard]] const std::string& redactionHomeFolder();

// `redactSensitiveText`, then the home folder (`homeFolder`, any "/Users/<name>" or
// "/home/<name>") and temporary-folder paths become markers and web addresses lose their query
// and fragment; keeps at most `limit` user-perceived characters (none for a limit of 0 or below).
// With a limit, only the start of a long text is redacted (`redactedInputBytes`), cut where no
// secret or home-folder path is split so that a part of it would pass; the cut is marked with
// "…", which shows where what redaction removed brings it within the limit.
[[nodiscard]] std::string
redactPathsAndURLs(std::string_view text, long long limit = std::numeric_limits<long long>::max(),
                   std::string_view homeFolder = redactionHomeFolder());

// How many bytes of a longer text `redactPathsAndURLs` reads for `limit`: enough for the limit at
// four bytes a character plus a wide margin. Nothing when the whole text is always read.
[[nodiscard]] std::optional<std::size_t> redactedInputBytes(long long limit);

// `redactPathsAndURLs`, then a final "?.", "!." or ".." (but not "...") loses its last character.
[[nodiscard]] std::string
tidyDebugLogMessage(std::string_view text, long long limit = std::numeric_limits<long long>::max(),
                    std::string_view homeFolder = redactionHomeFolder());

} // namespace veltrane
