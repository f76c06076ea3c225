#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The normal form of an expected SHA-256 digest as update sources publish it: trimmed of white
// space and line breaks, lower-cased, one leading "sha256:" (in any letter case) removed, then
// exactly 64 hexadecimal digits. Gives those 64 lower-case digits without a prefix, the form in
// which a downloaded file's digest is compared; absent for anything else, and for absent input.
// A prefix written twice is not accepted: only one is removed.
[[nodiscard]] std::optional<std::string>
normalizeSHA256Digest(std::optional<std::string_view> text);

} // namespace veltrane
