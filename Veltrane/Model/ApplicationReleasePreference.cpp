#include "Veltrane/Model/ApplicationReleasePreference.h"

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view preferenceKeySeparator = "|";

} // namespace

std::string applicationReleasePreferenceKey(const AppInventoryItem& item) {
    std::string key = text::lowercased(item.bundleIdentifier);
    key += preferenceKeySeparator;
    if (item.teamIdentifier) {
        key += text::uppercased(*item.teamIdentifier);
    }
    key += preferenceKeySeparator;
    key += item.path;
    return key;
}

ApplicationReleasePreference
storedApplicationReleasePreference(const AppInventoryItem& item,
                                   const UserDefaultsReader& defaults) {
    const auto preferences =
        defaults.dictionaryForKey(preference_keys::applicationReleasePreferences);
    if (!preferences) {
        return ApplicationReleasePreference::automatic;
    }
    const auto entry = preferences->find(applicationReleasePreferenceKey(item));
    if (entry == preferences->end()) {
        return ApplicationReleasePreference::automatic;
    }
    const std::string* value = entry->second.asText();
    if (value == nullptr) {
        return ApplicationReleasePreference::automatic;
    }
    // Only the two stored spellings count; "automatic" is never written and reads as absent.
    if (*value == toRawValue(ApplicationReleasePreference::stable)) {
        return ApplicationReleasePreference::stable;
    }
    if (*value == toRawValue(ApplicationReleasePreference::beta)) {
        return ApplicationReleasePreference::beta;
    }
    return ApplicationReleasePreference::automatic;
}

ApplicationReleasePreference
storedApplicationReleasePreference(const AppInventoryItem& item,
                                   const InventoryRuleEnvironment& environment) {
    return environment.defaults != nullptr
               ? storedApplicationReleasePreference(item, *environment.defaults)
               : ApplicationReleasePreference::automatic;
}

void setStoredApplicationReleasePreference(ApplicationReleasePreference preference,
                                           const AppInventoryItem& item, UserDefaults& defaults) {
    auto preferences = defaults.dictionaryForKey(preference_keys::applicationReleasePreferences)
                           .value_or(PropertyListValue::Dictionary{});
    const std::string key = applicationReleasePreferenceKey(item);
    switch (preference) {
    case ApplicationReleasePreference::automatic:
        preferences.erase(key);
        break;
    case ApplicationReleasePreference::stable:
    case ApplicationReleasePreference::beta:
        preferences.insert_or_assign(key, PropertyListValue(toRawValue(preference)));
        break;
    }
    defaults.set(preference_keys::applicationReleasePreferences,
                 PropertyListValue(std::move(preferences)));
}

} // namespace veltrane
