#pragma once

#include <string_view>

#include "Veltrane/Platform/UserDefaults.h"

// Keys of the application's standard user-defaults domain, with their registered defaults and
// readers.
namespace veltrane {

namespace preference_keys {
// Whether update sources offer pre-release updates.
inline constexpr std::string_view includeBetaUpdates = "includeBetaUpdates";
} // namespace preference_keys

inline constexpr bool includeBetaUpdatesDefault = false;

// The stored value (with the defaults' Boolean coercions), else the registered one, else the
// default. Read at every call, so a change takes effect at the next evaluation.
[[nodiscard]] bool includeBetaUpdates(const UserDefaultsReader& defaults);

} // namespace veltrane
