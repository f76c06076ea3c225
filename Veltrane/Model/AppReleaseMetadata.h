#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Veltrane/Model/AppReleaseChannel.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// General availability or pre-release.
enum class AppReleaseTrack { ga, beta };

inline constexpr auto appReleaseTrackRawValues = makeRawValueTable<AppReleaseTrack>({
    {AppReleaseTrack::ga, "GA"},
    {AppReleaseTrack::beta, "Pre-release"},
});
[[nodiscard]] inline std::string_view toRawValue(AppReleaseTrack track) {
    return appReleaseTrackRawValues.toRaw(track);
}
[[nodiscard]] inline std::optional<AppReleaseTrack>
fromRawValue(std::string_view raw, std::type_identity<AppReleaseTrack>) {
    return appReleaseTrackRawValues.fromRaw(raw);
}

// Which kind of source reported a release.
enum class AppReleaseEvidenceSource {
    appStoreCatalog,            // the App Store's public catalog
    appStoreInstalledUpdate,    // an update the App Store offers for the installed copy
    otherCatalog,               // any other catalog or feed
    publicCatalogInformational, // a public catalog, for information only
};

inline constexpr auto appReleaseEvidenceSourceRawValues =
    makeRawValueTable<AppReleaseEvidenceSource>({
        {AppReleaseEvidenceSource::appStoreCatalog, "appStoreCatalog"},
        {AppReleaseEvidenceSource::appStoreInstalledUpdate, "appStoreInstalledUpdate"},
        {AppReleaseEvidenceSource::otherCatalog, "otherCatalog"},
        {AppReleaseEvidenceSource::publicCatalogInformational, "publicCatalogInformational"},
    });
[[nodiscard]] inline std::string_view toRawValue(AppReleaseEvidenceSource source) {
    return appReleaseEvidenceSourceRawValues.toRaw(source);
}
[[nodiscard]] inline std::optional<AppReleaseEvidenceSource>
fromRawValue(std::string_view raw, std::type_identity<AppReleaseEvidenceSource>) {
    return appReleaseEvidenceSourceRawValues.fromRaw(raw);
}

// One release that a source offers.
struct AppReleaseMetadata {
    AppReleaseTrack track = AppReleaseTrack::ga;
    std::optional<AppReleaseEvidenceSource> evidenceSource{};
    std::optional<std::string> version{};
    std::optional<std::string> build{};
    // The channel name the source itself uses.
    std::optional<std::string> channel{};
    // The packaging revision of the same version.
    std::optional<std::string> packageRevision{};
    // The channel the system assigned.
    AppReleaseChannel releaseChannel = AppReleaseChannel::unknown;
    // The version of a component when it was read from another place.
    std::optional<std::string> componentVersion{};
    // The version text exactly as the source gave it.
    std::optional<std::string> rawSourceValue{};
    // The release may be offered and installed.
    bool isActionable = false;
    std::optional<URL> downloadURL{};
    std::optional<URL> releaseNotesURL{};
    std::optional<std::string> releaseNotesSummary{};

    bool operator==(const AppReleaseMetadata&) const = default;

    // The text a release is shown under: the version (before a ", build" suffix), followed by the
    // build in parentheses when there is a different one; the build alone when there is no
    // version; "Unknown" when there is neither.
    [[nodiscard]] std::string displayVersion() const;
};

void encodeJSON(JSONWriter& writer, const AppReleaseMetadata& release);
[[nodiscard]] AppReleaseMetadata decodeJSON(const JSONReader& reader,
                                            std::type_identity<AppReleaseMetadata>);

// The stable and the beta release of one update feed.
struct SparkleReleaseTracks {
    std::optional<AppReleaseMetadata> stable{};
    std::optional<AppReleaseMetadata> beta{};

    bool operator==(const SparkleReleaseTracks&) const = default;
};

void encodeJSON(JSONWriter& writer, const SparkleReleaseTracks& tracks);
[[nodiscard]] SparkleReleaseTracks decodeJSON(const JSONReader& reader,
                                              std::type_identity<SparkleReleaseTracks>);

} // namespace veltrane

template <>
struct std::hash<veltrane::AppReleaseMetadata> {
    std::size_t operator()(const veltrane::AppReleaseMetadata& release) const;
};

template <>
struct std::hash<veltrane::SparkleReleaseTracks> {
    std::size_t operator()(const veltrane::SparkleReleaseTracks& tracks) const;
};
