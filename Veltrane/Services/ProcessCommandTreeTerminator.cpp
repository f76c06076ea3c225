#include "Veltrane/Services/ProcessCommandTreeTerminator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Veltrane/Support/FileDescriptor.h"

namespace veltrane {

namespace {

// The fields of /proc/<pid>/stat that the walk needs.
struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    std::uint64_t startTicks = 0;
};

std::optional<ProcessStat> readProcessStat(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    std::array<char, 64> path{};
    const auto written = std::snprintf(path.data(), path.size(), "/proc/%d/stat", pid);
    if (written <= 0) {
        return std::nullopt;
    }
    const FileDescriptor descriptor(::open(path.data(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.isValid()) {
        return std::nullopt;
    }
    std::array<char, 4096> buffer{};
    ssize_t count = 0;
    do {
        count = ::read(descriptor.get(), buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer.data(), static_cast<std::size_t>(count));
    // The command name (field 2) is in parentheses and may itself hold ")" and spaces.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(nameEnd + 1);
    std::array<std::string_view, 20> fields{}; // Fields 3 to 22.
    std::size_t index = 0;
    while (index < fields.size()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        fields[index++] = rest.substr(0, end);
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            rest.remove_prefix(end);
        }
    }
    ProcessStat stat;
    if (fields[0].size() != 1) {
        return std::nullopt;
    }
    stat.state = fields[0][0];
    const auto parseNumber = [](std::string_view field, auto& value) {
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        return error == std::errc() && end == field.data() + field.size();
    };
    if (!parseNumber(fields[1], stat.parent) || !parseNumber(fields[19], stat.startTicks)) {
        return std::nullopt;
    }
    return stat;
}

std::optional<pid_t> numericName(const char* name) {
    pid_t value = 0;
    const std::string_view text(name);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

void signalIfStillMatching(const ProcessCommandTreeTerminator::Identity& identity, int signal) {
    if (ProcessCommandTreeTerminator::stillMatches(identity)) {
        (void)::kill(identity.pid, signal); // A process that ended meanwhile is no error.
    }
}

int openEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    const long descriptor = ::syscall(SYS_pidfd_open, pid, 0);
    if (descriptor >= 0) {
        (void)::fcntl(static_cast<int>(descriptor), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(descriptor);
    }
#else
    (void)pid;
#endif
    return -1;
}

std::int32_t shellStatus(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) {
        return info.si_status;
    }
    return 128 + info.si_status; // Killed or dumped by a signal, as a shell reports it.
}

} // namespace

ProcessCommandChild::ProcessCommandChild(pid_t pid, Group group)
    : pid_(pid)
    , pidfd_(openEndDescriptor(pid))
    , groupSeenEmpty_(group == Group::none) {}

ProcessCommandChild::~ProcessCommandChild() {
    {
        std::lock_guard lock(mutex_);
        if (!exitStatus_) {
            (void)reapLocked(true);
        }
    }
}

void ProcessCommandChild::refreshLocked() {
    if (!exitStatus_) {
        (void)reapLocked(false);
    }
    // Only once the child is reaped does the probe tell: an unreaped child still counts as a
    // member. Every other answer (EPERM included) means a member is alive.
    if (exitStatus_ && !groupSeenEmpty_ && ::kill(-pid_, 0) != 0 && errno == ESRCH) {
        groupSeenEmpty_ = true;
    }
}

bool ProcessCommandChild::isRunning() {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return !exitStatus_ || !groupSeenEmpty_;
}

bool ProcessCommandChild::withRunningProcess(const std::function<void(pid_t)>& action) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (exitStatus_) {
        return false;
    }
    action(pid_);
    return true;
}

bool ProcessCommandChild::signalGroup(int signal) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (groupSeenEmpty_) {
        return false;
    }
    if (::kill(-pid_, signal) != 0 && errno == ESRCH) {
        groupSeenEmpty_ = exitStatus_.has_value();
        return false;
    }
    return true;
}

bool ProcessCommandChild::groupIsEmpty() {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return exitStatus_ && groupSeenEmpty_;
}

std::optional<std::int32_t> ProcessCommandChild::reapLocked(bool wait) {
    if (exitStatus_) {
        return exitStatus_;
    }
    for (;;) {
        siginfo_t info{};
        const int options = WEXITED | (wait ? 0 : WNOHANG);
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, options) != 0) {
            if (errno == EINTR) {
                continue;
            }
            // Not our child any more (someone else reaped it): the status is lost.
            exitStatus_ = -1;
            return exitStatus_;
        }
        if (info.si_pid == 0) {
            return std::nullopt;
        }
        exitStatus_ = shellStatus(info);
        return exitStatus_;
    }
}

std::optional<std::int32_t> ProcessCommandChild::reapIfEnded() {
    std::lock_guard lock(mutex_);
    return reapLocked(false);
}

std::int32_t ProcessCommandChild::reap() {
    std::lock_guard lock(mutex_);
    return *reapLocked(true);
}

std::optional<ProcessCommandTreeTerminator::Identity>
ProcessCommandTreeTerminator::readIdentity(pid_t pid) {
    const auto stat = readProcessStat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X') {
        return std::nullopt;
    }
    static const auto ticksPerSecond = [] {
        const long ticks = ::sysconf(_SC_CLK_TCK);
        return ticks > 0 ? static_cast<std::uint64_t>(ticks) : std::uint64_t{100};
    }();
    Identity identity;
    identity.pid = pid;
    identity.startSeconds = stat->startTicks / ticksPerSecond;
    identity.startMicroseconds = (stat->startTicks % ticksPerSecond) * 1000000 / ticksPerSecond;
    return identity;
}

