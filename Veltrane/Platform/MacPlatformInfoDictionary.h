#pragma once

#include "Veltrane/Support/PropertyList.h"

namespace veltrane {

// Whether an Info.plist dictionary describes a Mac application rather than an iPhone or iPad one:
// false when "LSRequiresIPhoneOS" is a Boolean true, when "DTPlatformName" is text that
// lower-cased is "iphoneos", or when "CFBundleSupportedPlatforms" is a list of texts one of which,
// lower-cased, is "iphoneos" or "iphonesimulator"; true otherwise (also when the platform list is
// absent, empty or of another type).
[[nodiscard]] bool infoDictionaryTargetsMac(const PropertyListValue::Dictionary& info);

// The name publisher trust uses for the same test.
[[nodiscard]] inline bool isMacPlatformInfoDictionary(const PropertyListValue::Dictionary& info) {
    return infoDictionaryTargetsMac(info);
}

} // namespace veltrane
