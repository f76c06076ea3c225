#include "Veltrane/Platform/Environment.h"

#include <cstdlib>
#include <utility>

namespace veltrane {

EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str())) {
            return std::string(value);
        }
        return std::nullopt;
    };
}

EnvironmentLookup environmentFromMap(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

std::optional<std::filesystem::path> absolutePathVariable(const EnvironmentLookup& environment,
                                                          std::string_view name) {
    const auto value = environment(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    std::filesystem::path path(*value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

} // namespace veltrane
