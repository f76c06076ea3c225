#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Services/HostArchitecture.h"

namespace veltrane {

// What the rules on an inventory item read besides the item itself: the standard user-defaults
// domain (read at every evaluation, so a changed preference counts at once), other applications'
// preferences, and the Mac they run on. The composition root builds one from the real services;
// tests build their own. Rules never reach for these through globals.
struct InventoryRuleEnvironment {
    // The application's own defaults domain. Null reads as an empty domain.
    const UserDefaultsReader* defaults = nullptr;

    // Reads an integer setting from another application's preferences (its bundle identifier,
    // the key); absent when the setting is missing or not an integer.
    std::function<std::optional<std::int64_t>(std::string_view applicationID,
                                              std::string_view key)>
        otherApplicationIntegerPreference;

    // The host the rules judge for, decided once by the caller.
    VeltraneArchitecture hostArchitecture = VeltraneArchitecture::unknown;
    // The running macOS version as "major.minor.patch".
    std::string macOSVersion = "15.0.0";
};

} // namespace veltrane
