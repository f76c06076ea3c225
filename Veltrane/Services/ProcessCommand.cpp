#include "Veltrane/Services/ProcessCommand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include "Veltrane/Homebrew/HomebrewRuntimePolicy.h"
#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Services/ProcessCommandOutput.h"
#include "Veltrane/Support/FileDescriptor.h"
#include "Veltrane/Support/NumberText.h"

namespace veltrane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// While the tool has ended but members of its group still run, the group is looked at this often.
constexpr std::chrono::milliseconds groupPollInterval{50};
// Without a descriptor that tells the tool's end, its end is looked for this often.
constexpr std::chrono::milliseconds endPollInterval{20};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Pipe makePipe() {
    int descriptors[2] = {-1, -1};
    if (::pipe2(descriptors, O_CLOEXEC) != 0) {
        throw ProcessCommandError::launchFailed(
            fmt::format("Could not create a pipe: {}.", std::strerror(errno)));
    }
    return Pipe{FileDescriptor(descriptors[0]), FileDescriptor(descriptors[1])};
}

int descriptorOf(const std::optional<FileDescriptor>& descriptor) {
    return descriptor ? descriptor->get() : -1;
}

// The spawn's settings, released on every path.
struct SpawnSettings {
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The status a shell gives a tool it could not start: 127 when it is missing, 126 when it is there
// but cannot be executed.
int shellStatusForSpawnError(int error) {
    return error == ENOENT || error == ENOTDIR ? 127 : 126;
}

// Writes a short message to a pipe without ever waiting: a message that does not fit is dropped.
void writeMessage(int descriptor, std::string_view message) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    }
    ssize_t written = 0;
    do {
        written = ::write(descriptor, message.data(), message.size());
    } while (written < 0 && errno == EINTR);
}

std::string describeTimeout(const std::optional<double>& timeout) {
    return timeout ? formatFixed(*timeout, 3) : std::string("none");
}

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string toolName(const URL& executableURL) {
    return executableURL.lastPathComponent();
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown error.";
    }
}

