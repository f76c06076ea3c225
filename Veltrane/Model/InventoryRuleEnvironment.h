#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/NativeSparkleHostPresentation.h"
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
    std::function<std::optional<std::int64_t>(std::string_view applicationID, std::string_view key)>
        otherApplicationIntegerPreference;

    // The host the rules judge for, decided once by the caller.
    VeltraneArchitecture hostArchitecture = VeltraneArchitecture::unknown;
    // The running macOS version as "major.minor.patch".
    std::string macOSVersion = "15.0.0";

    // --- Fields added by the rules of later topics (append new fields below, with a comment) ---

    // How the item's installed application presents its own Sparkle updater. The composition root
    // passes the shared presentation cache, keyed on the installed copy and read against the
    // current system uptime. Empty, or absent for an item, means no readable setup: the verified
    // disk-image route is then never taken.
    std::function<std::optional<NativeSparkleHostPresentation>(const AppInventoryItem& item)>
        nativeSparkleHostPresentation;

    // This application's own bundle identifier, as its main bundle declares it (the shipped one
    // unless the composition root reads another). Routes that would replace the running
    // application never apply to an item with this identifier, compared ignoring case.
    std::string ownBundleIdentifier = "com.zantiva-technologies.Veltrane";

    // Whether this build's Go package update policy (a resource the application reads once per
    // launch) enables Go tool updates. False, the answer for a missing or unreadable policy,
    // keeps Go tools to manual updates.
    bool goToolUpdatesEnabled = false;
};

} // namespace veltrane
