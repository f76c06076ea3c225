#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Platform/Environment.h"
#include "Veltrane/Services/ProcessCommand.h"

namespace veltrane {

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
    HomebrewToolEnvironment() = default;
    HomebrewToolEnvironment(const HomebrewToolEnvironment&) = delete;
    HomebrewToolEnvironment& operator=(const HomebrewToolEnvironment&) = delete;

    // The value; `compute` runs on the first call only. A computation that throws leaves nothing.
    [[nodiscard]] const HomebrewToolSettings&
    value(const std::function<HomebrewToolSettings()>& compute);

private:
    std::once_flag once_;
    HomebrewToolSettings value_;
};

// The runner's tool-environment hook for Homebrew: a tool named exactly "brew" gets the
// application's valid tool settings, overridden by those of the user's login shell; other tools get
// nothing. The login shell's settings are read once, on the first run of "brew", through the runner
// that runs it (readLoginShellToolEnvironment), or taken from `loginShellSettings` when given.
[[nodiscard]] ProcessCommand::ToolEnvironment
homebrewToolEnvironmentHook(EnvironmentLookup applicationEnvironment,
                            std::function<HomebrewToolSettings()> loginShellSettings = {});

} // namespace veltrane
