#include "Veltrane/Platform/MacPlatformInfoDictionary.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

bool infoDictionaryTargetsMac(const PropertyListValue::Dictionary& info) {
    const auto find = [&](std::string_view key) -> const PropertyListValue* {
        const auto it = info.find(key);
        return it == info.end() ? nullptr : &it->second;
    };
    if (const auto* requiresPhone = find("LSRequiresIPhoneOS");
        requiresPhone != nullptr && requiresPhone->asBoolean() == true) {
        return false;
    }
    if (const auto* platformName = find("DTPlatformName"); platformName != nullptr) {
        if (const auto* text = platformName->asText();
            text != nullptr && text::lowercased(*text) == "iphoneos") {
            return false;
        }
    }
    const auto* platforms = find("CFBundleSupportedPlatforms");
    const auto* list = platforms == nullptr ? nullptr : platforms->asArray();
    if (list == nullptr) {
        return true;
    }
    // A list holding anything but texts is not a list of texts, and reads as empty.
    for (const auto& entry : *list) {
        if (!entry.isText()) {
            return true;
        }
    }
    for (const auto& entry : *list) {
        const std::string lowered = text::lowercased(*entry.asText());
        if (lowered == "iphoneos" || lowered == "iphonesimulator") {
            return false;
        }
    }
    return true;
}

} // namespace veltrane
