#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Reading an application bundle: its Info.plist (also in wrapped layouts, where the real
// application lies in a "Wrapper" folder) and its main executable, never leaving the bundle.
//
// Before anything inside a bundle is read or trusted, its path is resolved (symbolic links) and
// standardised, and must begin with the bundle's own path, treated the same way, followed by "/".
// The bundle folder itself is therefore never inside. Every operation reads the file system, keeps
// no state, never fails and never logs: every problem is an absent result.

// The path with symbolic links resolved as far as it exists and "." and ".." removed.
[[nodiscard]] std::filesystem::path resolvedStandardizedPath(const std::filesystem::path& path);

// Whether `location`, resolved and standardised, lies inside `bundleURL` by the rule above.
[[nodiscard]] bool isResolvedLocationInsideBundle(const URL& location, const URL& bundleURL);

// The text under `key` of an Info dictionary; none when absent or not text.
[[nodiscard]] std::optional<std::string_view> infoText(const PropertyListValue::Dictionary& info,
                                                       std::string_view key);

// The file URL of the Info.plist that describes the bundle, as built from the bundle URL:
// "Contents/Info.plist", "WrappedBundle/Info.plist", "Contents/WrappedBundle/Info.plist", then the
// one visible "*.app" child of "Wrapper" and then of "Contents/Wrapper" that has an Info.plist.
// Candidates that exist but resolve outside the bundle are skipped.
[[nodiscard]] std::optional<URL> resolveWrappedApplicationBundle(const URL& bundleURL);

// The same search with the caller's own answer to "does this location lie inside the bundle", for
// a caller that resolved the bundle once and can answer it more cheaply.
[[nodiscard]] std::optional<URL>
resolveWrappedApplicationBundle(const URL& bundleURL,
                                const std::function<bool(const URL&)>& isInsideBundle);

// The bundle's Info dictionary (XML or binary property list whose top level is a dictionary).
[[nodiscard]] std::optional<PropertyListValue::Dictionary> readInfoDictionary(const URL& bundleURL);

// The dictionary of the given Info.plist file, read and parsed as above.
[[nodiscard]] std::optional<PropertyListValue::Dictionary>
readInfoDictionaryFile(const URL& infoPlistURL);

// The executable that the platform's bundle services report, emulated: the Info.plist beside
// "Contents" (or, in a flat bundle, in the bundle folder) names it by "CFBundleExecutable", and it
// lies in "Contents/MacOS" (flat: the bundle folder). None when it does not exist. Unlike
// resolveBundleExecutableURL this neither resolves links nor checks containment; it only names the
// file.
[[nodiscard]] std::optional<URL> platformBundleExecutableURL(const URL& bundleURL);

// The App Store receipt inside an application bundle, relative to the bundle folder.
inline constexpr std::string_view appStoreReceiptRelativePath = "Contents/_MASReceipt/receipt";

// Whether the application bundle at `bundleURL` (a file URL) holds an App Store receipt: something
// exists at appStoreReceiptRelativePath inside it (a symbolic link there counts, as it does for a
// file-attribute read). False for a URL that is no file URL and for any read failure. Reads the
// file system; never fails.
[[nodiscard]] bool appStoreReceiptExists(const URL& bundleURL);

} // namespace veltrane
