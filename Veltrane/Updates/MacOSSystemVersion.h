#pragma once

#include <string>

namespace veltrane {

// The running system's product name, version and build, as its SystemVersion file states them.
struct MacOSSystemVersion {
    std::string productName;
    std::string productVersion;
    std::string buildVersion;

    bool operator==(const MacOSSystemVersion&) const = default;
};

} // namespace veltrane
