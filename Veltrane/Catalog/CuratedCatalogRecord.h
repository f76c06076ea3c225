#pragma once

// The curated catalog document: one record per covered application, read from the catalog that
// ships with the application and from the hosted catalog's answers. Records are read leniently:
// each key on its own, a missing or mistyped value giving the field's default; a record fails
// only when it is not a JSON object. The system reads these formats and never writes them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/HomebrewAdoptionCandidate.h"
#include "Veltrane/Model/ReviewedInstalledExecutable.h"
#include "Veltrane/Model/UpdateArtifact.h"
#include "Veltrane/Model/UpdatePublisherIdentity.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// The deployment setting that holds FxFactory's reviewed team identifier.
inline constexpr std::string_view fxFactoryTeamIdentifierSettingName = "fxFactory.teamIdentifier";

// Reviewed values the record reader compares against. An absent value switches its rule off.
struct CuratedCatalogReadingRules {
    // FxFactory's team identifier: its verified records get the build date appended to the build.
    std::optional<std::string> fxFactoryTeamIdentifier;
};

struct CuratedCatalogRecord {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::optional<std::string> latestVersion;
    std::optional<std::string> latestBuild;
    // Present whenever the key is: only "arm64", "x86_64" and "universal" with dotted digits.
    std::optional<std::map<std::string, std::string>> latestBuildByArchitecture;
    // Kept only when it names the record's own version and build.
    std::optional<AppVersionMetadata> versionMetadata;
    std::optional<std::string> publicLatestVersion;
    std::optional<std::string> publicLatestBuild;
    std::optional<URL> downloadURL; // https only
    std::optional<UpdateArtifactArchitecture> downloadArchitecture;
    // Keys lower-cased; https addresses only.
    std::map<std::string, URL> downloadURLsByArchitecture;
    std::optional<std::string> expectedSHA256; // as written
    std::map<std::string, std::string> downloadSHA256ByArchitecture;
    std::optional<std::string> sparkleArchiveSignature;
    std::optional<std::string> sparkleArchiveDSASignature;
    std::optional<std::int64_t> sparkleArchiveLength;
    std::optional<URL> releaseNotesURL; // http or https
    std::optional<std::string> releaseNotesSummary;
    std::optional<URL> homepageURL; // http or https
    std::optional<std::string> teamIdentifier;
    std::optional<std::int64_t> confidence;
    std::optional<std::string> artifactVerificationStatus;
    std::optional<std::string> artifactNotarizationStatus;
    std::optional<CuratedCatalogUpdateSource> updateSource;
    AppInventoryItem::UpdateChannel updateChannel = AppInventoryItem::UpdateChannel::direct;
    std::optional<std::string> homebrewCaskToken;
    std::optional<std::string> homebrewCaskVersion;
    bool homebrewCaskOutdated = false;
    bool homebrewCaskAutoUpdates = false;
    std::optional<HomebrewAdoptionCandidate> homebrewAdoptionCandidate;
    std::optional<AppVersionDisplayPolicy> versionDisplayPolicy; // key "versionDisplay"
    std::vector<CatalogVersionEquivalence> versionEquivalences;
    bool suppressesAppcastChecks = false;
    bool requiresAssistedInstall = false;
    std::optional<CatalogUpdatePolicy> updatePolicy;
    std::optional<CatalogItemSupport> itemSupport;
    std::vector<ReviewedInstalledExecutable> reviewedInstalledExecutables;

    bool operator==(const CuratedCatalogRecord&) const = default;

    // Whether the record's direct download may be offered as an update file: a file whose
    // extension (lower-cased) is allowed when a team identifier is given, or else only the
    // reviewed NetBird package of the record's version.
    [[nodiscard]] bool acceptsDirectDownload(const URL& downloadURL,
                                             const std::set<std::string>& allowedExtensions,
                                             std::string_view bundleIdentifier,
                                             const std::optional<std::string>& teamIdentifier,
                                             const CuratedRecordReviews& reviews) const;

    // The publisher identity that vouches for an automatically installed GitHub release: only for
    // an automatic-update GitHub source with a repository ID, a zip, dmg or 7z download of the
    // named repository's releases, a digest and a team identifier; for the provider `hosted`
    // only when the record qualifies for automatic releases. The identity's own checks apply.
    [[nodiscard]] std::optional<UpdatePublisherIdentity>
    gitHubPublisherIdentity(const std::optional<std::string>& repositoryFullName,
                            const std::optional<URL>& downloadURL,
                            const std::optional<std::string>& expectedSHA256,
                            const std::optional<std::string>& teamIdentifier,
                            CatalogEntry::Provider provider, bool automaticReleaseQualified,
                            std::string_view bundleIdentifier) const;

    // The catalog entry this record stands for on this Mac, stamped with `provider`, from the
    // record's reviewed values and what its update source announced (`metadata`). Pure: it reads
    // nothing but its arguments; `reviews` carries the reviewed tables the rules consult.
    [[nodiscard]] CatalogEntry catalogEntry(CatalogEntry::Provider provider,
                                            std::string_view bundleIdentifier,
                                            VeltraneArchitecture architecture,
                                            std::string_view systemVersion,
                                            const std::optional<ResolvedCatalogMetadata>& metadata,
                                            const CuratedRecordReviews& reviews) const;
};

// The document form with the records under "applications".
struct CuratedCatalogEnvelope {
    std::vector<CuratedCatalogRecord> applications;

    bool operator==(const CuratedCatalogEnvelope&) const = default;
};

// Throws JSONDecodingError (typeMismatch) only when the value is not an object.
[[nodiscard]] CuratedCatalogRecord
readCuratedCatalogRecord(const JSONReader& reader, const CuratedCatalogReadingRules& rules);

// Throws JSONDecodingError when "applications" is missing, is not an array, or holds an element
// that is not an object.
[[nodiscard]] CuratedCatalogEnvelope
readCuratedCatalogEnvelope(const JSONReader& reader, const CuratedCatalogReadingRules& rules);

// The envelope in JSON text; also throws JSONDecodingError (dataCorrupted) for text that is not
// JSON.
[[nodiscard]] CuratedCatalogEnvelope
decodeCuratedCatalogEnvelope(const Data& data, const CuratedCatalogReadingRules& rules);

} // namespace veltrane
