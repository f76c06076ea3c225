#include "Veltrane/Homebrew/HomebrewCommandEnvironment.h"

#include <memory>
#include <vector>

#include "Veltrane/Services/ProcessCommand.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::size_t maximumConfigHomeBytes = 4096;
constexpr std::size_t maximumReportBytes = 16384;
constexpr double loginShellTimeoutSeconds = 5;
constexpr std::string_view reportedConfigHomePrefix = "veltrane_xdg=";
constexpr std::string_view reportedTapTrustPrefix = "veltrane_trust=";
// printf expands the two "\n" itself.
constexpr std::string_view loginShellCommand =
    R"(printf 'veltrane_xdg=%s\nveltrane_trust=%s\n' "${XDG_CONFIG_HOME-}" "${HOMEBREW_REQUIRE_TAP_TRUST-}")";

bool isAcceptedConfigHome(std::string_view value) {
    return value.starts_with('/') && value.size() <= maximumConfigHomeBytes &&
           value.find('\n') == std::string_view::npos && value.find('\r') == std::string_view::npos;
}

} // namespace

HomebrewToolSettings
passthroughToolEnvironment(const std::map<std::string, std::string>& environment) {
    HomebrewToolSettings settings;
    if (const auto found = environment.find(std::string(homebrewConfigHomeKey));
        found != environment.end() && isAcceptedConfigHome(found->second)) {
        settings.emplace(found->first, found->second);
    }
    if (const auto found = environment.find(std::string(homebrewRequireTapTrustKey));
        found != environment.end() && (found->second == "0" || found->second == "1")) {
        settings.emplace(found->first, found->second);
    }
    return settings;
}

HomebrewToolSettings passthroughToolEnvironment(const EnvironmentLookup& environment) {
    std::map<std::string, std::string> relevant;
    for (const auto key : {homebrewConfigHomeKey, homebrewRequireTapTrustKey}) {
        if (auto value = environment(key)) {
            relevant.emplace(key, std::move(*value));
        }
    }
    return passthroughToolEnvironment(relevant);
}

HomebrewToolSettings readLoginShellToolEnvironment(ProcessCommand& runner,
                                                   const EnvironmentLookup& environment) {
    const HomebrewToolSettings base = passthroughToolEnvironment(environment);
    const std::string shell = environment("SHELL").value_or("/bin/zsh");
    if (shell != "/bin/zsh" && shell != "/bin/bash") {
        return base;
    }
    ProcessCommandResult result;
    try {
        ProcessCommandSynchronousRequest request(URL::fileURL(shell, false),
                                                 {"-lic", std::string(loginShellCommand)});
        request.timeout = loginShellTimeoutSeconds;
        result = runner.runSynchronously(request);
    } catch (...) {
        return base; // The runner has logged the failure.
    }
    if (result.terminationStatus != 0 || result.standardOutput.size() > maximumReportBytes) {
        return base;
    }
    const std::string output(result.standardOutput.begin(), result.standardOutput.end());
    if (!text::isValidUTF8(output)) {
        return base;
    }
    std::map<std::string, std::string> reported;
    std::size_t start = 0;
    while (start <= output.size()) {
        const auto end = output.find('\n', start);
        const std::string_view piece = std::string_view(output).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        if (piece.starts_with(reportedConfigHomePrefix)) {
            reported[std::string(homebrewConfigHomeKey)] =
                piece.substr(reportedConfigHomePrefix.size());
        } else if (piece.starts_with(reportedTapTrustPrefix)) {
            reported[std::string(homebrewRequireTapTrustKey)] =
                piece.substr(reportedTapTrustPrefix.size());
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    HomebrewToolSettings settings = passthroughToolEnvironment(reported);
    for (const auto& [key, value] : base) {
        settings.insert_or_assign(key, value);
    }
    return settings;
}

const HomebrewToolSettings&
HomebrewToolEnvironment::value(const std::function<HomebrewToolSettings()>& compute) {
    std::call_once(once_, [&] {
        try {
            value_ = compute ? compute() : HomebrewToolSettings{};
        } catch (...) {
            value_.clear(); // The computation never fails by contract; keep nothing if it does.
        }
    });
    return value_;
}

ProcessCommand::ToolEnvironment
homebrewToolEnvironmentHook(EnvironmentLookup applicationEnvironment,
                            std::function<HomebrewToolSettings()> loginShellSettings) {
    struct State {
        EnvironmentLookup application;
        std::function<HomebrewToolSettings()> loginShell;
        HomebrewToolEnvironment once;
    };
    auto state = std::make_shared<State>();
    state->application = std::move(applicationEnvironment);
    state->loginShell = std::move(loginShellSettings);
    return [state](const URL& executableURL, ProcessCommand& runner) {
        ProcessCommand::EnvironmentMap variables;
        if (executableURL.lastPathComponent() != "brew") {
            return variables;
        }
        variables = passthroughToolEnvironment(state->application);
        const auto& shell = state->once.value([&] {
            return state->loginShell ? state->loginShell()
                                     : readLoginShellToolEnvironment(runner, state->application);
        });
        for (const auto& [key, value] : passthroughToolEnvironment(shell)) {
            variables.insert_or_assign(key, value);
        }
        return variables;
    };
}

} // namespace veltrane
