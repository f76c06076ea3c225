#pragma once

#include <optional>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

inline constexpr std::string_view cascadeurBundleIdentifier = "com.nekki.cascadeur";
// The animation application names its executable by a path relative to "Contents".
inline constexpr std::string_view cascadeurDeclaredExecutable = "MacOS/cascadeur";

// The main executable of the animation application, whose Info.plist names it as a path inside
// "Contents": bundle / "Contents/MacOS/cascadeur" as built, when the dictionary's
// "CFBundleIdentifier" and "CFBundleExecutable" are the application's and that file, links
// resolved, lies inside the bundle. None for every other bundle. Reads the file system; never
// fails.
[[nodiscard]] std::optional<URL>
isCascadeurApplicationBundle(const URL& bundleURL, const PropertyListValue::Dictionary& info);

} // namespace veltrane
