#include "Veltrane/Services/DOSBoxRuntime.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t minimumExecutableBytes = 28;
constexpr std::uint32_t universalBigEndian = 0xCAFEBABE;
constexpr std::uint32_t universalLittleEndian = 0xBEBAFECA;
constexpr std::uint64_t universalEntryBytes = 20;
constexpr std::uint64_t universalHeaderBytes = 8;
constexpr std::uint64_t machHeader32Bytes = 28;
constexpr std::uint64_t machHeader64Bytes = 32;
constexpr std::uint32_t minimumLoadCommandBytes = 8;
constexpr std::uint32_t minimumDylibCommandBytes = 24;

constexpr std::array<std::uint32_t, 5> libraryLoadCommands = {
    0x0000000C, // LC_LOAD_DYLIB
    0x80000018, // LC_LOAD_WEAK_DYLIB
    0x8000001F, // LC_REEXPORT_DYLIB
    0x00000020, // LC_LAZY_LOAD_DYLIB
    0x80000023, // LC_LOAD_UPWARD_DYLIB
};

constexpr std::array<std::string_view, 2> sdl2Markers = {"libSDL2", "SDL2.framework/"};
constexpr std::array<std::string_view, 2> sdl1Markers = {"libSDL-1.2", "SDL.framework/"};

// A 32-bit value at `offset` in the given byte order; none when it does not lie in the bytes.
std::optional<std::uint32_t> read32(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                    bool bigEndian) {
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        return std::nullopt;
    }
    const auto* p = bytes.data() + offset;
    if (bigEndian) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               std::uint32_t{p[3]};
    }
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
           std::uint32_t{p[0]};
}

