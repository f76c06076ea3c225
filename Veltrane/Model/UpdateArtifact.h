#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// Notarization result known for an update file. The inventory item names it
// `AppInventoryItem::ArtifactNotarizationStatus`; it lives here, at namespace scope, because the
// item holds artifacts and so this header cannot see the item.
enum class ArtifactNotarizationStatus { unverified, notarized, notNotarized, failed };

inline constexpr std::array<ArtifactNotarizationStatus, 4> allArtifactNotarizationStatuses = {
    ArtifactNotarizationStatus::unverified, ArtifactNotarizationStatus::notarized,
    ArtifactNotarizationStatus::notNotarized, ArtifactNotarizationStatus::failed};

inline constexpr auto artifactNotarizationStatusRawValues =
    makeRawValueTable<ArtifactNotarizationStatus>({
        {ArtifactNotarizationStatus::unverified, "unverified"},
        {ArtifactNotarizationStatus::notarized, "notarized"},
        {ArtifactNotarizationStatus::notNotarized, "not_notarized"},
        {ArtifactNotarizationStatus::failed, "failed"},
    });
[[nodiscard]] inline std::string_view toRawValue(ArtifactNotarizationStatus status) {
    return artifactNotarizationStatusRawValues.toRaw(status);
}
[[nodiscard]] inline std::optional<ArtifactNotarizationStatus>
fromRawValue(std::string_view raw, std::type_identity<ArtifactNotarizationStatus>) {
    return artifactNotarizationStatusRawValues.fromRaw(raw);
}

// The architecture of the build inside a downloadable file.
enum class UpdateArtifactArchitecture {
    arm64,           // Apple-silicon build
    x86_64,          // Intel build
    universal,       // universal build
    universalArm64,  // universal build listed for Apple-silicon Macs
    universalX86_64, // universal build listed for Intel Macs
    unspecified,     // not stated by the publisher; checked when the file is installed
};

inline constexpr std::array<UpdateArtifactArchitecture, 6> allUpdateArtifactArchitectures = {
    UpdateArtifactArchitecture::arm64,           UpdateArtifactArchitecture::x86_64,
    UpdateArtifactArchitecture::universal,       UpdateArtifactArchitecture::universalArm64,
    UpdateArtifactArchitecture::universalX86_64, UpdateArtifactArchitecture::unspecified};

inline constexpr auto updateArtifactArchitectureRawValues =
    makeRawValueTable<UpdateArtifactArchitecture>({
        {UpdateArtifactArchitecture::arm64, "arm64"},
        {UpdateArtifactArchitecture::x86_64, "x86_64"},
        {UpdateArtifactArchitecture::universal, "universal"},
        {UpdateArtifactArchitecture::universalArm64, "universal_arm64"},
        {UpdateArtifactArchitecture::universalX86_64, "universal_x86_64"},
        {UpdateArtifactArchitecture::unspecified, "unspecified"},
    });
[[nodiscard]] inline std::string_view toRawValue(UpdateArtifactArchitecture architecture) {
    return updateArtifactArchitectureRawValues.toRaw(architecture);
}
[[nodiscard]] inline std::optional<UpdateArtifactArchitecture>
fromRawValue(std::string_view raw, std::type_identity<UpdateArtifactArchitecture>) {
    return updateArtifactArchitectureRawValues.fromRaw(raw);
}

// Whether a file of this architecture runs without translation on the host. An unspecified file
// is assumed to on any known host; the install-time check has the last word.
[[nodiscard]] bool runsNatively(UpdateArtifactArchitecture architecture, VeltraneArchitecture host);
// Like runsNatively, except that an unspecified file never matches a host.
[[nodiscard]] bool matchesHost(UpdateArtifactArchitecture architecture, VeltraneArchitecture host);
// Whether a file of `architecture` is acceptable where `required` was asked for: the same build or
// any universal one; a request for a universal build accepts only universal builds; an
// unspecified request accepts any stated architecture but not another unspecified file.
[[nodiscard]] bool satisfies(UpdateArtifactArchitecture architecture,
                             UpdateArtifactArchitecture required);
// The universal listings fold into `universal`; every other case stays as it is.
[[nodiscard]] UpdateArtifactArchitecture family(UpdateArtifactArchitecture architecture);
// The label of the architecture in the installer picker, localized: "Native (Recommended)",
// "Apple Silicon", "Intel", "Universal" or "Publisher Default".
[[nodiscard]] std::string choiceTitle(UpdateArtifactArchitecture architecture,
                                      VeltraneArchitecture host);

// Whether a file may be selected and downloaded here.
enum class UpdateArtifactDisposition {
    automatic,     // may be selected and downloaded
    reviewFirst,   // only when its expected SHA-256 digest is known
    vendorManaged, // the vendor manages it; never selected or downloaded here
    informational, // listed for information only
};

