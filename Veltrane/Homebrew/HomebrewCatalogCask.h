#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Platform/HostFacts.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/URL.h"

// Homebrew's cask JSON documents (the full catalog and one document per cask) as plain immutable
// values. The decoder is tolerant: a field it cannot read becomes absent, false or empty, and only
// the failures listed at `decodeHomebrewCatalog` fail a cask.
namespace veltrane {

// The name under which callers hand the decoder the bottle tag of the running system, which picks
// the variation block that applies to this Mac ("arm64_sonoma", "sequoia").
inline constexpr std::string_view homebrewCatalogVariationTagKey =
    "com.zantiva-technologies.veltrane.homebrewCatalogVariationTag";

struct HomebrewCatalogArchitectureRequirement {
    std::string kind; // the processor family as Homebrew writes it
    std::optional<std::int64_t> bits;

    // A `bits` other than 64 is never met; "arm", "arm64" and "aarch64" (trimmed, any case) meet
    // an arm64 host, "intel", "x86_64", "amd64" and "x64" an x86_64 host; nothing meets an unknown
    // host.
    [[nodiscard]] bool matches(VeltraneArchitecture host) const;

    bool operator==(const HomebrewCatalogArchitectureRequirement&) const = default;
};

struct HomebrewCatalogMacOSConstraint {
    std::string comparison;            // "==", ">=", ">", "<=", "<"; any other text is never met
    std::vector<std::string> versions; // never empty after decoding

    bool operator==(const HomebrewCatalogMacOSConstraint&) const = default;
};

struct HomebrewCatalogMacOSRequirements {
    // One per operator key of the JSON object, in document order.
    std::vector<HomebrewCatalogMacOSConstraint> constraints;

    // Every constraint must hold, and a constraint holds when one of its versions does. Versions
    // are dotted decimal integers (a version with an empty or non-numeric piece holds nothing).
    // "==" compares the system's first n numbers with an n-number version (n at most 3); the
    // orderings compare element by element with missing elements counting as 0.
    [[nodiscard]] bool isSatisfied(const OperatingSystemVersion& system) const;

    bool operator==(const HomebrewCatalogMacOSRequirements&) const = default;
};

struct HomebrewCatalogDependencies {
    std::vector<HomebrewCatalogArchitectureRequirement> architectureRequirements;
    std::optional<HomebrewCatalogMacOSRequirements> macOSRequirements;

    bool operator==(const HomebrewCatalogDependencies&) const = default;
};

// One element of an `uninstall` or `zap` array.
struct HomebrewCatalogActionRecord {
    std::vector<std::string> deletePaths;        // `delete`, then `trash`
    std::vector<std::string> processIdentifiers; // accepted `quit`, then `signal` identifiers

    bool operator==(const HomebrewCatalogActionRecord&) const = default;
};

// One element of a cask's `artifacts` array; artifacts of other kinds than `app` decode empty.
struct HomebrewCatalogArtifact {
    std::vector<std::string> appNames;
    std::optional<std::string> target;
    std::vector<HomebrewCatalogActionRecord> uninstallRecords;
    std::vector<HomebrewCatalogActionRecord> zapRecords;

    bool operator==(const HomebrewCatalogArtifact&) const = default;
};

// One override block of a cask. `overriddenFields` holds the JSON keys present in the block among
// the fifteen it knows (a key present with null counts), and merging takes the block's value for
// exactly those, absent included.
struct HomebrewCatalogVariation {
    std::set<std::string> overriddenFields;
    std::optional<std::string> token;
    std::optional<std::vector<std::string>> names;
    std::optional<std::string> homepage;
    std::optional<std::string> url;
    std::optional<std::string> sha256;
    std::optional<std::string> version;
    std::optional<std::string> installedVersion;
    std::optional<std::string> bundleVersion;
    std::optional<std::string> bundleShortVersion;
    std::optional<bool> outdated;
    std::optional<bool> autoUpdates;
    std::optional<bool> deprecated;
    std::optional<bool> disabled;
    std::optional<std::vector<HomebrewCatalogArtifact>> artifacts;
    std::optional<HomebrewCatalogDependencies> dependencies;

    bool operator==(const HomebrewCatalogVariation&) const = default;
};

// The download a cask offers for this Mac.
struct HomebrewCatalogDownload {
    URL url;
    std::optional<std::string> expectedSHA256; // "sha256:" and 64 lower-case hex digits

