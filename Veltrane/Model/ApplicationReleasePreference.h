#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// Whether one installed copy follows the global pre-release setting, stays on stable releases or
// includes pre-releases. Keyed to the copy by bundle identifier, team identifier and path, so two
// copies at different paths or from different teams are chosen for separately.
enum class ApplicationReleasePreference { automatic, stable, beta };

inline constexpr auto applicationReleasePreferenceRawValues =
    makeRawValueTable<ApplicationReleasePreference>({
        {ApplicationReleasePreference::automatic, "automatic"},
        {ApplicationReleasePreference::stable, "stable"},
        {ApplicationReleasePreference::beta, "beta"},
    });
[[nodiscard]] inline std::string_view toRawValue(ApplicationReleasePreference value) {
    return applicationReleasePreferenceRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<ApplicationReleasePreference>
fromRawValue(std::string_view raw, std::type_identity<ApplicationReleasePreference>) {
    return applicationReleasePreferenceRawValues.fromRaw(raw);
}

namespace preference_keys {
// A dictionary from preference keys to "stable" or "beta"; `automatic` is the absence of a key.
inline constexpr std::string_view applicationReleasePreferences = "applicationReleasePreferences";
} // namespace preference_keys

// The item's key in the preference dictionary: lower-cased bundle identifier, upper-cased team
// identifier (empty when none) and the path as it is, joined by "|".
[[nodiscard]] std::string applicationReleasePreferenceKey(const AppInventoryItem& item);

// The item's stored preference, read afresh on every call. A missing dictionary, a missing key,
// a value that is not text or any text but exactly "stable" or "beta" read as `automatic`.
[[nodiscard]] ApplicationReleasePreference
storedApplicationReleasePreference(const AppInventoryItem& item,
                                   const UserDefaultsReader& defaults);

// The same, from the environment's defaults; `automatic` when it has none.
[[nodiscard]] ApplicationReleasePreference
storedApplicationReleasePreference(const AppInventoryItem& item,
                                   const InventoryRuleEnvironment& environment);

// Records the preference: "stable" or "beta" under the item's key, or the key removed for
// `automatic`. The whole dictionary is written back with every other key kept as read. Throws
// PropertyListError, with nothing changed, when the key cannot be stored (a path that is not
// UTF-8).
void setStoredApplicationReleasePreference(ApplicationReleasePreference preference,
                                           const AppInventoryItem& item, UserDefaults& defaults);

// Whether pre-releases are offered for an item with this preference, given the global setting.
[[nodiscard]] constexpr bool includesPrereleases(bool includeBetaUpdates,
                                                 ApplicationReleasePreference preference) {
    switch (preference) {
    case ApplicationReleasePreference::beta:
        return true;
    case ApplicationReleasePreference::stable:
        return false;
    case ApplicationReleasePreference::automatic:
        break;
    }
    return includeBetaUpdates;
}

} // namespace veltrane
