#pragma once

// Generated application bundles for the inspection tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

#include "tests/support/BundleFixtures.h"
#include "tests/support/Sandbox.h"

namespace veltrane::testing {

// The first bytes of a thin 64-bit Intel Mach-O executable.
inline std::string intel64MachOHeader() {
    const std::vector<std::uint8_t> bytes = {0xCF, 0xFA, 0xED, 0xFE, 0x07, 0x00, 0x00, 0x01,
                                             0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    return bytesText(bytes);
}

// "<relative>" with Contents/Info.plist and, when `executable` is given, Contents/MacOS/<name>
// holding a Mach-O header. Returns the bundle's folder URL.
inline URL makeApplicationBundle(const Sandbox& sandbox, const std::filesystem::path& relative,
                                 PropertyListValue::Dictionary info,
                                 const std::string& executable = "main") {
    if (!executable.empty() && !info.contains("CFBundleExecutable")) {
        info["CFBundleExecutable"] = executable;
    }
    writeInfoPlist(sandbox, relative / "Contents" / "Info.plist", info);
    if (!executable.empty()) {
        sandbox.writeFile(relative / "Contents" / "MacOS" / executable, intel64MachOHeader());
    }
    return folderURL(sandbox / relative);
}

} // namespace veltrane::testing
