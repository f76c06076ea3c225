#include "Veltrane/Services/DebugLogMode.h"

#include <algorithm>
#include <array>

#include "Veltrane/Support/Text.h"

namespace veltrane {

DebugModeState DebugModeState::resolve(const UserDefaultsReader& defaults,
                                       const std::vector<std::string>& arguments,
                                       const EnvironmentLookup& environment) {
    if (defaults.boolForKey(preference_keys::debugModeEnabled)) {
        return DebugModeState(true);
    }
    if (std::find(arguments.begin(), arguments.end(), debugModeArgument) != arguments.end()) {
        return DebugModeState(true);
    }
    if (environment) {
        if (const auto value = environment(debugModeEnvironmentVariable)) {
            static constexpr std::array<std::string_view, 4> onWords = {"1", "true", "yes", "on"};
            const std::string word = text::lowercased(text::trimmed(*value));
            if (std::find(onWords.begin(), onWords.end(), word) != onWords.end()) {
                return DebugModeState(true);
            }
        }
    }
    return DebugModeState(false);
}

} // namespace veltrane
