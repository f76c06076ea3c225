#include "Veltrane/Homebrew/HomebrewExecutableLocation.h"

#include <system_error>

#include <unistd.h>

namespace veltrane {

bool isExecutableRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) {
        return false;
    }
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<URL> defaultBrewExecutableURL(
    const std::function<bool(const std::filesystem::path&)>& isExecutableFile) {
    for (const auto candidate : {appleSiliconBrewExecutablePath, intelBrewExecutablePath}) {
        const std::filesystem::path path(candidate);
        if (isExecutableFile(path)) {
            return URL::fileURL(path, false);
        }
    }
    return std::nullopt;
}

} // namespace veltrane
