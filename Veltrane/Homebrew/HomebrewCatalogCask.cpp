#include "Veltrane/Homebrew/HomebrewCatalogCask.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <span>

#include "Veltrane/Homebrew/HomebrewCaskVersion.h"
#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr int inactiveCaskRank = 1000;
constexpr int numericSuffixRank = 10;
constexpr int otherSuffixRank = 20;
constexpr int channelSuffixRank = 30;
constexpr std::int64_t requiredArchitectureBits = 64;

constexpr std::array<std::string_view, 10> channelWords = {
    "alpha",   "beta",    "canary",  "dev", "early-adopter",
    "insider", "nightly", "preview", "rc",  "snapshot"};

// A decimal integer with an optional sign, as the platform's integer reading accepts it.
std::optional<std::int64_t> signedInteger(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (!piece.empty() && piece.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
        return std::nullopt;
    }
    return value;
}

// The numbers of a dotted version; none when a piece is empty or not a decimal integer.
std::optional<std::vector<std::int64_t>> requiredVersion(std::string_view version) {
    const std::string trimmed = text::trimmed(version);
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = trimmed.find('.', start);
        const std::string_view piece =
            std::string_view(trimmed).substr(start, dot == std::string::npos ? dot : dot - start);
        const std::optional<std::int64_t> number = signedInteger(piece);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
        if (dot == std::string::npos) {
            return numbers;
        }
        start = dot + 1;
    }
}

// Element by element, a missing element counting as 0: -1, 0 or 1.
int compareVersionComponents(std::span<const std::int64_t> a, std::span<const std::int64_t> b) {
    const std::size_t count = std::max(a.size(), b.size());
    for (std::size_t index = 0; index < count; ++index) {
        const std::int64_t left = index < a.size() ? a[index] : 0;
        const std::int64_t right = index < b.size() ? b[index] : 0;
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    return 0;
}

bool isVersionSatisfied(std::string_view comparison, std::span<const std::int64_t> system,
                        const std::vector<std::int64_t>& required) {
    if (comparison == "==") {
        return required.size() <= system.size() &&
               std::equal(required.begin(), required.end(), system.begin());
    }
    const int order = compareVersionComponents(system, required);
    if (comparison == ">=") {
        return order != -1;
    }
    if (comparison == ">") {
        return order == 1;
    }
    if (comparison == "<=") {
        return order != 1;
    }
    if (comparison == "<") {
        return order == -1;
    }
    return false;
}

} // namespace

bool HomebrewCatalogArchitectureRequirement::matches(VeltraneArchitecture host) const {
    if (bits && *bits != requiredArchitectureBits) {
        return false;
    }
    const std::string family = text::lowercased(text::trimmed(kind));
    if (family == "arm" || family == "arm64" || family == "aarch64") {
        return host == VeltraneArchitecture::arm64;
    }
    if (family == "intel" || family == "x86_64" || family == "amd64" || family == "x64") {
        return host == VeltraneArchitecture::x86_64;
    }
    return false;
}

bool HomebrewCatalogMacOSRequirements::isSatisfied(const OperatingSystemVersion& system) const {
    const std::array<std::int64_t, 3> systemNumbers = {system.majorVersion, system.minorVersion,
                                                       system.patchVersion};
    return std::ranges::all_of(constraints, [&](const HomebrewCatalogMacOSConstraint& constraint) {
        return std::ranges::any_of(constraint.versions, [&](const std::string& version) {
            const auto required = requiredVersion(version);
            return required && isVersionSatisfied(constraint.comparison, systemNumbers, *required);
        });
    });
}

int HomebrewCatalogCask::tokenPreferenceRank() const {
    const int start = (deprecated || disabled) ? inactiveCaskRank : 0;
    const std::size_t at = token.find('@');
    if (at == std::string::npos) {
        return start;
    }
    const std::string suffix = text::lowercased(std::string_view(token).substr(at + 1));
    if (suffix.empty() || homebrew_detail::isNumericText(suffix)) {
        return start + numericSuffixRank;
    }
    const bool namesChannel = std::ranges::any_of(
        channelWords, [&](std::string_view word) { return suffix.find(word) != suffix.npos; });
    return start + (namesChannel ? channelSuffixRank : otherSuffixRank);
}

std::optional<std::string> HomebrewCatalogCask::versionBuildComponent() const {
    if (!version) {
        return std::nullopt;
    }
    const std::vector<std::string_view> pieces = homebrew_detail::splitOnce(*version, ',');
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    std::string build = text::trimmed(pieces[1]);
    if (build.empty()) {
        return std::nullopt;
    }
    return build;
}

std::set<std::string> HomebrewCatalogCask::quitProcessIdentifiers() const {
    const auto collect = [this](auto recordsOf) {
        std::set<std::string> identifiers;
        for (const HomebrewCatalogArtifact& artifact : artifacts) {
            for (const HomebrewCatalogActionRecord& record : recordsOf(artifact)) {
                for (const std::string& identifier : record.processIdentifiers) {
                    identifiers.insert(text::lowercased(identifier));
                }
            }
        }
        return identifiers;
    };
    std::set<std::string> identifiers =
        collect([](const HomebrewCatalogArtifact& artifact) -> const auto& {
            return artifact.uninstallRecords;
        });
    if (identifiers.empty()) {
        identifiers = collect([](const HomebrewCatalogArtifact& artifact) -> const auto& {
            return artifact.zapRecords;
        });
    }
    return identifiers;
}

bool HomebrewCatalogCask::supportsHost(VeltraneArchitecture host,
                                       const OperatingSystemVersion& system) const {
    const auto& requirements = dependencies.architectureRequirements;
    const bool architectureMet =
        requirements.empty() ||
        std::ranges::any_of(requirements, [host](const HomebrewCatalogArchitectureRequirement& r) {
            return r.matches(host);
        });
    return architectureMet &&
           (!dependencies.macOSRequirements || dependencies.macOSRequirements->isSatisfied(system));
}

std::optional<HomebrewCatalogDownload>
HomebrewCatalogCask::download(VeltraneArchitecture host) const {
    if (!url) {
        return std::nullopt;
    }
    std::optional<URL> downloadURL = URL::fromString(*url);
    if (!downloadURL || !isSecureWebURL(*downloadURL) ||
        !assetNameSuitsArchitecture(downloadURL, host)) {
        return std::nullopt;
    }
    return HomebrewCatalogDownload{.url = std::move(*downloadURL),
                                   .expectedSHA256 = normalizedGitHubDigest(sha256)};
}

const std::set<std::string, std::less<>>& homebrewSignalNames() {
    static const std::set<std::string, std::less<>> names = {"ABRT", "HUP",  "INT",  "KILL",
                                                             "QUIT", "TERM", "USR1", "USR2"};
    return names;
}

URL homebrewArtifactURL(std::string_view path, const std::filesystem::path& homeFolder) {
    std::string home = homeFolder.string();
    while (home.size() > 1 && home.ends_with('/')) {
        home.pop_back();
    }
    std::string location;
    if (path == "~") {
        location = home;
    } else if (path.starts_with("~/")) {
        location = home + (home.ends_with('/') ? "" : "/") + std::string(path.substr(2));
    } else if (path.starts_with('/')) {
        location = std::string(path);
    } else {
        location = "/Applications/" + std::string(path);
    }
    const bool isApplicationBundle = location.ends_with(".app");
    return URL::fileURL(location, isApplicationBundle);
}

} // namespace veltrane
