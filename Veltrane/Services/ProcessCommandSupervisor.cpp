#include "Veltrane/Services/ProcessCommandSupervisor.h"

namespace veltrane {

namespace {

// Every expansion is quoted so that arguments pass through unchanged. The job messages of the
// background start go to /dev/null; the tool's own standard error is restored from descriptor 3.
constexpr std::string_view supervisorScript = R"SCRIPT(child_pid=
terminate_child_group() {
  trap - TERM INT HUP
  if [ -n "$child_pid" ]; then
    /bin/kill -TERM -- "-$child_pid" >/dev/null 2>&1 || :
    attempts=0
    while [ "$attempts" -lt 20 ] && /bin/kill -0 -- "-$child_pid" >/dev/null 2>&1; do
      /bin/sleep 0.1
      attempts=$((attempts + 1))
    done
    if /bin/kill -0 -- "-$child_pid" >/dev/null 2>&1; then
      /bin/kill -KILL -- "-$child_pid" >/dev/null 2>&1 || :
    fi
    wait "$child_pid" >/dev/null 2>&1 || :
  fi
  exit 143
}
trap terminate_child_group TERM INT HUP
group_verification_script="$1"
shift
exec 3>&2
set -m
{ /bin/sh -c "$group_verification_script" veltrane-command-group "$@" 2>&3 3>&- & } 2>/dev/null
child_pid="$!"
set +m
exec 3>&-
wait "$child_pid"
child_status="$?"
while /bin/kill -0 -- "-$child_pid" >/dev/null 2>&1; do
  /bin/sleep 0.05
done
trap - TERM INT HUP
exit "$child_status"
)SCRIPT";

constexpr std::string_view groupVerificationScript =
    R"SCRIPT(group_id="$(/bin/ps -o pgid= -p "$$" 2>/dev/null)"
if ! [ "$group_id" -eq "$$" ] 2>/dev/null; then
  printf '%s\n' 'Veltrane could not isolate the command process group.' >&2
  exit 125
fi
exec "$@"
)SCRIPT";

} // namespace

std::string_view processCommandSupervisorScript() {
    return supervisorScript;
}

std::string_view processCommandGroupVerificationScript() {
    return groupVerificationScript;
}

ProcessCommandSupervisorInvocation
processCommandSupervisorInvocation(const URL& executableURL,
                                   const std::vector<std::string>& arguments,
                                   const std::filesystem::path& shell) {
    ProcessCommandSupervisorInvocation invocation;
    invocation.executable = shell;
    invocation.arguments.reserve(arguments.size() + 5);
    invocation.arguments.emplace_back("-c");
    invocation.arguments.emplace_back(supervisorScript);
    invocation.arguments.emplace_back(processCommandSupervisorName);
    invocation.arguments.emplace_back(groupVerificationScript);
    invocation.arguments.push_back(executableURL.fileSystemPath().string());
    invocation.arguments.insert(invocation.arguments.end(), arguments.begin(), arguments.end());
    return invocation;
}

} // namespace veltrane
