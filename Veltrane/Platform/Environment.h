#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// Looks up an environment variable; absent when it is not set. Code that reads the environment
// takes one of these, so tests pass their own instead of changing the process environment.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The environment of the running process.
[[nodiscard]] EnvironmentLookup processEnvironment();

// An environment holding exactly the given variables.
[[nodiscard]] EnvironmentLookup environmentFromMap(std::map<std::string, std::string> variables);

} // namespace veltrane