bool ProcessCommandTreeTerminator::stillMatches(const Identity& identity) {
    const auto current = readIdentity(identity.pid);
    return current && *current == identity;
}

std::vector<pid_t> ProcessCommandTreeTerminator::childProcessIdentifiers(pid_t pid) {
    std::vector<pid_t> children;
    if (pid <= 0) {
        return children;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc"), &::closedir);
    if (!folder) {
        return children;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        const auto candidate = numericName(entry->d_name);
        if (!candidate) {
            continue;
        }
        const auto stat = readProcessStat(*candidate);
        if (stat && stat->parent == pid) {
            children.push_back(*candidate);
            if (children.size() >= maximumChildrenPerProcess) {
                break;
            }
        }
    }
    return children;
}

std::vector<ProcessCommandTreeTerminator::Identity>
ProcessCommandTreeTerminator::collectTree(pid_t root) {
    std::vector<Identity> tree;
    const auto rootIdentity = readIdentity(root);
    if (!rootIdentity) {
        return tree;
    }
    tree.push_back(*rootIdentity);
    std::unordered_set<pid_t> visited{root};
    for (std::size_t cursor = 0; cursor < tree.size(); ++cursor) {
        if (tree.size() >= maximumTreeSize) {
            break;
        }
        for (const pid_t child : childProcessIdentifiers(tree[cursor].pid)) {
            if (visited.contains(child)) {
                continue;
            }
            if (const auto identity = readIdentity(child)) {
                visited.insert(child);
                tree.push_back(*identity);
            }
        }
    }
    return tree;
}

std::vector<ProcessCommandTreeTerminator::Identity>
ProcessCommandTreeTerminator::terminateTree(pid_t root) {
    auto tree = collectTree(root);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        signalIfStillMatching(*it, SIGTERM);
    }
    return tree;
}

void ProcessCommandTreeTerminator::killSurvivors(const std::vector<Identity>& identities) {
    std::vector<Identity> survivors;
    std::unordered_set<pid_t> visited;
    for (const Identity& identity : identities) {
        if (stillMatches(identity)) {
            survivors.push_back(identity);
            visited.insert(identity.pid);
        }
    }
    if (!survivors.empty() && survivors.size() < maximumTreeSize) {
        for (std::size_t cursor = 0;
             cursor < survivors.size() && survivors.size() < maximumTreeSize; ++cursor) {
            const Identity identity = survivors[cursor];
            if (!stillMatches(identity)) {
                continue;
            }
            // Frozen first, so it cannot start new children between the listing and the kill.
            (void)::kill(identity.pid, SIGSTOP);
            for (const pid_t child : childProcessIdentifiers(identity.pid)) {
                if (visited.contains(child)) {
                    continue;
                }
                if (const auto childIdentity = readIdentity(child)) {
                    visited.insert(child);
                    survivors.push_back(*childIdentity);
                }
            }
        }
    }
    for (const Identity& identity : survivors) {
        signalIfStillMatching(identity, SIGKILL);
    }
}

std::pair<std::vector<ProcessCommandTreeTerminator::Identity>, bool>
ProcessCommandTreeTerminator::terminatePass(ProcessCommandChild& child) {
    std::vector<Identity> tree;
    const bool childRan = child.withRunningProcess([&](pid_t pid) { tree = terminateTree(pid); });
    const bool groupRan = child.signalGroup(SIGTERM);
    return {std::move(tree), childRan || groupRan};
}

void ProcessCommandTreeTerminator::killPass(ProcessCommandChild* child,
                                            const std::vector<Identity>& tree) {
    // The group is frozen first, so none of its members starts another process meanwhile.
    if (child != nullptr) {
        (void)child->signalGroup(SIGSTOP);
    }
    killSurvivors(tree);
    if (child != nullptr) {
        (void)child->signalGroup(SIGKILL);
    }
}

void ProcessCommandTreeTerminator::terminate(const std::shared_ptr<ProcessCommandChild>& child,
                                             TimerThread& timer,
                                             std::chrono::microseconds gracePeriod) {
    auto [tree, running] = terminatePass(*child);
    if (!running) {
        return;
    }
    // Once the run has let go of its child, the child and its group have ended: only members
    // of the tree that left the group can be left.
    timer.schedule(gracePeriod,
                   [tree = std::move(tree), weakChild = std::weak_ptr<ProcessCommandChild>(child)] {
                       const auto owner = weakChild.lock();
                       killPass(owner.get(), tree);
                   });
}

void ProcessCommandTreeTerminator::terminateAndWait(
    ProcessCommandChild& child,
    const std::function<bool(std::chrono::steady_clock::time_point)>& waitForEnd,
    std::chrono::microseconds gracePeriod) {
    const auto [tree, running] = terminatePass(child);
    if (!running) {
        return;
    }
    const bool ended = waitForEnd(std::chrono::steady_clock::now() + gracePeriod);
    killPass(&child, tree);
    if (!ended) {
        (void)waitForEnd(std::chrono::steady_clock::now() + gracePeriod);
    }
}

} // namespace veltrane