// Variable names that could not be set as written ("A=B" would set A) are left out.
bool isValidVariableName(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Writes to the standard-input pipe without letting a reader that went away raise SIGPIPE for the
// whole application: the signal is blocked in this thread and a pending one is consumed.
ssize_t writeWithoutBrokenPipeSignal(int descriptor, const std::uint8_t* bytes, std::size_t count) {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    ssize_t written = 0;
    do {
        written = ::write(descriptor, bytes, count);
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&brokenPipe, nullptr, &noWait) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

// The outcome of a run: resumed once; a failure requested first (time-out or cancellation) takes
// the place of the outcome, and only the first requested failure counts.
class AsyncState {
public:
    bool requestFailure(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (didResume_ || requestedFailure_) {
            return false;
        }
        requestedFailure_ = std::move(failure);
        return true;
    }

    void resume(std::optional<ProcessCommandResult> result, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (didResume_) {
            return;
        }
        didResume_ = true;
        if (requestedFailure_) {
            error_ = requestedFailure_;
            return;
        }
        result_ = std::move(result);
        error_ = std::move(error);
    }

    [[nodiscard]] bool didResume() const {
        std::lock_guard lock(mutex_);
        return didResume_;
    }

    // The outcome; call after resume.
    ProcessCommandResult take() {
        std::lock_guard lock(mutex_);
        if (error_) {
            std::rethrow_exception(error_);
        }
        return std::move(*result_);
    }

private:
    mutable std::mutex mutex_;
    bool didResume_ = false;
    std::exception_ptr requestedFailure_;
    std::optional<ProcessCommandResult> result_;
    std::exception_ptr error_;
};

// Shared by the run and its cancellation handler. Its lock is held across the launch so that no
// cancellation falls between the check and the launch; it is never held while the state's lock is
// taken.
class AsyncExecution {
public:
    AsyncExecution(TimerThread& timer, std::chrono::microseconds gracePeriod)
        : timer_(timer)
        , gracePeriod_(gracePeriod) {}

    bool attach(std::shared_ptr<ProcessPipeOutputCollector> collector,
                std::shared_ptr<AsyncState> state) {
        std::lock_guard lock(mutex_);
        if (didCancel_) {
            return false;
        }
        collector_ = std::move(collector);
        state_ = std::move(state);
        return true;
    }

    // Launches unless cancelled; a launch error propagates after the lock is released. The
    // process is null when the tool could not be started (the run has ended at once).
    bool launch(const std::function<std::shared_ptr<ProcessCommandChild>()>& spawn) {
        std::lock_guard lock(mutex_);
        if (didCancel_) {
            return false;
        }
        process_ = spawn();
        launched_ = true;
        return true;
    }

    void detach() {
        std::lock_guard lock(mutex_);
        process_.reset();
        collector_.reset();
        state_.reset();
    }

    void cancel() {
        std::shared_ptr<ProcessCommandChild> process;
        std::shared_ptr<ProcessPipeOutputCollector> collector;
        std::shared_ptr<AsyncState> state;
        bool launched = false;
        {
            std::lock_guard lock(mutex_);
            didCancel_ = true;
            process = process_;
            collector = collector_;
            state = state_;
            launched = launched_;
        }
        if (!state) {
            return; // The run sees didCancel before it attaches or launches.
        }
        const auto cancellation = std::make_exception_ptr(CancellationError());
        (void)state->requestFailure(cancellation);
        if (launched) {
            // Launched: the run's wait loop resumes once the process has ended, whether it still
            // runs or has just ended (or at once when the tool could not be started). The
            // collector is left alone, since this may run inside the output handler, which holds
            // the collector's lock.
            if (process && process->isRunning()) {
                ProcessCommandTreeTerminator::terminate(process, timer_, gracePeriod_);
            }
            return;
        }
        if (collector) {
            collector->stop();
        }
        state->resume(std::nullopt, cancellation);
    }

private:
    TimerThread& timer_;
    const std::chrono::microseconds gracePeriod_;
    std::mutex mutex_;
    std::shared_ptr<ProcessCommandChild> process_;
    std::shared_ptr<ProcessPipeOutputCollector> collector_;
    std::shared_ptr<AsyncState> state_;
    bool didCancel_ = false;
    bool launched_ = false;
};

} // namespace

struct ProcessCommand::LaunchPlan {
    const URL* executableURL = nullptr;
    const std::vector<std::string>* arguments = nullptr;
    EnvironmentMap environment;
    const std::optional<Data>* standardInput = nullptr;
    std::optional<int> standardInputFileHandle;
    bool inheritsStandardInput = false;
    std::optional<double> timeout;
    ProcessCommandOutputPolicy outputPolicy;
    ProcessCommandOutputHandler outputHandler;
};

// The pipes, the collector and the tool of one run, and the one wait loop that serves them: it
// polls both output pipes, the standard-input pipe while bytes are left, and the tool's end, then
// looks at the tool's group until it has emptied.
class ProcessCommand::Session {
public:
    Session(const LaunchPlan& plan, const std::function<pid_t(pid_t)>& processGroupOf)
        : plan_(plan)
        , processGroupOf_(processGroupOf) {
        Pipe output = makePipe();
        Pipe error = makePipe();
        outputWrite_.emplace(output.write.release());
        errorWrite_.emplace(error.write.release());
        collector_ = std::make_shared<ProcessPipeOutputCollector>(
            output.read.release(), error.read.release(), plan.outputHandler, plan.outputPolicy);
        if (plan.standardInput && *plan.standardInput && !(*plan.standardInput)->empty()) {
            Pipe input = makePipe();
            inputRead_.emplace(input.read.release());
            inputWrite_.emplace(input.write.release());
            const int flags = ::fcntl(inputWrite_->get(), F_GETFL);
            (void)::fcntl(inputWrite_->get(), F_SETFL, flags | O_NONBLOCK);
        } else if (plan.standardInput && *plan.standardInput) {
            // Empty bytes: a pipe that is closed at once gives the command end of file.
            Pipe input = makePipe();
            inputRead_.emplace(input.read.release());
        } else if (!plan.standardInputFileHandle && !plan.inheritsStandardInput) {
            inputRead_.emplace(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!inputRead_->isValid()) {
                throw ProcessCommandError::launchFailed(
                    fmt::format("Could not open the null device: {}.", std::strerror(errno)));
            }
        }
    }

    [[nodiscard]] const std::shared_ptr<ProcessPipeOutputCollector>& collector() const {
        return collector_;
    }
    // Null when no process runs: the tool could not be started.
    [[nodiscard]] const std::shared_ptr<ProcessCommandChild>& child() const { return child_; }

    // Starts the tool as the leader of a process group of its own, with descriptors 0 to 2 only.
    // Returns null when the tool could not be started: the run has then ended with a shell's
    // status and message. Throws ProcessCommandError (launchFailed) when no process could be
    // made at all.
    std::shared_ptr<ProcessCommandChild> spawn() {
        std::vector<std::string> arguments;
        arguments.reserve(plan_.arguments->size() + 1);
        arguments.push_back(plan_.executableURL->fileSystemPath().string());
        arguments.insert(arguments.end(), plan_.arguments->begin(), plan_.arguments->end());
        for (const auto& argument : arguments) {
            if (argument.find('\0') != std::string::npos) {
                throw ProcessCommandError::launchFailed(
                    "An argument of the command contains a NUL character.");
            }
        }
        const std::string& path = arguments.front();
        std::vector<std::string> variables;
        variables.reserve(plan_.environment.size());
        for (const auto& [name, value] : plan_.environment) {
            if (isValidVariableName(name) && value.find('\0') == std::string::npos) {
                variables.push_back(name + "=" + value);
            }
        }
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        envp.reserve(variables.size() + 1);
        for (auto& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        SpawnSettings settings;
        const int inputDescriptor = plan_.standardInputFileHandle ? *plan_.standardInputFileHandle
                                                                  : descriptorOf(inputRead_);
        if (inputDescriptor >= 0) {
            posix_spawn_file_actions_adddup2(&settings.actions, inputDescriptor, STDIN_FILENO);
        }
        posix_spawn_file_actions_adddup2(&settings.actions, outputWrite_->get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&settings.actions, errorWrite_->get(), STDERR_FILENO);
        // Whatever else the application holds open (files libraries opened, connections) is not
        // the tool's, nor of what the tool leaves running.
        posix_spawn_file_actions_addclosefrom_np(&settings.actions, STDERR_FILENO + 1);
        // The tool starts with default dispositions and no blocked signal, whatever the
        // application ignores or blocks in this thread.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP) {
                sigaddset(&defaults, signal);
            }
        }
        sigset_t emptyMask;
        sigemptyset(&emptyMask);
        posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
        posix_spawnattr_setsigmask(&settings.attributes, &emptyMask);
        // A group of its own, made before the tool's first instruction: a failure to make it
        // fails the spawn, so the tool never runs outside it.
        posix_spawnattr_setpgroup(&settings.attributes, 0);
        posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETPGROUP |
                                                           POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETSIGMASK);

        pid_t pid = 0;
        const int status = ::posix_spawn(&pid, path.c_str(), &settings.actions,
                                         &settings.attributes, argv.data(), envp.data());
        if (status == EAGAIN || status == ENOMEM) {
            throw ProcessCommandError::launchFailed(
                fmt::format("Could not launch “{}”: {}.", plan_.executableURL->lastPathComponent(),
                            std::strerror(status)));
        }
        if (status != 0) {
            // The shell's kind of report. The group step cannot fail for a new child of ours, so
            // an error here is the tool's: the system refused to execute it.
            writeMessage(errorWrite_->get(), fmt::format("{}: {}\n", path, std::strerror(status)));
            releaseChildEnds();
            ended_ = true;
            exitStatus_ = shellStatusForSpawnError(status);
            return nullptr;
        }
        const pid_t group = processGroupOf_ ? processGroupOf_(pid) : ::getpgid(pid);
        if (group != pid) {
            // Not confirmed as the leader of its own group: ended at once, never waited for.
            child_ = std::make_shared<ProcessCommandChild>(pid, ProcessCommandChild::Group::none);
            (void)child_->withRunningProcess([](pid_t running) {
                (void)::kill(running, SIGSTOP); // Frozen at once; then its tree is ended.
                ProcessCommandTreeTerminator::killSurvivors(
                    ProcessCommandTreeTerminator::collectTree(running));
                (void)::kill(running, SIGKILL);
            });
            writeMessage(errorWrite_->get(),
                         fmt::format("{}\n", processCommandGroupIsolationFailureMessage));
            isolationFailed_ = true;
        } else {
            child_ = std::make_shared<ProcessCommandChild>(pid);
        }
        releaseChildEnds();
        return child_;
    }

    // Serves the pipes until the tool has ended and its group has emptied (true) or `deadline`
    // has passed (false).
    bool pump(std::optional<SteadyClock::time_point> deadline) {
        if (ended_) {
            return true;
        }
        const auto* input =
            plan_.standardInput && *plan_.standardInput ? &**plan_.standardInput : nullptr;
        for (;;) {
            std::array<pollfd, 4> descriptors{};
            std::size_t count = 0;
            int outputIndex = -1;
            int errorIndex = -1;
            int inputIndex = -1;
            int endIndex = -1;
            if (const int fd =
                    collector_->readableDescriptor(ProcessCommandOutputStream::standardOutput);
                fd >= 0) {
                outputIndex = static_cast<int>(count);
                descriptors[count++] = {fd, POLLIN, 0};
            }
            if (const int fd =
                    collector_->readableDescriptor(ProcessCommandOutputStream::standardError);
                fd >= 0) {
                errorIndex = static_cast<int>(count);
                descriptors[count++] = {fd, POLLIN, 0};
            }
            if (inputWrite_) {
                inputIndex = static_cast<int>(count);
                descriptors[count++] = {inputWrite_->get(), POLLOUT, 0};
            }
            if (!toolStatus_ && child_->endDescriptor() >= 0) {
                endIndex = static_cast<int>(count);
                descriptors[count++] = {child_->endDescriptor(), POLLIN, 0};
            }
            int waitMilliseconds = -1;
            if (toolStatus_) {
                waitMilliseconds = static_cast<int>(groupPollInterval.count());
            } else if (endIndex < 0) {
                waitMilliseconds = static_cast<int>(endPollInterval.count());
            }
            if (deadline) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
                const int leftMilliseconds =
                    static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
                waitMilliseconds = waitMilliseconds < 0
                                       ? leftMilliseconds
                                       : std::min(waitMilliseconds, leftMilliseconds);
            }
            const int ready = ::poll(descriptors.data(), count, waitMilliseconds);
            if (ready < 0 && errno != EINTR) {
                // Nothing to wait on any more would be a fault of ours; fall back to waiting.
                (void)::poll(nullptr, 0, static_cast<int>(endPollInterval.count()));
            }
            const auto isReady = [&](int index) {
                return index >= 0 && ready > 0 &&
                       (descriptors[static_cast<std::size_t>(index)].revents &
                        (POLLIN | POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
            };
            if (isReady(outputIndex)) {
                collector_->handleReadable(ProcessCommandOutputStream::standardOutput);
            }
            if (isReady(errorIndex)) {
                collector_->handleReadable(ProcessCommandOutputStream::standardError);
            }
            if (isReady(inputIndex) && input != nullptr) {
                writeInput(*input);
            }
            // Both output pipes at their end usually means the tool is exiting: looking at once
            // saves a wake-up, which costs a trivial command as much as its run.
            const bool outputEnded =
                collector_->readableDescriptor(ProcessCommandOutputStream::standardOutput) < 0 &&
                collector_->readableDescriptor(ProcessCommandOutputStream::standardError) < 0;
            if (!toolStatus_ && (endIndex < 0 || isReady(endIndex) || outputEnded)) {
                toolStatus_ = child_->reapIfEnded();
            }
            if (toolStatus_ && child_->groupIsEmpty()) {
                exitStatus_ =
                    isolationFailed_ ? processCommandGroupIsolationFailureStatus : *toolStatus_;
                ended_ = true;
                inputWrite_.reset();
                return true;
            }
            if (deadline && SteadyClock::now() >= *deadline) {
                return false;
            }
        }
    }

    [[nodiscard]] std::int32_t exitStatus() const { return exitStatus_; }

private:
    // Our copies of the tool's ends: keeping them would hold the pipes open.
    void releaseChildEnds() {
        outputWrite_.reset();
        errorWrite_.reset();
        inputRead_.reset();
    }

    void writeInput(const Data& input) {
        if (inputOffset_ < input.size()) {
            const ssize_t written = writeWithoutBrokenPipeSignal(
                inputWrite_->get(), input.data() + inputOffset_, input.size() - inputOffset_);
            if (written > 0) {
                inputOffset_ += static_cast<std::size_t>(written);
            } else if (written < 0 && errno != EAGAIN) {
                inputWrite_.reset(); // The command stopped reading; what it did not read is lost.
                return;
            }
        }
        if (inputOffset_ >= input.size()) {
            inputWrite_.reset(); // Closing gives the command end of file.
        }
    }

    const LaunchPlan& plan_;
    const std::function<pid_t(pid_t)>& processGroupOf_;
    std::optional<FileDescriptor> outputWrite_;
    std::optional<FileDescriptor> errorWrite_;
    std::optional<FileDescriptor> inputRead_;
    std::optional<FileDescriptor> inputWrite_;
    std::size_t inputOffset_ = 0;
    std::shared_ptr<ProcessPipeOutputCollector> collector_;
    std::shared_ptr<ProcessCommandChild> child_;
    // The tool's own status, once it was reaped; members of its group may still run.
    std::optional<std::int32_t> toolStatus_;
    bool isolationFailed_ = false;
    bool ended_ = false;
    std::int32_t exitStatus_ = -1;
};

