#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/Environment.h"

namespace veltrane {

class ProcessCommand;

// Tool settings passed to Homebrew: at most "XDG_CONFIG_HOME" and "HOMEBREW_REQUIRE_TAP_TRUST".
using HomebrewToolSettings = std::map<std::string, std::string>;

inline constexpr std::string_view homebrewConfigHomeKey = "XDG_CONFIG_HOME";
inline constexpr std::string_view homebrewRequireTapTrustKey = "HOMEBREW_REQUIRE_TAP_TRUST";

// Keeps "XDG_CONFIG_HOME" when it is an absolute path of at most 4096 bytes without line breaks,
// and "HOMEBREW_REQUIRE_TAP_TRUST" when it is exactly "0" or "1"; drops everything else.
[[nodiscard]] HomebrewToolSettings
passthroughToolEnvironment(const std::map<std::string, std::string>& environment);
// The same over an environment read by name.
[[nodiscard]] HomebrewToolSettings passthroughToolEnvironment(const EnvironmentLookup& environment);

// The application's own valid tool settings, completed by those the user's login shell sets. The
// shell ("SHELL" when it is "/bin/zsh" or "/bin/bash", else "/bin/zsh"; any other value starts no
// process) is run through the synchronous runner with a 5-second time-out. Every failure leaves the
// application's own values; never throws.
[[nodiscard]] HomebrewToolSettings
readLoginShellToolEnvironment(ProcessCommand& runner, const EnvironmentLookup& environment);

// A value computed on first use, once, then fixed; concurrent first readers wait for it.
class HomebrewToolEnvironment {
public:
    explicit HomebrewToolEnvironment(std::function<HomebrewToolSettings()> compute);
    HomebrewToolEnvironment(const HomebrewToolEnvironment&) = delete;
    HomebrewToolEnvironment& operator=(const HomebrewToolEnvironment&) = delete;

    [[nodiscard]] const HomebrewToolSettings& value();

private:
    std::function<HomebrewToolSettings()> compute_;
    std::once_flag once_;
    HomebrewToolSettings value_;
};

} // namespace veltrane
