#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace veltrane {

// Replaces secrets in text before it is logged, stored or sent: private-key blocks, user
// information in URLs, environment dumps, values of secret-named keys and bearer tokens. Pure,
// never fails, safe on any thread.
[[nodiscard]] std::string redactSensitiveText(std::string_view text);

// `redactSensitiveText`, then home-folder and temporary-folder paths become markers and web
// addresses lose their query and fragment; keeps at most `limit` user-perceived characters (none
// for a limit of 0 or below).
[[nodiscard]] std::string
redactPathsAndURLs(std::string_view text, long long limit = std::numeric_limits<long long>::max());

// `redactPathsAndURLs`, then a final "?.", "!." or ".." (but not "...") loses its last character.
[[nodiscard]] std::string
tidyDebugLogMessage(std::string_view text, long long limit = std::numeric_limits<long long>::max());

} // namespace veltrane