ProcessCommand::ProcessCommand(LogSink& log, TimerThread& timer)
    : ProcessCommand(log, timer, Collaborators{}) {}

ProcessCommand::ProcessCommand(LogSink& log, TimerThread& timer, Collaborators collaborators)
    : log_(log)
    , timer_(timer)
    , collaborators_(std::move(collaborators)) {
    if (!collaborators_.applicationEnvironment) {
        collaborators_.applicationEnvironment = processEnvironment();
    }
    if (!collaborators_.hostArchitecture) {
        collaborators_.hostArchitecture = [] {
            const LinuxHostFacts host;
            return currentVeltraneArchitecture(host);
        };
    }
    if (!collaborators_.rosettaRuntimePresent) {
        collaborators_.rosettaRuntimePresent = [] {
            std::error_code error;
            return std::filesystem::exists(std::filesystem::path(rosettaRuntimePath), error);
        };
    }
}

ProcessCommand::EnvironmentMap
ProcessCommand::childEnvironment(const URL& executableURL, bool includesNetworkProxyEnvironment,
                                 const std::optional<EnvironmentMap>& environment) {
    EnvironmentMap composed;
    const auto& application = collaborators_.applicationEnvironment;
    for (const auto key : inheritedEnvironmentKeys) {
        if (auto value = application(key)) {
            composed.insert_or_assign(std::string(key), std::move(*value));
        }
    }
    if (collaborators_.toolEnvironment) {
        for (auto& [key, value] : collaborators_.toolEnvironment(executableURL, *this)) {
            composed.insert_or_assign(key, std::move(value));
        }
    }
    if (includesNetworkProxyEnvironment && collaborators_.networkProxyEnvironment) {
        for (const auto& [key, value] : collaborators_.networkProxyEnvironment()) {
            composed.insert_or_assign(key, value);
        }
    }
    if (environment) {
        for (const auto& [key, value] : *environment) {
            composed.insert_or_assign(key, value);
        }
    }
    return composed;
}

