#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace veltrane {

// Composer's plain release versions: an optional "v" and one to four dot-separated decimal
// numbers ("v2.5", "1.10.0.3"). Development branches ("dev-main") and pre-releases
// ("1.2.3-beta1") are not release versions here.

// Longer texts are never versions.
inline constexpr std::size_t composerVersionMaximumLength = 128;
inline constexpr std::size_t composerVersionComponentCount = 4;

// The four components, missing ones filled with zeros: "v2.5" gives 2, 5, 0, 0.
using ComposerVersionComponents = std::array<std::int64_t, composerVersionComponentCount>;

// The components of a plain release version; absent when the text is longer than
// `composerVersionMaximumLength`, is not of the form above in full (no white space, ASCII digits
// only) or has a number that does not fit a signed 64-bit integer. Leading zeros are allowed.
[[nodiscard]] std::optional<ComposerVersionComponents> parseComposerVersion(std::string_view text);

// Whether `candidate` is greater than `installed`: the first differing component decides; when
// one list is a prefix of the other, the longer one is greater. Parsed Composer versions always
// have four components, so for them 1.2 and 1.2.0 are the same version.
[[nodiscard]] bool isNewerComposerVersion(std::span<const std::int64_t> candidate,
                                          std::span<const std::int64_t> installed);

// Both texts parse as Composer release versions and `candidate` is the newer one.
[[nodiscard]] bool isNewerComposerVersion(std::string_view candidate, std::string_view installed);

} // namespace veltrane
