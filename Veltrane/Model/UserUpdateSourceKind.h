#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The kinds of update source a user can attach to an application, in the order they are offered.
enum class UserUpdateSourceKind { homebrewCask, githubReleases, sparkleAppcast };

inline constexpr auto userUpdateSourceKindRawValues = makeRawValueTable<UserUpdateSourceKind>({
    {UserUpdateSourceKind::homebrewCask, "homebrew_cask"},
    {UserUpdateSourceKind::githubReleases, "github_releases"},
    {UserUpdateSourceKind::sparkleAppcast, "sparkle_appcast"},
});
inline std::string_view toRawValue(UserUpdateSourceKind value) {
    return userUpdateSourceKindRawValues.toRaw(value);
}
inline std::optional<UserUpdateSourceKind> fromRawValue(std::string_view raw,
                                                        std::type_identity<UserUpdateSourceKind>) {
    return userUpdateSourceKindRawValues.fromRaw(raw);
}

} // namespace veltrane