bool containsAny(std::string_view text, std::span<const std::string_view> markers) {
    for (const std::string_view marker : markers) {
        if (text.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::optional<int> soleVersion(const std::set<int>& versions) {
    if (versions.size() != 1) {
        return std::nullopt;
    }
    return *versions.begin();
}

std::string joinedLowercased(std::initializer_list<std::optional<std::string_view>> parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (!part) {
            continue;
        }
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += *part;
    }
    return text::lowercased(joined);
}

std::optional<int> readExecutableSDLVersion(const URL& bundleURL, std::string_view name) {
    const URL candidate =
        bundleURL.appendingPathComponent("Contents/MacOS", true).appendingPathComponent(name);
    if (!isResolvedLocationInsideBundle(candidate, bundleURL)) {
        return std::nullopt;
    }
    const fs::path executable = resolvedStandardizedPath(candidate.fileSystemPath());
    struct stat status {};
    if (::stat(executable.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > dosBoxExecutableReadLimit) {
        return std::nullopt;
    }
    try {
        return linkedSDLMajorVersion(
            readFileBounded(executable, static_cast<std::size_t>(dosBoxExecutableReadLimit)));
    } catch (const FileIOError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::set<int>> sdlVersionsLinkedBySlice(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t offset, std::uint64_t size) {
    const auto magic = read32(bytes, offset, false);
    if (!magic) {
        return std::nullopt;
    }
    bool bigEndian = false;
    std::uint64_t headerBytes = 0;
    switch (*magic) {
    case 0xFEEDFACE:
        headerBytes = machHeader32Bytes;
        break;
    case 0xFEEDFACF:
        headerBytes = machHeader64Bytes;
        break;
    case 0xCEFAEDFE:
        bigEndian = true;
        headerBytes = machHeader32Bytes;
        break;
    case 0xCFFAEDFE:
        bigEndian = true;
        headerBytes = machHeader64Bytes;
        break;
    default:
        return std::nullopt;
    }
    const auto commandCount = read32(bytes, offset + 16, bigEndian);
    if (!commandCount || *commandCount > maximumLoadCommands) {
        return std::nullopt;
    }
    const auto commandsSize = read32(bytes, offset + 20, bigEndian);
    if (!commandsSize || size < headerBytes || *commandsSize > size - headerBytes) {
        return std::nullopt;
    }
    const std::uint64_t start = offset + headerBytes;
    const std::uint64_t end = start + *commandsSize;
    if (*commandCount == 0) {
        return *commandsSize == 0 ? std::optional<std::set<int>>(std::set<int>{}) : std::nullopt;
    }
    std::set<int> versions;
    std::uint64_t position = start;
    for (std::uint32_t index = 0; index < *commandCount; ++index) {
        const auto command = read32(bytes, position, bigEndian);
        const auto commandSize = read32(bytes, position + 4, bigEndian);
        if (!command || !commandSize || *commandSize < minimumLoadCommandBytes || position > end ||
            *commandSize > end - position) {
            return std::nullopt;
        }
        if (std::find(libraryLoadCommands.begin(), libraryLoadCommands.end(), *command) !=
            libraryLoadCommands.end()) {
            if (*commandSize < minimumDylibCommandBytes) {
                return std::nullopt;
            }
            const auto nameOffset = read32(bytes, position + 8, bigEndian);
            if (!nameOffset || *nameOffset < minimumDylibCommandBytes ||
                *nameOffset >= *commandSize || position + *commandSize > bytes.size()) {
                return std::nullopt;
            }
            const auto* first = bytes.data() + position + *nameOffset;
            const auto* last = bytes.data() + position + *commandSize;
            const auto* terminator = std::find(first, last, std::uint8_t{0});
            if (terminator == last) {
                return std::nullopt;
            }
            const std::string_view name(reinterpret_cast<const char*>(first),
                                        static_cast<std::size_t>(terminator - first));
            if (!text::isValidUTF8(name)) {
                return std::nullopt;
            }
            if (containsAny(name, sdl2Markers)) {
                versions.insert(2);
            }
            if (containsAny(name, sdl1Markers)) {
                versions.insert(1);
            }
        }
        position += *commandSize;
    }
    if (position != end) {
        return std::nullopt;
    }
    return versions;
}

std::optional<int> linkedSDLMajorVersion(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < minimumExecutableBytes) {
        return std::nullopt;
    }
    const std::uint32_t magic = *read32(bytes, 0, true);
    if (magic != universalBigEndian && magic != universalLittleEndian) {
        const auto versions = sdlVersionsLinkedBySlice(bytes, 0, bytes.size());
        return versions ? soleVersion(*versions) : std::nullopt;
    }
    const bool bigEndian = magic == universalBigEndian;
    const std::uint32_t count = *read32(bytes, 4, bigEndian);
    if (count < 1 || count > maximumUniversalSlices ||
        bytes.size() < universalHeaderBytes + universalEntryBytes * count) {
        return std::nullopt;
    }
    std::set<int> all;
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        const std::uint32_t sliceOffset =
            *read32(bytes, 16 + universalEntryBytes * entry, bigEndian);
        const std::uint32_t sliceSize = *read32(bytes, 20 + universalEntryBytes * entry, bigEndian);
        if (sliceOffset > bytes.size() || sliceSize > bytes.size() - sliceOffset) {
            return std::nullopt;
        }
        const auto versions = sdlVersionsLinkedBySlice(bytes, sliceOffset, sliceSize);
        if (!versions || versions->size() != 1) {
            return std::nullopt;
        }
        all.insert(versions->begin(), versions->end());
    }
    return soleVersion(all);
}

std::optional<BundleRuntimeInfo> readBundleRuntimeInfo(const URL& bundleURL) {
    const auto info = readInfoDictionary(bundleURL);
    if (!info) {
        return std::nullopt;
    }
    BundleRuntimeInfo result;
    if (const auto name = infoText(*info, "CFBundleExecutable")) {
        result.executableName = std::string(*name);
    }
    const std::string identity =
        joinedLowercased({infoText(*info, "CFBundleIdentifier"), infoText(*info, "CFBundleName")});
    if (identity.find("dosbox") == std::string::npos) {
        return result;
    }
    const std::string bundleName = bundleURL.lastPathComponent();
    const std::string descriptor = joinedLowercased(
        {infoText(*info, "CFBundleShortVersionString"), infoText(*info, "CFBundleVersion"),
         infoText(*info, "CFBundleName"), std::string_view(bundleName)});
    DOSBoxRuntimeVariant variant;
    if (const auto& name = result.executableName;
        name && *name != "." && *name != ".." && name->find('/') == std::string::npos) {
        variant.sdlMajorVersion = readExecutableSDLVersion(bundleURL, *name);
    }
    variant.isOSFreeBuild = descriptor.find("osfree") != std::string::npos;
    result.dosBoxRuntime = variant;
    return result;
}

bool runtimeVariantMatchesFileName(std::string_view fileName,
                                   const std::optional<DOSBoxRuntimeVariant>& variant) {
    if (!variant) {
        return true;
    }
    const std::string name = text::lowercased(fileName);
    if ((name.find("osfree") != std::string::npos) != variant->isOSFreeBuild) {
        return false;
    }
    if (!variant->sdlMajorVersion) {
        return true;
    }
    if (name.find("sdl1") != std::string::npos && *variant->sdlMajorVersion != 1) {
        return false;
    }
    if (name.find("sdl2") != std::string::npos && *variant->sdlMajorVersion != 2) {
        return false;
    }
    return true;
}

} // namespace veltrane
