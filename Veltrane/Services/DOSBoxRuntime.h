#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// Which build of a DOSBox-based application is installed: the SDL major version its executable
// links and whether it is an "osfree" build. Updates keep the installed variant.
struct DOSBoxRuntimeVariant {
    // 1 or 2; absent when the executable was not read or does not link exactly one SDL version.
    std::optional<int> sdlMajorVersion;
    bool isOSFreeBuild = false;

    friend bool operator==(const DOSBoxRuntimeVariant&, const DOSBoxRuntimeVariant&) = default;
};

struct BundleRuntimeInfo {
    // The Info.plist "CFBundleExecutable".
    std::optional<std::string> executableName;
    // Present only for DOSBox bundles.
    std::optional<DOSBoxRuntimeVariant> dosBoxRuntime;

    friend bool operator==(const BundleRuntimeInfo&, const BundleRuntimeInfo&) = default;
};

// Executables are read whole only up to this size.
inline constexpr std::uint64_t dosBoxExecutableReadLimit = 67108864;
inline constexpr std::uint32_t maximumUniversalSlices = 32;
inline constexpr std::uint32_t maximumLoadCommands = 4096;

// The executable name and, for a bundle whose identifier or name mentions "dosbox", its runtime
// variant. None when the bundle has no readable Info.plist. Never fails.
[[nodiscard]] std::optional<BundleRuntimeInfo> readBundleRuntimeInfo(const URL& bundleURL);

// Whether an update file's name suits the installed variant: an "osfree" mark in the name must
// agree with the build, and a name with "sdl1" or "sdl2" must name the installed SDL version when
// that is known. Without a variant every file suits.
[[nodiscard]] bool
runtimeVariantMatchesFileName(std::string_view fileName,
                              const std::optional<DOSBoxRuntimeVariant>& variant);

// The one SDL major version the Mach-O executable (thin, or universal with 32-bit entries in
// either byte order) links through its dynamic-library load commands; none when it links none,
// both, slices disagree, or anything is malformed.
[[nodiscard]] std::optional<int> linkedSDLMajorVersion(std::span<const std::uint8_t> bytes);

// The SDL major versions linked by one Mach-O slice; none when the slice is malformed.
[[nodiscard]] std::optional<std::set<int>>
sdlVersionsLinkedBySlice(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                         std::uint64_t size);

} // namespace veltrane
