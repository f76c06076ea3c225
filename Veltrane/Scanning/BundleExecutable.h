#pragma once

#include <optional>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

class BundleInspectionSnapshot;
class CodeSigningInspector;

// The bundle's main executable, links resolved and standardised, inside the bundle: "MacOS" beside
// an ordinary "Contents/Info.plist", otherwise the folder that holds the Info.plist. Without a
// usable "CFBundleExecutable" the signed main executable reported by `inspector` is the answer; a
// name that is "." or ".." or holds "/" or "\" gives none.
[[nodiscard]] std::optional<URL>
resolveBundleExecutableURL(const URL& bundleURL, const PropertyListValue::Dictionary& info,
                           const CodeSigningInspector& inspector);
// The same, asking an inspection's snapshot of the bundle where the Info.plist lies and what is
// inside the bundle.
[[nodiscard]] std::optional<URL>
resolveBundleExecutableURL(const BundleInspectionSnapshot& bundle,
                           const PropertyListValue::Dictionary& info,
                           const CodeSigningInspector& inspector);

} // namespace veltrane