inline constexpr std::array<UpdateArtifactDisposition, 4> allUpdateArtifactDispositions = {
    UpdateArtifactDisposition::automatic, UpdateArtifactDisposition::reviewFirst,
    UpdateArtifactDisposition::vendorManaged, UpdateArtifactDisposition::informational};

inline constexpr auto updateArtifactDispositionRawValues =
    makeRawValueTable<UpdateArtifactDisposition>({
        {UpdateArtifactDisposition::automatic, "automatic"},
        {UpdateArtifactDisposition::reviewFirst, "reviewFirst"},
        {UpdateArtifactDisposition::vendorManaged, "vendorManaged"},
        {UpdateArtifactDisposition::informational, "informational"},
    });
[[nodiscard]] inline std::string_view toRawValue(UpdateArtifactDisposition disposition) {
    return updateArtifactDispositionRawValues.toRaw(disposition);
}
[[nodiscard]] inline std::optional<UpdateArtifactDisposition>
fromRawValue(std::string_view raw, std::type_identity<UpdateArtifactDisposition>) {
    return updateArtifactDispositionRawValues.fromRaw(raw);
}

// What vouches for a file.
enum class UpdateArtifactEvidence {
    embeddedPublisherMetadata,   // metadata the publisher embedded
    githubPublishedDigest,       // the digest GitHub publishes for a release asset
    immutableRepositoryIdentity, // an immutable repository identity
    reviewedCatalog,             // a reviewed catalog entry
    notarizationAssessment,      // a notarization assessment
    sparkleArchiveSignature,     // a signature from a Sparkle feed
    vendorArchiveSignature,      // the vendor's signature of the archive
};

inline constexpr std::array<UpdateArtifactEvidence, 7> allUpdateArtifactEvidence = {
    UpdateArtifactEvidence::embeddedPublisherMetadata,
    UpdateArtifactEvidence::githubPublishedDigest,
    UpdateArtifactEvidence::immutableRepositoryIdentity,
    UpdateArtifactEvidence::reviewedCatalog,
    UpdateArtifactEvidence::notarizationAssessment,
    UpdateArtifactEvidence::sparkleArchiveSignature,
    UpdateArtifactEvidence::vendorArchiveSignature};

inline constexpr auto updateArtifactEvidenceRawValues = makeRawValueTable<UpdateArtifactEvidence>({
    {UpdateArtifactEvidence::embeddedPublisherMetadata, "embeddedPublisherMetadata"},
    {UpdateArtifactEvidence::githubPublishedDigest, "githubPublishedDigest"},
    {UpdateArtifactEvidence::immutableRepositoryIdentity, "immutableRepositoryIdentity"},
    {UpdateArtifactEvidence::reviewedCatalog, "reviewedCatalog"},
    {UpdateArtifactEvidence::notarizationAssessment, "notarizationAssessment"},
    {UpdateArtifactEvidence::sparkleArchiveSignature, "sparkleArchiveSignature"},
    {UpdateArtifactEvidence::vendorArchiveSignature, "vendorArchiveSignature"},
});
[[nodiscard]] inline std::string_view toRawValue(UpdateArtifactEvidence evidence) {
    return updateArtifactEvidenceRawValues.toRaw(evidence);
}
[[nodiscard]] inline std::optional<UpdateArtifactEvidence>
fromRawValue(std::string_view raw, std::type_identity<UpdateArtifactEvidence>) {
    return updateArtifactEvidenceRawValues.fromRaw(raw);
}

// One downloadable file of a release and what vouches for it. Sources that know several files for
// one release list them; the one chosen for this Mac becomes the item's offered download.
struct UpdateArtifact {
    UpdateArtifactArchitecture architecture = UpdateArtifactArchitecture::unspecified;
    std::optional<URL> downloadURL{}; // absent for a file that is only listed
    std::optional<std::string> expectedSHA256{};
    std::optional<std::string> publisherChecksum{};
    std::optional<std::string> sparkleArchiveSignature{};    // EdDSA, from a Sparkle feed
    std::optional<std::string> sparkleArchiveDSASignature{}; // DSA, from a Sparkle feed
    std::optional<std::int64_t> sparkleArchiveLength{};      // bytes, as the feed declares
    std::optional<std::string> vendorArchiveSignature{};
    std::optional<std::string> version{};
    std::optional<std::string> build{};
    bool requiresAssistedInstall = false; // needs the user or the publisher's installer
    std::optional<ArtifactNotarizationStatus> notarizationStatus{};
    bool isGitHubReleaseSource = false; // a GitHub release asset, not a publisher download
    UpdateArtifactDisposition disposition = UpdateArtifactDisposition::automatic;
    std::set<UpdateArtifactEvidence> evidence{};