ProcessCommandResult ProcessCommand::run(const ProcessCommandRequest& request,
                                         std::stop_token stopToken) {
    if (HomebrewRuntimePolicy::isIntelHomebrewUnavailable(request.executableURL,
                                                          collaborators_.hostArchitecture(),
                                                          collaborators_.rosettaRuntimePresent())) {
        throw HomebrewRuntimePolicy::IntelHomebrewUnavailable();
    }
    const std::string tool = toolName(request.executableURL);
    const auto start = SteadyClock::now();
    log_.write({std::string(logCategory), LogLevel::info,
                fmt::format("Command started; tool={}; timeoutSeconds={}.", tool,
                            describeTimeout(request.timeout))});
    try {
        throwIfStopRequested(stopToken);
        LaunchPlan plan;
        plan.executableURL = &request.executableURL;
        plan.arguments = &request.arguments;
        plan.environment = childEnvironment(
            request.executableURL, request.includesNetworkProxyEnvironment, request.environment);
        if (request.standardInput && request.standardInputFileHandle) {
            throw ProcessCommandError::invalidStandardInput();
        }
        plan.standardInput = &request.standardInput;
        plan.standardInputFileHandle = request.standardInputFileHandle;
        plan.timeout = request.timeout;
        plan.outputPolicy = request.outputPolicy;
        plan.outputHandler = request.outputHandler;
        ProcessCommandResult result = runUnchecked(plan, stopToken);
        const double duration = secondsSince(start);
        log_.write({std::string(logCategory),
                    result.terminationStatus == 0 ? LogLevel::info : request.nonZeroExitLogLevel,
                    fmt::format("Command completed; tool={}; exitStatus={}; stdoutBytes={}; "
                                "stderrBytes={}; durationSeconds={}.",
                                tool, result.terminationStatus, result.standardOutput.size(),
                                result.standardError.size(), formatFixed(duration, 3))});
        return result;
    } catch (...) {
        const auto error = std::current_exception();
        const double duration = secondsSince(start);
        log_.write({std::string(logCategory),
                    isCancellation(error) ? LogLevel::warning : LogLevel::error,
                    fmt::format("Command failed; tool={}; durationSeconds={}; error={}.", tool,
                                formatFixed(duration, 3), describe(error))});
        throw;
    }
}

