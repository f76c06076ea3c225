#pragma once

#include <filesystem>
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

// The variable's value as a path when it is set, not empty and absolute (as the XDG folder
// variables must be); absent otherwise.
[[nodiscard]] std::optional<std::filesystem::path>
absolutePathVariable(const EnvironmentLookup& environment, std::string_view name);

} // namespace veltrane