    // What a source passes to `make`: the same fields, the architecture optional.
    struct Fields {
        std::optional<UpdateArtifactArchitecture> architecture{};
        std::optional<URL> downloadURL{};
        std::optional<std::string> expectedSHA256{};
        std::optional<std::string> publisherChecksum{};
        std::optional<std::string> sparkleArchiveSignature{};
        std::optional<std::string> sparkleArchiveDSASignature{};
        std::optional<std::int64_t> sparkleArchiveLength{};
        std::optional<std::string> vendorArchiveSignature{};
        std::optional<std::string> version{};
        std::optional<std::string> build{};
        bool requiresAssistedInstall = false;
        std::optional<ArtifactNotarizationStatus> notarizationStatus{};
        bool isGitHubReleaseSource = false;
        UpdateArtifactDisposition disposition = UpdateArtifactDisposition::automatic;
        std::set<UpdateArtifactEvidence> evidence{};
    };

    // Builds an artifact from what a source read, cleaned: a missing architecture is inferred from
    // the download's file name; an expected digest is kept (trimmed, not normalised) only when it
    // is a SHA-256 digest, with or without a "sha256:" prefix; the other texts are trimmed and
    // dropped when empty. Decoding does not clean.
    [[nodiscard]] static UpdateArtifact make(Fields fields);

    // The architecture a file name names: universal when it says so; Apple silicon or Intel when
    // it names exactly one of them; unspecified otherwise.
    [[nodiscard]] static UpdateArtifactArchitecture inferArchitecture(std::string_view fileName);

    // A text made of every field, so two artifacts with one identifier are interchangeable; the
    // picker hands it back when the user chooses a file.
    [[nodiscard]] std::string id() const;

    // Whether the file may be selected and downloaded: it has a download location and is
    // automatic, or review-first with a known expected digest.
    [[nodiscard]] bool isAvailable() const;

    // The artifacts that may be used on `host`, best first (stable among equals). An Intel file
    // is used on Apple silicon only with `allowsIntelOnAppleSilicon`, and then last; a file of
    // unstated architecture only from a secure web location. When the installed copy is universal
    // (its architecture names name both), universal files come first; otherwise the host's own.
    [[nodiscard]] static std::vector<UpdateArtifact>
    makeArtifacts(std::span<const UpdateArtifact> artifacts, VeltraneArchitecture host,
                  std::span<const std::string> installedArchitectures,
                  bool allowsIntelOnAppleSilicon);

    bool operator==(const UpdateArtifact&) const = default;
};

void encodeJSON(JSONWriter& writer, const UpdateArtifact& artifact);
[[nodiscard]] UpdateArtifact decodeJSON(const JSONReader& reader,
                                        std::type_identity<UpdateArtifact>);

// The identity of an item's offered file. Downloads, verifications and installs record it and
// count only while the item's current fingerprint still matches.
struct UpdateArtifactFingerprint {
    std::optional<std::string> selectedArtifactID{};
    std::optional<URL> downloadURL{};
    std::optional<std::string> expectedSHA256{};
    std::optional<std::string> publisherChecksum{};
    std::optional<std::string> sparkleArchiveSignature{};
    std::optional<std::string> sparkleArchiveDSASignature{};
    std::optional<std::int64_t> sparkleArchiveLength{};
    std::optional<UpdateArtifactArchitecture> architecture{};
    std::optional<std::string> version{};
    std::optional<std::string> build{};
    bool requiresAssistedInstall = false;
    std::optional<ArtifactNotarizationStatus> notarizationStatus{};
    std::string updateChannel{}; // the raw value of the item's update channel

    // Equal, or `recorded` lacks the artifact identifier and agrees in everything else: a
    // fingerprint recorded before the identifier was known still matches the same offer.
    [[nodiscard]] bool matches(const UpdateArtifactFingerprint& recorded) const;

    bool operator==(const UpdateArtifactFingerprint&) const = default;
};

void encodeJSON(JSONWriter& writer, const UpdateArtifactFingerprint& fingerprint);
[[nodiscard]] UpdateArtifactFingerprint decodeJSON(const JSONReader& reader,
                                                   std::type_identity<UpdateArtifactFingerprint>);

// Why a file the user picked cannot be used.
class UpdateArtifactSelectionError : public Error {
public:
    enum class Kind {
        unknownArtifact,
        unavailableArtifact,
        unverifiableArtifactArchitecture,
        incompatibleArtifact,
    };

    explicit UpdateArtifactSelectionError(Kind kind);

    [[nodiscard]] Kind kind() const { return kind_; }

    // The localized sentence for the case, which is also `what()`.
    [[nodiscard]] static std::string message(Kind kind);

private:
    Kind kind_;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::UpdateArtifact> {
    std::size_t operator()(const veltrane::UpdateArtifact& artifact) const;
};

template <>
struct std::hash<veltrane::UpdateArtifactFingerprint> {
    std::size_t operator()(const veltrane::UpdateArtifactFingerprint& fingerprint) const;
};