ProcessCommandResult ProcessCommand::runUnchecked(const LaunchPlan& plan,
                                                  std::stop_token stopToken) {
    const auto execution =
        std::make_shared<AsyncExecution>(timer_, collaborators_.terminationGracePeriod);
    // Registered before anything starts, so a cancellation from now on is seen by attach, launch
    // or the termination of the running tree.
    const std::stop_callback onStop(stopToken, [execution] { execution->cancel(); });

    Session session(plan, collaborators_.processGroupOf);
    const auto state = std::make_shared<AsyncState>();
    const auto cancellation = [] { return std::make_exception_ptr(CancellationError()); };
    if (!execution->attach(session.collector(), state)) {
        session.collector()->stop();
        state->resume(std::nullopt, cancellation());
        return state->take();
    }
    bool launched = false;
    try {
        launched = execution->launch([&] { return session.spawn(); });
    } catch (const ProcessCommandError&) {
        session.collector()->finish();
        state->resume(std::nullopt, std::current_exception());
        execution->detach();
        return state->take();
    }
    if (!launched) {
        session.collector()->stop();
        state->resume(std::nullopt, cancellation());
        execution->detach();
        return state->take();
    }

    const auto child = session.child();
    if (plan.timeout && child) {
        const double seconds = *plan.timeout;
        const auto delay = std::isnan(seconds) || seconds <= 0
                               ? std::chrono::microseconds(0)
                               : std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::duration<double>(std::min(seconds, 3.0e9)));
        // Never withdrawn: once the run is over the references have expired and the job does
        // nothing.
        (void)timer_.schedule(delay, [weakChild = std::weak_ptr(child),
                                      weakState = std::weak_ptr(state), seconds, &timer = timer_,
                                      grace = collaborators_.terminationGracePeriod] {
            const auto child = weakChild.lock();
            const auto state = weakState.lock();
            if (child && state && child->isRunning() &&
                state->requestFailure(
                    std::make_exception_ptr(ProcessCommandError::timedOut(seconds)))) {
                ProcessCommandTreeTerminator::terminate(child, timer, grace);
            }
        });
    }

    (void)session.pump(std::nullopt);
    // The process has ended: read what is left and make the outcome.
    session.collector()->finish();
    try {
        state->resume(session.collector()->makeResult(session.exitStatus()), nullptr);
    } catch (const ProcessCommandError&) {
        state->resume(std::nullopt, std::current_exception());
    }
    execution->detach();
    return state->take();
}

