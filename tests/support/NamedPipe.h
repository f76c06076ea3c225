#pragma once

// Named pipes standing where a reader expects a regular file. Nobody writes to them, so a reader
// that opens or reads one the blocking way waits for ever.

#include <filesystem>
#include <functional>
#include <vector>

namespace veltrane::testing {

// Makes a named pipe at `path` (its folders must exist) and returns the path.
std::filesystem::path makeNamedPipe(const std::filesystem::path& path);

// Runs `read` on a thread of its own and reports whether it returned without waiting on any of
// the `pipes`. When it has not returned within a generous bound it is stuck on one: writers are
// then opened and closed on the pipes until the reader gives up, so the test fails instead of
// hanging. The bound guards against a hang; it is no timing requirement. Exceptions of `read`
// are passed on.
[[nodiscard]] bool returnsWithoutWaitingOnPipes(const std::vector<std::filesystem::path>& pipes,
                                                const std::function<void()>& read);

} // namespace veltrane::testing
