#include "Veltrane/Platform/MacPlatformInfoDictionary.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Dictionary = PropertyListValue::Dictionary;
using Array = PropertyListValue::Array;

TEST(MacPlatformInfoDictionary, IPhoneMarkersMakeANonMacApplication) {
    struct Case {
        const char* name;
        Dictionary info;
        bool targetsMac;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"requires iPhone", {{"LSRequiresIPhoneOS", true}}, false},
        {"requires iPhone false, Mac platform",
         {{"LSRequiresIPhoneOS", false}, {"CFBundleSupportedPlatforms", Array{"MacOSX"}}},
         true},
        {"requires iPhone as text", {{"LSRequiresIPhoneOS", "YES"}}, true},
        {"platform name", {{"DTPlatformName", "iPhoneOS"}}, false},
        {"platform name of the Mac", {{"DTPlatformName", "macosx"}}, true},
        {"simulator among platforms",
         {{"CFBundleSupportedPlatforms", Array{"MacOSX", "IPHONESIMULATOR"}}},
         false},
        {"platforms of another type", {{"CFBundleSupportedPlatforms", "iphoneos"}}, true},
        {"platforms not all texts", {{"CFBundleSupportedPlatforms", Array{"iphoneos", 1}}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(infoDictionaryTargetsMac(c.info), c.targetsMac) << c.name;
    }
}

} // namespace
} // namespace veltrane
