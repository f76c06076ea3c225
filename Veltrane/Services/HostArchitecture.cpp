#include "Veltrane/Services/HostArchitecture.h"

#include <unicode/uchar.h>

#include "Veltrane/Services/VersionText.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view unknownMachineName = "unknown";

constexpr std::array<std::string_view, 6> appleSiliconTokens = {
    "arm64", "aarch64", "apple-silicon", "apple_silicon", "applesilicon", "darwin-arm/"};
constexpr std::array<std::string_view, 8> intelTokens = {
    "x86_64", "x86-64", "amd64", "x64", "intel", "intel64", "intel-64", "intel_64"};
constexpr std::array<std::string_view, 3> universalTokens = {"universal", "universal2",
                                                             "universal-2"};

constexpr std::array<std::string_view, 3> appleSiliconNameMarks = {"apple silicon", "arm64",
                                                                   "aarch64"};
constexpr std::array<std::string_view, 2> intelNameMarks = {"intel 64", "x86_64"};

bool isLetterOrNumber(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0 ||
           version_text::isNumberCharacter(c);
}

bool extendsPreviousCharacter(char32_t c) {
    return c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
}

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The code point that ends at `end` (end > 0), and where it starts. Bytes that do not form a
// whole sequence stand alone, as `decodeNext` reads them.
char32_t codePointBefore(std::string_view text, std::size_t end, std::size_t& start) {
    std::size_t candidate = end - 1;
    for (int steps = 0; steps < 3 && candidate > 0 && isContinuationByte(text[candidate]);
         ++steps) {
        --candidate;
    }
    std::size_t index = candidate;
    const char32_t c = version_text::decodeNext(text, index);
    if (index == end) {
        start = candidate;
        return c;
    }
    start = end - 1;
    index = start;
    return version_text::decodeNext(text, index);
}

// The character that ends at `end`, read by its first code point as a reader sees characters:
// combining marks belong to the character before them.
char32_t characterBefore(std::string_view text, std::size_t end) {
    char32_t c = 0;
    while (end > 0) {
        std::size_t start = 0;
        c = codePointBefore(text, end, start);
        if (!extendsPreviousCharacter(c)) {
            return c;
        }
        end = start;
    }
    return c;
}

VeltraneArchitecture architectureForName(std::string_view name) {
    const std::string normalized = text::lowercased(version_text::trimmedView(name));
    if (normalized == "arm64" || normalized == "aarch64") {
        return VeltraneArchitecture::arm64;
    }
    if (normalized == "x86_64" || normalized == "amd64" || normalized == "x64") {
        return VeltraneArchitecture::x86_64;
    }
    return VeltraneArchitecture::unknown;
}

} // namespace

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!text::isValidUTF8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

namespace {

std::optional<std::string> releaseSegment(const std::optional<std::string>& configured,
                                          VeltraneArchitecture architecture,
                                          std::string_view armDefault,
                                          std::string_view intelDefault) {
    if (architecture == VeltraneArchitecture::unknown) {
        return configured;
    }
    const std::string hostDefault(architecture == VeltraneArchitecture::arm64 ? armDefault
                                                                              : intelDefault);
    if (!configured) {
        return hostDefault;
    }
    std::string trimmedText = text::trimmed(*configured);
    if (trimmedText.empty()) {
        return hostDefault;
    }
    const AssetNameArchitectures named = inferArchitectureFromAssetName(trimmedText);
    if (named.namesAppleSilicon || named.namesIntel) {
        return hostDefault;
    }
    return trimmedText;
}

bool namesAppleSiliconWord(std::string_view lowercasedName) {
    static const Regex siliconWord(R"([-_.\s]silicon(?:$|[-_.\s]))");
    return lowercasedName == "silicon" || siliconWord.matches(lowercasedName);
}

} // namespace

std::string veltraneArchitectureMachineName(const HostFacts& host) {
    std::string machine = host.architecture();
    if (machine.empty()) {
        return std::string(unknownMachineName);
    }
    return machine;
}

VeltraneArchitecture currentVeltraneArchitecture(const HostFacts& host) {
    return architectureForName(veltraneArchitectureMachineName(host));
}

const std::string& hostMachineName() {
    static const std::string name = veltraneArchitectureMachineName(LinuxHostFacts());
    return name;
}

VeltraneArchitecture hostVeltraneArchitecture() {
    static const VeltraneArchitecture architecture = architectureForName(hostMachineName());
    return architecture;
}

VeltraneArchitecture parseVeltraneArchitecture(std::string_view token) {
    return architectureForName(token);
}

bool matchesName(std::span<const std::string> names, VeltraneArchitecture architecture) {
    std::span<const std::string_view> marks;
    switch (architecture) {
    case VeltraneArchitecture::arm64:
        marks = appleSiliconNameMarks;
        break;
    case VeltraneArchitecture::x86_64:
        marks = intelNameMarks;
        break;
    case VeltraneArchitecture::unknown:
        return false;
    }
    for (const auto& name : names) {
        const std::string lowercasedName = text::lowercased(name);
        for (const auto mark : marks) {
            if (lowercasedName.find(mark) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool textContainsToken(std::string_view text, std::string_view token) {
    if (token.empty()) {
        return false;
    }
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t found = text.find(token, from);
        if (found == std::string_view::npos) {
            return false;
        }
        const std::size_t end = found + token.size();
        const bool separatedBefore = found == 0 || !isLetterOrNumber(characterBefore(text, found));
        bool separatedAfter = true;
        if (end < text.size()) {
            std::size_t index = end;
            const char32_t next = version_text::decodeNext(text, index);
            // A combining mark after the token changes its last character: no whole-word match.
            separatedAfter = !isLetterOrNumber(next) && !extendsPreviousCharacter(next);
        }
        if (separatedBefore && separatedAfter) {
            return true;
        }
        from = end;
    }
    return false;
}

bool textContainsAnyToken(std::string_view text, std::span<const std::string_view> tokens) {
    for (const auto token : tokens) {
        if (textContainsToken(text, token)) {
            return true;
        }
    }
    return false;
}

AssetNameArchitectures inferArchitectureFromAssetName(std::string_view name) {
    const std::string lowercasedName = text::lowercased(name);
    return AssetNameArchitectures{
        .namesAppleSilicon = textContainsAnyToken(lowercasedName, appleSiliconTokens) ||
                             namesAppleSiliconWord(lowercasedName),
        .namesIntel = textContainsAnyToken(lowercasedName, intelTokens),
        .namesUniversal = textContainsAnyToken(lowercasedName, universalTokens),
    };
}

bool assetNameSuitsArchitecture(const std::optional<URL>& downloadURL,
                                VeltraneArchitecture architecture) {
    if (!downloadURL) {
        return true;
    }
    const std::string component = downloadURL->lastPathComponent();
    const std::string name = removingPercentEncoding(component).value_or(component);
    const AssetNameArchitectures named = inferArchitectureFromAssetName(name);
    if (named.namesUniversal || named.namesAppleSilicon == named.namesIntel) {
        return true;
    }
    if (named.namesAppleSilicon) {
        return architecture == VeltraneArchitecture::arm64;
    }
    return architecture == VeltraneArchitecture::x86_64;
}

std::optional<std::string> releasePlatformName(const std::optional<std::string>& configured,
                                               VeltraneArchitecture architecture) {
    return releaseSegment(configured, architecture, "macos-arm64", "macos-x64");
}

std::optional<std::string> releaseArchitectureName(const std::optional<std::string>& configured,
                                                   VeltraneArchitecture architecture) {
    return releaseSegment(configured, architecture, "arm64", "x64");
}

} // namespace veltrane
