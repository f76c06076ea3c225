#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// The shell that runs the supervisor. It must be able to give a background job a process group of
// its own without a terminal: Debian's /bin/sh cannot, so every command would end with status 125
// there. The verification step inside may stay /bin/sh.
inline constexpr std::string_view processCommandSupervisorShell = "/bin/bash";
// The supervisor's own name ($0) and the name of the verification step.
inline constexpr std::string_view processCommandSupervisorName = "veltrane-command-supervisor";
inline constexpr std::string_view processCommandGroupName = "veltrane-command-group";
// The exit status and message of a command that could not be given its own process group.
inline constexpr int processCommandGroupIsolationFailureStatus = 125;
inline constexpr std::string_view processCommandGroupIsolationFailureMessage =
    "Veltrane could not isolate the command process group.";

// Starts the tool in a process group of its own, forwards TERM, INT and HUP to that whole group
// (killing it when it has not ended after about 2 seconds, then exiting with 143), and exits with
// the tool's status only once the group has no member left.
[[nodiscard]] std::string_view processCommandSupervisorScript();
// Checks that it leads its own process group (else prints the isolation message and exits 125
// without running the tool), then replaces itself with the tool.
[[nodiscard]] std::string_view processCommandGroupVerificationScript();

// What the application launches for one tool run: the supervisor shell and its arguments.
struct ProcessCommandSupervisorInvocation {
    std::filesystem::path executable;
    // Without the program name.
    std::vector<std::string> arguments;

    bool operator==(const ProcessCommandSupervisorInvocation&) const = default;
};

// "-c", the supervisor script, its name, the verification script, the tool's file-system path and
// the caller's arguments unchanged.
[[nodiscard]] ProcessCommandSupervisorInvocation processCommandSupervisorInvocation(
    const URL& executableURL, const std::vector<std::string>& arguments,
    const std::filesystem::path& shell = std::filesystem::path(processCommandSupervisorShell));

} // namespace veltrane
