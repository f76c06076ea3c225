#include "Veltrane/Scanning/BundleExecutable.h"

#include <string_view>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Scanning/BundleInspectionSnapshot.h"
#include "Veltrane/Vendors/Cascadeur/CascadeurApplicationBundle.h"

namespace veltrane {

std::optional<URL> resolveBundleExecutableURL(const URL& bundleURL,
                                              const PropertyListValue::Dictionary& info,
                                              const CodeSigningInspector& inspector) {
    return resolveBundleExecutableURL(BundleInspectionSnapshot(bundleURL), info, inspector);
}

std::optional<URL> resolveBundleExecutableURL(const BundleInspectionSnapshot& bundle,
                                              const PropertyListValue::Dictionary& info,
                                              const CodeSigningInspector& inspector) {
    const URL& bundleURL = bundle.bundleURL();
    if (auto cascadeur = isCascadeurApplicationBundle(bundleURL, info)) {
        return cascadeur;
    }
    const auto name = infoText(info, "CFBundleExecutable");
    if (!name || name->empty()) {
        return inspector.signedMainExecutableURL(bundleURL);
    }
    if (*name == "." || *name == ".." || name->find_first_of("/\\") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto& infoPlist = bundle.infoPlistURL();
    if (!infoPlist) {
        return std::nullopt;
    }
    const URL ordinaryInfoPlist =
        bundleURL.appendingPathComponent("Contents", true).appendingPathComponent("Info.plist");
    const URL folder = *infoPlist == ordinaryInfoPlist
                           ? bundleURL.appendingPathComponent("Contents/MacOS", true)
                           : infoPlist->deletingLastPathComponent();
    const URL candidate = folder.appendingPathComponent(*name);
    if (!bundle.contains(candidate)) {
        return std::nullopt;
    }
    return URL::fileURL(bundle.resolvedPathOf(candidate), false);
}

} // namespace veltrane