    bool operator==(const HomebrewCatalogDownload&) const = default;
};

// A cask after the variation for this Mac, if any, was merged in.
struct HomebrewCatalogCask {
    std::string token; // empty when the document gives none
    std::optional<std::string> fullToken;
    std::optional<std::string> tap;
    std::vector<std::string> names;
    // Kept exactly as written, not trimmed.
    std::optional<std::string> homepage;
    std::optional<std::string> url;
    std::optional<std::string> sha256;
    std::optional<std::string> version;
    std::optional<std::string> installedVersion;
    std::optional<std::string> bundleVersion;
    std::optional<std::string> bundleShortVersion;
    bool outdated = false;
    bool pinned = false;
    bool autoUpdates = false;
    bool deprecated = false;
    bool disabled = false;
    std::vector<HomebrewCatalogArtifact> artifacts;
    HomebrewCatalogDependencies dependencies;

    bool operator==(const HomebrewCatalogCask&) const = default;

    // Lower is preferred among casks that claim one application: 0 for a plain token, +10 for a
    // numeric "@" suffix ("foo@2", also a bare "foo@"), +30 for a suffix naming a pre-release
    // channel ("@beta", "@developer-edition"), +20 for any other suffix; 1000 more when the cask
    // is deprecated or disabled.
    [[nodiscard]] int tokenPreferenceRank() const;

    // The build after the first comma of `version` ("1.2.3,456" gives "456"), trimmed; none when
    // there is no comma or nothing after it.
    [[nodiscard]] std::optional<std::string> versionBuildComponent() const;

    // The lower-cased identifiers of the applications the uninstall instructions quit or signal;
    // those of the zap instructions when the uninstall instructions name none.
    [[nodiscard]] std::set<std::string> quitProcessIdentifiers() const;

    // Whether the cask is made for this Mac: no architecture requirement or one that the host
    // meets, and the macOS requirement, when present, satisfied by `system`.
    [[nodiscard]] bool supportsHost(VeltraneArchitecture host,
                                    const OperatingSystemVersion& system) const;

    // The cask's download when its `url` is a secure web URL whose file name suits the host's
    // architecture, with the published digest when `sha256` is a SHA-256 value (not, say,
    // "no_check").
    [[nodiscard]] std::optional<HomebrewCatalogDownload> download(VeltraneArchitecture host) const;

    // What a catalog reports for the cask, by the cask version rules (HomebrewCaskVersion.h): the
    // offered version, never the word "latest" (none then); its build, only when it differs from
    // that version; and the offer's version metadata. The installed version of the matched
    // application, when the caller has one, can confirm a hyphenated build.
    [[nodiscard]] std::optional<std::string>
    latestVersion(const std::optional<std::string>& installedVersion) const;
    [[nodiscard]] std::optional<std::string>
    latestBuild(const std::optional<std::string>& installedVersion) const;
    [[nodiscard]] AppVersionMetadata
    versionMetadata(const std::optional<std::string>& installedVersion) const;

    // For the Creative Cloud cask only: its normalised short version when that differs from
    // `version` (or `version` is absent); none for every other cask.
    [[nodiscard]] std::optional<std::string>
    creativeCloudDisplayVersion(const std::optional<std::string>& version) const;
};

struct HomebrewCatalog {
    std::vector<HomebrewCatalogCask> casks; // document order, duplicates kept

    bool operator==(const HomebrewCatalog&) const = default;
};

// Reads a catalog document: a bare array of casks, or an object whose `casks` holds that array.
// `variationTag` selects the variation block of each cask (none: no variation applies). Throws
// JSONDecodingError when the bytes are not JSON, when the top level is neither form, or when one
// cask fails, which happens only for: an element that is not an object; a `depends_on` that is
// present and not an object; an `arch` that is present and not an array of objects; an
// architecture without a string `type` or with a non-integer `bits`; a `macos` that is not an
// object, whose value is neither a string nor an array of strings, or whose key has no version.
// The same failures inside a variation only drop that cask's variations.
[[nodiscard]] HomebrewCatalog decodeHomebrewCatalog(std::string_view bytes,
                                                    const std::optional<std::string>& variationTag);

// Reads a single-cask document (one cask object) the same way.
[[nodiscard]] HomebrewCatalogCask
decodeHomebrewCatalogCask(std::string_view bytes, const std::optional<std::string>& variationTag);

// The signal names a `signal` list mixes with application identifiers: ABRT, HUP, INT, KILL,
// QUIT, TERM, USR1, USR2.
[[nodiscard]] const std::set<std::string, std::less<>>& homebrewSignalNames();

// Where an `app` name or `target` lies: "~" is the home folder, "~/rest" lies in it, an absolute
// path stays, anything else lies in /Applications. The URL is a folder exactly when the path ends
// with ".app".
[[nodiscard]] URL homebrewArtifactURL(std::string_view path,
                                      const std::filesystem::path& homeFolder);

} // namespace veltrane
