#include "Veltrane/Model/UpdateArtifact.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "Veltrane/Model/GitHubReleaseRules.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr char identifierSeparator = '|';
constexpr char evidenceSeparator = ',';
// Stands for the download location of a file that is only listed.
constexpr std::string_view identifierWithoutDownload = "vendor-managed";

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string result = text::trimmed(*value);
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// The caller's text, trimmed, when it is a SHA-256 digest; absent otherwise. The normalised form
// is only the test: installers compare against the text the source gave.
std::optional<std::string> acceptedDigest(const std::optional<std::string>& digest) {
    if (!digest || !normalizedGitHubDigest(std::string_view(*digest))) {
        return std::nullopt;
    }
    return text::trimmed(*digest);
}

void appendPart(std::string& identifier, std::string_view part) {
    identifier.push_back(identifierSeparator);
    identifier.append(part);
}

std::string_view textOrEmpty(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
}

std::string_view selectionErrorCaseName(UpdateArtifactSelectionError::Kind kind) {
    switch (kind) {
    case UpdateArtifactSelectionError::Kind::unknownArtifact:
        return "unknownArtifact";
    case UpdateArtifactSelectionError::Kind::unavailableArtifact:
        return "unavailableArtifact";
    case UpdateArtifactSelectionError::Kind::unverifiableArtifactArchitecture:
        return "unverifiableArtifactArchitecture";
    case UpdateArtifactSelectionError::Kind::incompatibleArtifact:
        return "incompatibleArtifact";
    }
    return "unknownArtifact";
}

} // namespace

UpdateArtifact UpdateArtifact::make(Fields fields) {
    UpdateArtifact artifact;
    artifact.architecture =
        fields.architecture
            ? *fields.architecture
            : inferArchitecture(fields.downloadURL ? fields.downloadURL->lastPathComponent() : "");
    artifact.downloadURL = std::move(fields.downloadURL);
    artifact.expectedSHA256 = acceptedDigest(fields.expectedSHA256);
    artifact.publisherChecksum = trimmedNonEmpty(fields.publisherChecksum);
    artifact.sparkleArchiveSignature = trimmedNonEmpty(fields.sparkleArchiveSignature);
    artifact.sparkleArchiveDSASignature = trimmedNonEmpty(fields.sparkleArchiveDSASignature);
    artifact.sparkleArchiveLength = fields.sparkleArchiveLength;
    artifact.vendorArchiveSignature = trimmedNonEmpty(fields.vendorArchiveSignature);
    artifact.version = trimmedNonEmpty(fields.version);
    artifact.build = trimmedNonEmpty(fields.build);
    artifact.requiresAssistedInstall = fields.requiresAssistedInstall;
    artifact.notarizationStatus = fields.notarizationStatus;
    artifact.isGitHubReleaseSource = fields.isGitHubReleaseSource;
    artifact.disposition = fields.disposition;
    artifact.evidence = std::move(fields.evidence);
    return artifact;
}

std::string UpdateArtifact::id() const {
    std::string identifier =
        downloadURL ? downloadURL->absoluteString() : std::string(identifierWithoutDownload);
    appendPart(identifier, toRawValue(architecture));
    appendPart(identifier, textOrEmpty(expectedSHA256));
    appendPart(identifier, textOrEmpty(publisherChecksum));
    appendPart(identifier, textOrEmpty(sparkleArchiveSignature));
    appendPart(identifier, textOrEmpty(sparkleArchiveDSASignature));
    appendPart(identifier, sparkleArchiveLength ? std::to_string(*sparkleArchiveLength) : "");
    appendPart(identifier, textOrEmpty(vendorArchiveSignature));
    appendPart(identifier, textOrEmpty(version));
    appendPart(identifier, textOrEmpty(build));
    appendPart(identifier, requiresAssistedInstall ? "assisted" : "automatic");
    appendPart(identifier, notarizationStatus ? toRawValue(*notarizationStatus) : "");
    appendPart(identifier, isGitHubReleaseSource ? "github" : "publisher");
    appendPart(identifier, toRawValue(disposition));

    std::vector<std::string_view> evidenceNames;
    evidenceNames.reserve(evidence.size());
    for (const UpdateArtifactEvidence kind : evidence) {
        evidenceNames.push_back(toRawValue(kind));
    }
    std::sort(evidenceNames.begin(), evidenceNames.end());
    identifier.push_back(identifierSeparator);
    for (std::size_t index = 0; index < evidenceNames.size(); ++index) {
        if (index > 0) {
            identifier.push_back(evidenceSeparator);
        }
        identifier.append(evidenceNames[index]);
    }
    return identifier;
}

