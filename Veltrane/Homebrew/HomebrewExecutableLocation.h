#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The two places Homebrew installs its command, Apple silicon first.
inline constexpr std::string_view appleSiliconBrewExecutablePath = "/opt/homebrew/bin/brew";
inline constexpr std::string_view intelBrewExecutablePath = "/usr/local/bin/brew";

// Whether the path (links followed) is a regular file this process may execute.
[[nodiscard]] bool isExecutableRegularFile(const std::filesystem::path& path);

// The brew command at the first of the two standard places where an executable file is; none
// when neither has one. `isExecutableFile` is the test, replaceable so callers' tests need not
// own those folders.
[[nodiscard]] std::optional<URL>
defaultBrewExecutableURL(const std::function<bool(const std::filesystem::path&)>& isExecutableFile =
                             isExecutableRegularFile);

} // namespace veltrane
