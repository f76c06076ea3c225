#include "Veltrane/Model/ScanSwitches.h"

namespace veltrane {

namespace {

// Only a stored Boolean turns a switch off; the defaults' text and number coercions are not
// applied, so a stray value never silently disables part of a scan.
bool switchValue(const UserDefaultsReader& defaults, std::string_view key) {
    const auto value = defaults.objectForKey(key);
    if (!value) {
        return true;
    }
    return value->asBoolean().value_or(true);
}

} // namespace

bool isMicrosoftAutoUpdateDetectionEnabled(const UserDefaultsReader& defaults) {
    return switchValue(defaults, preference_keys::microsoftAutoUpdateDetectionEnabled);
}

bool isScanConnectivityPreflightEnabled(const UserDefaultsReader& defaults) {
    return switchValue(defaults, preference_keys::scanConnectivityPreflightEnabled);
}

} // namespace veltrane