bool UpdateArtifact::isAvailable() const {
    if (!downloadURL) {
        return false;
    }
    switch (disposition) {
    case UpdateArtifactDisposition::automatic:
        return true;
    case UpdateArtifactDisposition::reviewFirst:
        return expectedSHA256.has_value();
    case UpdateArtifactDisposition::vendorManaged:
    case UpdateArtifactDisposition::informational:
        return false;
    }
    return false;
}

void encodeJSON(JSONWriter& writer, const UpdateArtifact& artifact) {
    writer.field("architecture", artifact.architecture);
    writer.field("downloadURL", artifact.downloadURL);
    writer.field("expectedSHA256", artifact.expectedSHA256);
    writer.field("publisherChecksum", artifact.publisherChecksum);
    writer.field("sparkleArchiveSignature", artifact.sparkleArchiveSignature);
    writer.field("sparkleArchiveDSASignature", artifact.sparkleArchiveDSASignature);
    writer.field("sparkleArchiveLength", artifact.sparkleArchiveLength);
    writer.field("vendorArchiveSignature", artifact.vendorArchiveSignature);
    writer.field("version", artifact.version);
    writer.field("build", artifact.build);
    writer.field("requiresAssistedInstall", artifact.requiresAssistedInstall);
    writer.field("notarizationStatus", artifact.notarizationStatus);
    writer.field("isGitHubReleaseSource", artifact.isGitHubReleaseSource);
    writer.field("disposition", artifact.disposition);
    writer.field("evidence", artifact.evidence);
}

UpdateArtifact decodeJSON(const JSONReader& reader, std::type_identity<UpdateArtifact>) {
    return UpdateArtifact{
        .architecture = reader.field<UpdateArtifactArchitecture>("architecture"),
        .downloadURL = reader.optionalField<URL>("downloadURL"),
        .expectedSHA256 = reader.optionalField<std::string>("expectedSHA256"),
        .publisherChecksum = reader.optionalField<std::string>("publisherChecksum"),
        .sparkleArchiveSignature = reader.optionalField<std::string>("sparkleArchiveSignature"),
        .sparkleArchiveDSASignature =
            reader.optionalField<std::string>("sparkleArchiveDSASignature"),
        .sparkleArchiveLength = reader.optionalField<std::int64_t>("sparkleArchiveLength"),
        .vendorArchiveSignature = reader.optionalField<std::string>("vendorArchiveSignature"),
        .version = reader.optionalField<std::string>("version"),
        .build = reader.optionalField<std::string>("build"),
        .requiresAssistedInstall = reader.field<bool>("requiresAssistedInstall"),
        .notarizationStatus =
            reader.optionalField<ArtifactNotarizationStatus>("notarizationStatus"),
        .isGitHubReleaseSource = reader.field<bool>("isGitHubReleaseSource"),
        .disposition = reader.field<UpdateArtifactDisposition>("disposition"),
        .evidence = reader.field<std::set<UpdateArtifactEvidence>>("evidence"),
    };
}

bool UpdateArtifactFingerprint::matches(const UpdateArtifactFingerprint& recorded) const {
    if (*this == recorded) {
        return true;
    }
    if (recorded.selectedArtifactID) {
        return false;
    }
    UpdateArtifactFingerprint withIdentifier = recorded;
    withIdentifier.selectedArtifactID = selectedArtifactID;
    return *this == withIdentifier;
}

