#include "Veltrane/Vendors/Cascadeur/CascadeurApplicationBundle.h"

#include "Veltrane/Platform/BundleInfo.h"

namespace veltrane {

std::optional<URL> isCascadeurApplicationBundle(const URL& bundleURL,
                                                const PropertyListValue::Dictionary& info) {
    if (infoText(info, "CFBundleIdentifier") != cascadeurBundleIdentifier ||
        infoText(info, "CFBundleExecutable") != cascadeurDeclaredExecutable) {
        return std::nullopt;
    }
    const URL executable = bundleURL.appendingPathComponent("Contents/MacOS/cascadeur");
    if (!isResolvedLocationInsideBundle(executable, bundleURL)) {
        return std::nullopt;
    }
    return executable;
}

} // namespace veltrane
