#pragma once

// Where a curated record's update information comes from: the object under a record's
// "updateSource" (or "source") key. It is read leniently: no key is required, a missing or
// mistyped value takes the field's default, and only a value that is not a JSON object fails.
// A source may be incomplete (only an address, only an App Store number, or a type word that is
// no accepted spelling); reading then infers its type from what it gives and marks it as
// inferred, so resolvers can trust it less.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

struct CuratedCatalogUpdateSource {
    enum class SourceType {
        githubReleases,
        sparkleAppcast,
        tauriUpdater,
        softwareUpdatePropertyList,
        npmPackage,
        pypiProject,
        installomatorLabel,
        appStoreLookup,
        homebrewCask,
        vendorDownloadArtifact,
        braveVersions,
        lmStudioDownloadPage,
        consulDownloadPage,
        buildinDownloadPage,
        pCloudReleaseNotes,
        unsupported,
    };

    SourceType type = SourceType::unsupported;
    // An https address only.
    std::optional<URL> url;
    // For a GitHub source the two halves of the repository reference found while reading.
    std::optional<std::string> owner;
    std::optional<std::string> repo;
    std::optional<std::string> packageName;
    std::optional<std::string> projectName;
    std::optional<std::string> label;
    std::optional<std::string> downloadAssetName;
    std::optional<std::string> downloadAssetPattern;
    // 5 to 20 digits, found in "appID", "appId", "id" or the address.
    std::optional<std::string> appID;
    std::optional<std::string> country;
    std::optional<std::string> channel;
    std::optional<std::string> platform;
    std::optional<std::string> architecture;
    std::optional<std::string> expectedBundleIdentifier;
    std::optional<std::string> expectedTeamIdentifier;
    std::optional<std::int64_t> minimumConfidence;
    std::optional<std::int64_t> githubRepositoryID;
    bool automaticUpdateEligible = false;
    bool reviewFirstEligible = false;
    std::vector<std::string> supportedArchitectures;
    std::optional<std::string> rosettaCompatibility;
    std::optional<std::string> minimumSystemVersion;
    // The type was inferred from the address or identifier, not read from an accepted spelling.
    bool isMetadataOnlyInference = false;
    bool metadataOnly = false;

    bool operator==(const CuratedCatalogUpdateSource&) const = default;

    // Whether this source's download may run on this Mac: a listed architecture (any letter case)
    // or none listed, and a running macOS version (`systemVersion`) at least the minimum. A
    // reviewed x86_64-only vendor download marked "through_macos_27" skips the architecture test
    // on Apple silicon Macs from macOS 15.0 up to, not including, 28.0.
    [[nodiscard]] bool isCompatible(VeltraneArchitecture architecture,
                                    std::string_view systemVersion,
                                    const CuratedRecordReviews& reviews) const;
};

// The case name ("githubReleases"), for logs and messages.
[[nodiscard]] std::string_view caseName(CuratedCatalogUpdateSource::SourceType type);

// The source type an accepted spelling names, after "-" and "_" are removed and the rest is
// lower-cased ("GitHub-Releases", "github_release" and "GITHUB" all name GitHub releases). None
// for every other text; no spelling names `unsupported`.
[[nodiscard]] std::optional<CuratedCatalogUpdateSource::SourceType>
curatedSourceTypeFromSpelling(std::string_view text);

// For the keys in order: a string trimmed of white space and line breaks when something is left,
// else an integer as its decimal text; none when no key gives either. Never throws.
[[nodiscard]] std::optional<std::string>
firstTextValue(const JSONReader& reader, std::initializer_list<std::string_view> keys);

// The one failure of the curated formats' lenient readers: JSONDecodingError (typeMismatch) at
// the reader's path when its value is not an object.
void requireCatalogObject(const JSONReader& reader);

// Throws JSONDecodingError (typeMismatch) only when the value is not an object.
[[nodiscard]] CuratedCatalogUpdateSource decodeJSON(const JSONReader& reader,
                                                    std::type_identity<CuratedCatalogUpdateSource>);

} // namespace veltrane