void encodeJSON(JSONWriter& writer, const UpdateArtifactFingerprint& fingerprint) {
    writer.field("selectedArtifactID", fingerprint.selectedArtifactID);
    writer.field("downloadURL", fingerprint.downloadURL);
    writer.field("expectedSHA256", fingerprint.expectedSHA256);
    writer.field("publisherChecksum", fingerprint.publisherChecksum);
    writer.field("sparkleArchiveSignature", fingerprint.sparkleArchiveSignature);
    writer.field("sparkleArchiveDSASignature", fingerprint.sparkleArchiveDSASignature);
    writer.field("sparkleArchiveLength", fingerprint.sparkleArchiveLength);
    writer.field("architecture", fingerprint.architecture);
    writer.field("version", fingerprint.version);
    writer.field("build", fingerprint.build);
    writer.field("requiresAssistedInstall", fingerprint.requiresAssistedInstall);
    writer.field("notarizationStatus", fingerprint.notarizationStatus);
    writer.field("updateChannel", fingerprint.updateChannel);
}

UpdateArtifactFingerprint decodeJSON(const JSONReader& reader,
                                     std::type_identity<UpdateArtifactFingerprint>) {
    return UpdateArtifactFingerprint{
        .selectedArtifactID = reader.optionalField<std::string>("selectedArtifactID"),
        .downloadURL = reader.optionalField<URL>("downloadURL"),
        .expectedSHA256 = reader.optionalField<std::string>("expectedSHA256"),
        .publisherChecksum = reader.optionalField<std::string>("publisherChecksum"),
        .sparkleArchiveSignature = reader.optionalField<std::string>("sparkleArchiveSignature"),
        .sparkleArchiveDSASignature =
            reader.optionalField<std::string>("sparkleArchiveDSASignature"),
        .sparkleArchiveLength = reader.optionalField<std::int64_t>("sparkleArchiveLength"),
        .architecture = reader.optionalField<UpdateArtifactArchitecture>("architecture"),
        .version = reader.optionalField<std::string>("version"),
        .build = reader.optionalField<std::string>("build"),
        .requiresAssistedInstall = reader.field<bool>("requiresAssistedInstall"),
        .notarizationStatus =
            reader.optionalField<ArtifactNotarizationStatus>("notarizationStatus"),
        .updateChannel = reader.field<std::string>("updateChannel"),
    };
}

UpdateArtifactSelectionError::UpdateArtifactSelectionError(Kind kind)
    : Error(message(kind), std::string(selectionErrorCaseName(kind)))
    , kind_(kind) {}

std::string UpdateArtifactSelectionError::message(Kind kind) {
    switch (kind) {
    case Kind::unknownArtifact:
        return localized(
            "That installer is no longer available. Refresh the application and try again.");
    case Kind::unavailableArtifact:
        return localized(
            "That installer does not have enough verification evidence to be selected.");
    case Kind::unverifiableArtifactArchitecture:
        return localized("That installer cannot be downloaded securely for an install-time "
                         "compatibility check.");
    case Kind::incompatibleArtifact:
        return localized("That installer is not compatible with this Mac.");
    }
    return localized(
        "That installer is no longer available. Refresh the application and try again.");
}

} // namespace veltrane

std::size_t
std::hash<veltrane::UpdateArtifact>::operator()(const veltrane::UpdateArtifact& artifact) const {
    return veltrane::hashFields(
        artifact.architecture, artifact.downloadURL, artifact.expectedSHA256,
        artifact.publisherChecksum, artifact.sparkleArchiveSignature,
        artifact.sparkleArchiveDSASignature, artifact.sparkleArchiveLength,
        artifact.vendorArchiveSignature, artifact.version, artifact.build,
        artifact.requiresAssistedInstall, artifact.notarizationStatus,
        artifact.isGitHubReleaseSource, artifact.disposition, artifact.evidence);
}

std::size_t std::hash<veltrane::UpdateArtifactFingerprint>::operator()(
    const veltrane::UpdateArtifactFingerprint& fingerprint) const {
    return veltrane::hashFields(
        fingerprint.selectedArtifactID, fingerprint.downloadURL, fingerprint.expectedSHA256,
        fingerprint.publisherChecksum, fingerprint.sparkleArchiveSignature,
        fingerprint.sparkleArchiveDSASignature, fingerprint.sparkleArchiveLength,
        fingerprint.architecture, fingerprint.version, fingerprint.build,
        fingerprint.requiresAssistedInstall, fingerprint.notarizationStatus,
        fingerprint.updateChannel);
}
