#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The processor architecture of a Mac. The raw values are also the architecture's host name.
enum class VeltraneArchitecture { arm64, x86_64, unknown };

inline constexpr std::array<VeltraneArchitecture, 3> allVeltraneArchitectures = {
    VeltraneArchitecture::arm64, VeltraneArchitecture::x86_64, VeltraneArchitecture::unknown};

inline constexpr auto veltraneArchitectureRawValues = makeRawValueTable<VeltraneArchitecture>({
    {VeltraneArchitecture::arm64, "arm64"},
    {VeltraneArchitecture::x86_64, "x86_64"},
    {VeltraneArchitecture::unknown, "unknown"},
});
[[nodiscard]] inline std::string_view toRawValue(VeltraneArchitecture architecture) {
    return veltraneArchitectureRawValues.toRaw(architecture);
}
[[nodiscard]] inline std::optional<VeltraneArchitecture>
fromRawValue(std::string_view raw, std::type_identity<VeltraneArchitecture>) {
    return veltraneArchitectureRawValues.fromRaw(raw);
}

// The name the machine reports for its hardware, or "unknown" when it reports none. On Linux
// there is no kernel setting that tells a translated process it runs on Apple silicon, so the
// machine name alone decides.
[[nodiscard]] std::string veltraneArchitectureMachineName(const HostFacts& host);

// The architecture of the machine (never that of the process): the machine name trimmed and
// lower-cased, "arm64" and "aarch64" giving `arm64`, "x86_64", "amd64" and "x64" giving `x86_64`,
// anything else `unknown`. It cannot change while the process runs, so callers that ask often
// compute it once and keep it.
[[nodiscard]] VeltraneArchitecture currentVeltraneArchitecture(const HostFacts& host);

// The running machine's name and architecture, asked once per process (thread-safe) and then
// fixed: the hardware does not change under a running process, and the answer is needed for every
// choice of a download or tool.
[[nodiscard]] const std::string& hostMachineName();
[[nodiscard]] VeltraneArchitecture hostVeltraneArchitecture();

// The architecture a single token names, by the same mapping; the empty text gives `unknown`.
[[nodiscard]] VeltraneArchitecture parseVeltraneArchitecture(std::string_view token);

// Whether some name in the list denotes the architecture, by plain containment in the
// lower-cased name: "apple silicon", "arm64" or "aarch64" for `arm64`; "intel 64" or "x86_64" for
// `x86_64` (a bare "Intel" does not count); never for `unknown`. Asking for both architectures
// tells whether an installed copy is universal.
[[nodiscard]] bool matchesName(std::span<const std::string> names,
                               VeltraneArchitecture architecture);

// Whether the token occurs in the text as a separate word: literally (case-sensitive), with
// neither a letter nor a number character right before or right after it.
[[nodiscard]] bool textContainsToken(std::string_view text, std::string_view token);
// The same for any of the tokens, tried in order.
[[nodiscard]] bool textContainsAnyToken(std::string_view text,
                                        std::span<const std::string_view> tokens);

// Which architectures a download's file name names.
struct AssetNameArchitectures {
    bool namesAppleSilicon = false;
    bool namesIntel = false;
    bool namesUniversal = false;

    bool operator==(const AssetNameArchitectures&) const = default;
};

// Reads the architecture words of a file name, after lower-casing it: Apple silicon by its tokens
// ("arm64", "aarch64", "apple-silicon", ...) or the word "silicon" set off by "-", "_", "." or
// white space; Intel by "x86_64", "x64", "intel" and their spellings; universal by "universal",
// "universal2" and "universal-2". "App-arm64e.dmg" names nothing: the token runs on into a letter.
[[nodiscard]] AssetNameArchitectures inferArchitectureFromAssetName(std::string_view name);

// The text with its percent escapes removed; absent when an escape is malformed or the result is
// not UTF-8.
[[nodiscard]] std::optional<std::string> removingPercentEncoding(std::string_view text);

// Whether the file a download URL names may be used on a host of `architecture`. No URL, a name
// that names no architecture, a universal name and one naming both architectures all suit every
// host; a name naming exactly one suits only that host (never `unknown`). The name is the URL's
// last path component with any remaining percent escapes removed ("App%252Darm64.dmg" reads as
// "App-arm64.dmg"); when they cannot be removed the component is judged as it is.
[[nodiscard]] bool assetNameSuitsArchitecture(const std::optional<URL>& downloadURL,
                                              VeltraneArchitecture architecture);

// The platform segment ("macos-arm64" / "macos-x64") and architecture segment ("arm64" / "x64")
// that a release feed or download URL should carry for the host. A configured text wins unless it
// is blank or itself names Apple silicon or Intel (then the host's segment replaces it); on an
// `unknown` host the configured text is returned untouched, absent included.
[[nodiscard]] std::optional<std::string>
releasePlatformName(const std::optional<std::string>& configured,
                    VeltraneArchitecture architecture);
[[nodiscard]] std::optional<std::string>
releaseArchitectureName(const std::optional<std::string>& configured,
                        VeltraneArchitecture architecture);

} // namespace veltrane