ProcessCommandResult
ProcessCommand::runSynchronously(const ProcessCommandSynchronousRequest& request) {
    const std::string tool = toolName(request.executableURL);
    const auto start = SteadyClock::now();
    log_.write({std::string(logCategory), LogLevel::info,
                fmt::format("Command started; tool={}; timeoutSeconds={}.", tool,
                            describeTimeout(request.timeout))});
    const auto logFailure = [&](const std::exception_ptr& error) {
        log_.write({std::string(logCategory), LogLevel::error,
                    fmt::format("Command failed; tool={}; durationSeconds={}; error={}.", tool,
                                formatFixed(secondsSince(start), 3), describe(error))});
    };

    LaunchPlan plan;
    plan.executableURL = &request.executableURL;
    plan.arguments = &request.arguments;
    static const std::optional<Data> noInput;
    plan.standardInput = &noInput;
    plan.inheritsStandardInput = true;
    plan.timeout = request.timeout;
    plan.outputPolicy = request.outputPolicy;
    plan.outputHandler = request.outputHandler;
    std::optional<Session> session;
    try {
        plan.environment = childEnvironment(
            request.executableURL, request.includesNetworkProxyEnvironment, request.environment);
        session.emplace(plan, collaborators_.processGroupOf);
        (void)session->spawn();
    } catch (const ProcessCommandError&) {
        if (session) {
            session->collector()->finish();
        }
        logFailure(std::current_exception());
        throw;
    }

    std::optional<SteadyClock::time_point> deadline;
    if (request.timeout) {
        const double seconds = std::isnan(*request.timeout) ? 0 : std::min(*request.timeout, 3.0e9);
        deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                            std::chrono::duration<double>(std::max(seconds, 0.0)));
    }
    if (!session->pump(deadline) && session->child() && session->child()->isRunning()) {
        ProcessCommandTreeTerminator::terminateAndWait(
            *session->child(), [&](SteadyClock::time_point until) { return session->pump(until); },
            collaborators_.terminationGracePeriod);
        session->collector()->finish();
        const auto timedOut = ProcessCommandError::timedOut(*request.timeout);
        logFailure(std::make_exception_ptr(timedOut));
        throw timedOut;
    }
    // Ended in time, or just at the time-out: continue as if in time.
    (void)session->pump(std::nullopt);
    session->collector()->finish();
    ProcessCommandResult result;
    try {
        result = session->collector()->makeResult(session->exitStatus());
    } catch (const ProcessCommandError&) {
        logFailure(std::current_exception());
        throw;
    }
    log_.write({std::string(logCategory),
                result.terminationStatus == 0 ? LogLevel::info : LogLevel::warning,
                fmt::format("Command completed; tool={}; exitStatus={}; stdoutBytes={}; "
                            "stderrBytes={}; durationSeconds={}.",
                            tool, result.terminationStatus, result.standardOutput.size(),
                            result.standardError.size(), formatFixed(secondsSince(start), 3))});
    return result;
}

} // namespace veltrane
