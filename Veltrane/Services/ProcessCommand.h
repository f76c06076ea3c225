#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "Veltrane/Platform/Environment.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Services/ProcessCommandResult.h"
#include "Veltrane/Services/ProcessCommandTreeTerminator.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Support/TimerThread.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// One tool run. A non-zero exit status is no error: callers judge the result.
struct ProcessCommandRequest {
    explicit ProcessCommandRequest(URL executableURL, std::vector<std::string> arguments = {})
        : executableURL(std::move(executableURL))
        , arguments(std::move(arguments)) {}

    // File URL of the tool.
    URL executableURL;
    // Adds the proxy variables of the saved proxy settings to the child's environment.
    bool includesNetworkProxyEnvironment = false;
    std::vector<std::string> arguments;
    // Variables that win over every other source.
    std::optional<std::map<std::string, std::string>> environment;
    // Bytes fed to the command's standard input.
    std::optional<Data> standardInput;
    // An open descriptor (borrowed, not closed) to use as the command's standard input. Giving
    // both this and `standardInput` is an error. With neither, the input is the null device.
    std::optional<int> standardInputFileHandle;
    // Seconds; none means no time-out.
    std::optional<double> timeout;
    ProcessCommandOutputPolicy outputPolicy = ProcessCommandOutputPolicy::standard();
    ProcessCommandOutputHandler outputHandler;
    // Level of the completion line when the exit status is not 0.
    LogLevel nonZeroExitLogLevel = LogLevel::warning;
};

// A run that blocks its thread and cannot be cancelled; the command inherits the application's
// standard input.
struct ProcessCommandSynchronousRequest {
    explicit ProcessCommandSynchronousRequest(URL executableURL,
                                              std::vector<std::string> arguments = {})
        : executableURL(std::move(executableURL))
        , arguments(std::move(arguments)) {}

    URL executableURL;
    bool includesNetworkProxyEnvironment = false;
    std::vector<std::string> arguments;
    std::optional<std::map<std::string, std::string>> environment;
    std::optional<double> timeout;
    ProcessCommandOutputPolicy outputPolicy = ProcessCommandOutputPolicy::standard();
    ProcessCommandOutputHandler outputHandler;
};

// Runs every external tool as the leader of a process group of its own, with a reduced environment,
// only standard input, output and error open, bounded output capture, and a time-out or
// cancellation that ends the whole group and process tree. A run lasts until the tool's group has
// no member left. A tool that is missing gives status 127 and one that cannot be executed 126, with
// a message on standard error, as a shell reports them. Writes a started line and a completed or
// failed line per run to the log, category "command". Safe to use from many threads at once.
class ProcessCommand {
public:
    using EnvironmentMap = std::map<std::string, std::string>;

    // The variables a child may inherit from the application's environment.
    static constexpr std::array<std::string_view, 10> inheritedEnvironmentKeys = {
        "PATH",   "HOME", "USER",   "LOGNAME",  "SHELL",
        "TMPDIR", "LANG", "LC_ALL", "LC_CTYPE", "__CF_USER_TEXT_ENCODING"};
    static constexpr std::string_view logCategory = "command";
    static constexpr std::string_view rosettaRuntimePath =
        "/Library/Apple/usr/libexec/oah/libRosettaRuntime";

    // Variables added for one tool over the inherited ones, beneath the proxy variables and the
    // caller's. Called at every run with the tool and the runner that is about to start it (which
    // the hook may use to run tools of its own).
    using ToolEnvironment =
        std::function<EnvironmentMap(const URL& executableURL, ProcessCommand& runner)>;

    struct Collaborators {
        // The application's own environment.
        EnvironmentLookup applicationEnvironment = processEnvironment();
        // The Mac's architecture; by default read from the running system.
        std::function<VeltraneArchitecture()> hostArchitecture;
        // Whether the Rosetta runtime is installed; by default whether its file exists.
        std::function<bool()> rosettaRuntimePresent;
        // Variables particular to a tool (such as Homebrew's settings for "brew"); none by
        // default.
        ToolEnvironment toolEnvironment;
        // The proxy variables of the saved proxy settings with the stored password, read at every
        // run that asks for them. Without a reader no proxy variables are added.
        std::function<EnvironmentMap()> networkProxyEnvironment;
        // The process group a launched tool belongs to (getpgid by default), read to confirm that
        // it leads a group of its own. A tool whose group is not confirmed is ended at once and
        // the run gives status 125 with the isolation message on standard error.
        std::function<pid_t(pid_t)> processGroupOf;
        // Between the SIGTERM pass and the kill pass of a tree termination.
        std::chrono::microseconds terminationGracePeriod =
            ProcessCommandTreeTerminator::defaultGracePeriod;
    };

    // `log` and `timer` must outlive the runner; the timer runs time-outs and kill passes.
    ProcessCommand(LogSink& log, TimerThread& timer);
    ProcessCommand(LogSink& log, TimerThread& timer, Collaborators collaborators);
    ProcessCommand(const ProcessCommand&) = delete;
    ProcessCommand& operator=(const ProcessCommand&) = delete;

    // Runs the command to its end and returns its result. Throws
    // HomebrewRuntimePolicy::IntelHomebrewUnavailable (nothing logged or started),
    // ProcessCommandError (timedOut once the tree has ended, launchFailed, outputLimitExceeded,
    // invalidStandardInput), or CancellationError when `stopToken` is triggered (before the start:
    // no process; while it runs: once its tree has ended).
    ProcessCommandResult run(const ProcessCommandRequest& request,
                             std::stop_token stopToken = TaskContext::current().stopToken);

    // The same process group, environment, capture and log lines, without standard input (the
    // application's is inherited), cancellation or the Homebrew guard. On a time-out the tree is
    // ended and waited for (at most about two grace periods) before timedOut is thrown.
    ProcessCommandResult runSynchronously(const ProcessCommandSynchronousRequest& request);

    // The child's environment, exactly: the inherited keys of the application's environment; the
    // tool's own variables from the `toolEnvironment` hook; the proxy variables when asked for;
    // then the caller's variables.
    [[nodiscard]] EnvironmentMap childEnvironment(const URL& executableURL,
                                                  bool includesNetworkProxyEnvironment,
                                                  const std::optional<EnvironmentMap>& environment);

private:
    struct LaunchPlan;
    class Session;

    ProcessCommandResult runUnchecked(const LaunchPlan& plan, std::stop_token stopToken);

    LogSink& log_;
    TimerThread& timer_;
    Collaborators collaborators_;
};

} // namespace veltrane
