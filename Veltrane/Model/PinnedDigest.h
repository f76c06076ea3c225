#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The digest of a download pinned by its source, as the install review reads it: trimmed of
// white space and line breaks, lower-cased, with every "sha256:" removed, then exactly 64
// hexadecimal digits. Gives those 64 lower-case digits; absent otherwise (and for absent input).
// A text is a pinned SHA-256 digest exactly when this gives a value.
[[nodiscard]] std::optional<std::string>
normalizedPinnedSHA256Digest(std::optional<std::string_view> text);

} // namespace veltrane
