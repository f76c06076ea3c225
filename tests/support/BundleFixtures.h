#pragma once

// Application bundles made by tests: folders with an Info.plist and executables inside a Sandbox.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

#include "tests/support/Sandbox.h"

namespace veltrane::testing {

// Writes the dictionary as a property list at `relative` inside the sandbox; returns its path.
inline std::filesystem::path writeInfoPlist(const Sandbox& sandbox,
                                            const std::filesystem::path& relative,
                                            const PropertyListValue::Dictionary& info,
                                            PropertyListFormat format = PropertyListFormat::xml) {
    const Data bytes = PropertyListValue::serialize(info, format);
    return sandbox.writeFile(
        relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The folder URL of a path (the sandbox's own path resolved, so comparisons with resolved paths
// hold even when the temporary folder is reached through a link).
inline URL folderURL(const std::filesystem::path& path) {
    return URL::fileURL(path, true);
}

inline URL fileURLOf(const std::filesystem::path& path) {
    return URL::fileURL(path, false);
}

// Bytes as text, for Sandbox::writeFile.
inline std::string bytesText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace veltrane::testing
