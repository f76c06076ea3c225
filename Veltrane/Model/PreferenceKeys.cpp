#include "Veltrane/Model/PreferenceKeys.h"

namespace veltrane {

bool includeBetaUpdates(const UserDefaultsReader& defaults) {
    if (!defaults.objectForKey(preference_keys::includeBetaUpdates)) {
        return includeBetaUpdatesDefault;
    }
    return defaults.boolForKey(preference_keys::includeBetaUpdates);
}

} // namespace veltrane
