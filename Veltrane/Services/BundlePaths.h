#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// The stored form of a path the user names, so that two ways of writing the path of one
// application compare equal. The text is trimmed of white space and line breaks; when it names an
// application folder (its extension, in any letter case, is "app") the result is its absolute,
// standardized path with symbolic links resolved and no trailing "/". Any other text comes back
// trimmed and otherwise unchanged. Never fails: a path that does not exist is resolved as far as
// it exists. Reads the file system.
[[nodiscard]] std::string normalizedApplicationBundleURL(std::string_view path);

// The key under which the scanner keeps what it gathered for one installation: the bundle
// identifier, one NUL character, and the absolute standardized path (dot segments removed,
// symbolic links kept), so two copies of one application at different places get different keys.
[[nodiscard]] std::string bundleInstallationKey(std::string_view bundleIdentifier,
                                                std::string_view path);

} // namespace veltrane
