#include "Veltrane/Model/AppReleaseMetadata.h"

#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

namespace {

// Shown for a release without any version; a placeholder, not a translated word.
constexpr std::string_view unknownDisplayVersion = "Unknown";

} // namespace

std::string AppReleaseMetadata::displayVersion() const {
    if (version) {
        std::string shown = trimmedVersionBeforeComma(*version);
        if (build) {
            const std::string shownBuild = trimmedVersionBeforeComma(*build);
            if (shownBuild != shown) {
                shown += " (" + shownBuild + ")";
            }
        }
        return shown;
    }
    if (build) {
        return trimmedVersionBeforeComma(*build);
    }
    return std::string(unknownDisplayVersion);
}

void encodeJSON(JSONWriter& writer, const AppReleaseMetadata& release) {
    writer.field("track", release.track);
    writer.field("evidenceSource", release.evidenceSource);
    writer.field("version", release.version);
    writer.field("build", release.build);
    writer.field("channel", release.channel);
    writer.field("packageRevision", release.packageRevision);
    writer.field("releaseChannel", release.releaseChannel);
    writer.field("componentVersion", release.componentVersion);
    writer.field("rawSourceValue", release.rawSourceValue);
    writer.field("isActionable", release.isActionable);
    writer.field("downloadURL", release.downloadURL);
    writer.field("releaseNotesURL", release.releaseNotesURL);
    writer.field("releaseNotesSummary", release.releaseNotesSummary);
}

AppReleaseMetadata decodeJSON(const JSONReader& reader, std::type_identity<AppReleaseMetadata>) {
    return AppReleaseMetadata{
        .track = reader.field<AppReleaseTrack>("track"),
        .evidenceSource = reader.optionalField<AppReleaseEvidenceSource>("evidenceSource"),
        .version = reader.optionalField<std::string>("version"),
        .build = reader.optionalField<std::string>("build"),
        .channel = reader.optionalField<std::string>("channel"),
        .packageRevision = reader.optionalField<std::string>("packageRevision"),
        .releaseChannel = reader.field<AppReleaseChannel>("releaseChannel"),
        .componentVersion = reader.optionalField<std::string>("componentVersion"),
        .rawSourceValue = reader.optionalField<std::string>("rawSourceValue"),
        .isActionable = reader.field<bool>("isActionable"),
        .downloadURL = reader.optionalField<URL>("downloadURL"),
        .releaseNotesURL = reader.optionalField<URL>("releaseNotesURL"),
        .releaseNotesSummary = reader.optionalField<std::string>("releaseNotesSummary"),
    };
}

void encodeJSON(JSONWriter& writer, const SparkleReleaseTracks& tracks) {
    writer.field("stable", tracks.stable);
    writer.field("beta", tracks.beta);
}

SparkleReleaseTracks decodeJSON(const JSONReader& reader,
                                std::type_identity<SparkleReleaseTracks>) {
    return SparkleReleaseTracks{
        .stable = reader.optionalField<AppReleaseMetadata>("stable"),
        .beta = reader.optionalField<AppReleaseMetadata>("beta"),
    };
}

} // namespace veltrane

std::size_t std::hash<veltrane::AppReleaseMetadata>::operator()(
    const veltrane::AppReleaseMetadata& release) const {
    return veltrane::hashFields(release.track, release.evidenceSource, release.version,
                                release.build, release.channel, release.packageRevision,
                                release.releaseChannel, release.componentVersion,
                                release.rawSourceValue, release.isActionable, release.downloadURL,
                                release.releaseNotesURL, release.releaseNotesSummary);
}

std::size_t std::hash<veltrane::SparkleReleaseTracks>::operator()(
    const veltrane::SparkleReleaseTracks& tracks) const {
    return veltrane::hashFields(tracks.stable, tracks.beta);
}
