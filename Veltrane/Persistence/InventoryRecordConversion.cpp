#include "Veltrane/Persistence/InventoryRecordConversion.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string_view>
#include <utility>

#include "Veltrane/Model/AppInventoryItemPresentation.h"
#include "Veltrane/Model/InstalledApplicationIdentityRules.h"
#include "Veltrane/Model/UpdateEvidence.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Persistence/StoredRecordRestoration.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view homebrewFormulaPathPrefix = identity_key::homebrewFormulaPathPrefix;

// The nested values are written by the default coder. Anything that cannot be encoded (a
// non-finite number, text that is not UTF-8) is stored absent: the record is still worth keeping.
template <class Optional>
std::optional<Data> encodedNested(const Optional& value) {
    if (!value) {
        return std::nullopt;
    }
    try {
        return encodeToData(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Stored data that no longer decodes (another build's format, a damaged row) is read as absent.
template <class T>
std::optional<T> decodedNested(const std::optional<Data>& data) {
    if (!data) {
        return std::nullopt;
    }
    try {
        return decodeFromData<T>(*data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> absoluteText(const std::optional<URL>& url) {
    return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
}

std::optional<std::string> filePath(const std::optional<URL>& url) {
    return url ? std::optional<std::string>(url->path()) : std::nullopt;
}

std::optional<URL> urlFromText(const std::optional<std::string>& text) {
    return text ? URL::fromString(*text) : std::nullopt;
}

std::optional<URL> fileURLFromPath(const std::optional<std::string>& path, bool isDirectory) {
    if (!path) {
        return std::nullopt;
    }
    return URL::fileURL(*path, isDirectory);
}

template <class E>
std::optional<std::string> rawText(const std::optional<E>& value) {
    return value ? std::optional<std::string>(std::string(toRawValue(*value))) : std::nullopt;
}

template <class E>
std::optional<E> parsed(const std::optional<std::string>& text) {
    return text ? fromRawValue(*text, std::type_identity<E>{}) : std::nullopt;
}

} // namespace

CatalogEvidenceOrigin evidenceOrigin(const AppInventoryItem& item,
                                     std::set<std::string> providerIdentifiers) {
    std::set<std::string> architectures;
    for (const auto& name : item.architectures) {
        if (auto normalized = normalizedArchitectureName(name); !normalized.empty()) {
            architectures.insert(std::move(normalized));
        }
    }
    return {
        .providerIdentifiers = std::move(providerIdentifiers),
        .path = item.path,
        .bundleIdentifier = text::lowercased(item.bundleIdentifier),
        .version = item.version,
        .build = item.build,
        .source = std::string(toRawValue(item.source)),
        .teamIdentifier = item.teamIdentifier,
        .signingStatus = std::string(toRawValue(item.signingStatus)),
        .architectures = std::move(architectures),
    };
}

namespace {

// Every property the plain update takes from the item, apart from the adoption suggestion and
// the dates. The nested policy, publisher and metadata are encoded only when asked, so that the
// comparison never pays for them.
void writeItemProperties(StoredApplicationRecord& record, const AppInventoryItem& item,
                         bool encodesNestedValues) {
    record.name = item.name;
    record.bundleIdentifier = item.bundleIdentifier;
    record.path = item.path;
    record.version = item.version;
    record.build = item.build;
    record.source = std::string(toRawValue(item.source));
    record.updateChannel = std::string(toRawValue(item.updateChannel));
    record.updateStatus = std::string(toRawValue(item.updateStatus));
    record.appcastURL = absoluteText(item.appcastURL);
    record.homepageURL = absoluteText(item.homepageURL);
    record.latestVersion = item.latestVersion;
    record.latestBuild = item.latestBuild;
    record.updateDownloadURL = absoluteText(item.updateDownloadURL);
    record.expectedUpdateSHA256 = item.expectedUpdateSHA256;
    record.requiresAssistedInstall = item.requiresAssistedInstall;
    record.appLevelRequiresAssistedInstall = item.appLevelRequiresAssistedInstall;
    record.selectedUpdateArtifactArchitecture = storedUpdateArchitectureText(item);
    record.updateArtifactNotarizationStatus = rawText(item.updateArtifactNotarizationStatus);
    if (encodesNestedValues) {
        record.updatePublisherIdentityData = encodedNested(item.updatePublisherIdentity);
    }
    record.releaseNotesURL = absoluteText(item.releaseNotesURL);
    record.releaseNotesSummary = item.releaseNotesSummary;
    record.fileSize = item.fileSize;
    record.updateCheckError = item.updateCheckError;
    record.downloadedUpdatePath = filePath(item.downloadedUpdateURL);
    record.updateDownloadedAt = item.updateDownloadedAt;
    record.updateDownloadError = item.updateDownloadError;
    record.installedUpdateAt = item.installedUpdateAt;
    record.installBackupPath = filePath(item.installBackupURL);
    record.updateInstallError = item.updateInstallError;
    record.homebrewCaskToken = item.homebrewCaskToken;
    record.homebrewCaskVersion = item.homebrewCaskVersion;
    record.homebrewCaskAutoUpdates = item.homebrewCaskAutoUpdates;
    record.confirmsHomebrewCaskInstallation = item.confirmsHomebrewCaskInstallation;
    if (encodesNestedValues) {
        record.catalogUpdatePolicyData = encodedNested(item.catalogUpdatePolicy);
        record.installedVersionMetadataData = encodedNested(item.installedVersionMetadata);
        record.latestVersionMetadataData = encodedNested(item.latestVersionMetadata);
    }
    record.sparklePublicEDKey = item.sparklePublicEDKey;
    record.sparklePublicDSAKey = item.sparklePublicDSAKey;
    record.sparkleArchiveSignature = item.sparkleArchiveSignature;
    record.sparkleArchiveDSASignature = item.sparkleArchiveDSASignature;
    record.sparkleArchiveLength = item.sparkleArchiveLength;
    record.signingStatus = std::string(toRawValue(item.signingStatus));
    record.teamIdentifier = item.teamIdentifier;
    record.lastUpdateCheckedAt = item.updateCheckedAt;
    record.isInstalled = true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<HomebrewAdoptionSuggestionSnapshot>
HomebrewAdoptionSuggestionSnapshot::fromItem(const AppInventoryItem& item) {
    if (item.source == AppInventoryItem::Source::homebrew ||
        item.confirmsHomebrewCaskInstallation || !item.homebrewAdoptionCandidate) {
        return std::nullopt;
    }
    return HomebrewAdoptionSuggestionSnapshot{
        .candidate = *item.homebrewAdoptionCandidate,
        .origin = item.homebrewAdoptionCandidateOrigin ? *item.homebrewAdoptionCandidateOrigin
                                                       : evidenceOrigin(item, {}),
    };
}

std::optional<HomebrewAdoptionSuggestionSnapshot>
HomebrewAdoptionSuggestionSnapshot::decoded(const std::optional<Data>& data) {
    return decodedNested<HomebrewAdoptionSuggestionSnapshot>(data);
}

void encodeJSON(JSONWriter& writer, const HomebrewAdoptionSuggestionSnapshot& snapshot) {
    writer.field("candidate", snapshot.candidate);
    writer.field("origin", snapshot.origin);
}

HomebrewAdoptionSuggestionSnapshot
decodeJSON(const JSONReader& reader, std::type_identity<HomebrewAdoptionSuggestionSnapshot>) {
    return {
        .candidate = reader.field<HomebrewAdoptionCandidate>("candidate"),
        .origin = reader.field<CatalogEvidenceOrigin>("origin"),
    };
}

std::optional<std::string> storedUpdateArchitectureText(const AppInventoryItem& item) {
    if (item.selectedArtifactArchitecture) {
        return std::string(toRawValue(*item.selectedArtifactArchitecture));
    }
    return rawText(item.offeredUpdateArchitecture());
}

StoredApplicationRecord makeStoredApplicationRecord(const AppInventoryItem& item, Date seenAt) {
    StoredApplicationRecord record;
    record.id = item.id;
    record.homebrewAdoptionSuggestionData =
        encodedNested(HomebrewAdoptionSuggestionSnapshot::fromItem(item));
    writeItemProperties(record, item, true);
    record.firstSeenAt = seenAt;
    record.lastSeenAt = seenAt;
    record.updatedAt = seenAt;
    return record;
}

void update(StoredApplicationRecord& record, const AppInventoryItem& item, Date seenAt,
            bool marksSeen) {
    record.homebrewAdoptionSuggestionData =
        encodedNested(HomebrewAdoptionSuggestionSnapshot::fromItem(item));
    writeItemProperties(record, item, true);
    if (marksSeen) {
        record.lastSeenAt = seenAt;
    }
    record.updatedAt = seenAt;
}

void updatePreservingUpdateFacts(StoredApplicationRecord& record, const AppInventoryItem& item,
                                 Date seenAt) {
    const StoredApplicationRecord stored = record;
    update(record, item, seenAt, true);
    record.updateChannel = stored.updateChannel;
    record.updateStatus = stored.updateStatus;
    if (stored.homepageURL) {
        record.homepageURL = stored.homepageURL;
    }
    record.latestVersion = stored.latestVersion;
    record.latestBuild = stored.latestBuild;
    record.updateDownloadURL = stored.updateDownloadURL;
    record.expectedUpdateSHA256 = stored.expectedUpdateSHA256;
    record.requiresAssistedInstall = stored.requiresAssistedInstall;
    record.appLevelRequiresAssistedInstall = stored.appLevelRequiresAssistedInstall;
    record.selectedUpdateArtifactArchitecture = stored.selectedUpdateArtifactArchitecture;
    record.updateArtifactNotarizationStatus = stored.updateArtifactNotarizationStatus;
    record.updatePublisherIdentityData = stored.updatePublisherIdentityData;
    record.releaseNotesURL = stored.releaseNotesURL;
    record.releaseNotesSummary = stored.releaseNotesSummary;
    if (stored.lastUpdateCheckedAt) {
        record.lastUpdateCheckedAt = stored.lastUpdateCheckedAt;
    }
    record.homebrewCaskToken = stored.homebrewCaskToken;
    record.homebrewCaskVersion = stored.homebrewCaskVersion;
    record.homebrewCaskAutoUpdates = stored.homebrewCaskAutoUpdates;
    record.confirmsHomebrewCaskInstallation = stored.confirmsHomebrewCaskInstallation;
    record.catalogUpdatePolicyData = stored.catalogUpdatePolicyData;
    record.latestVersionMetadataData = stored.latestVersionMetadataData;
    record.sparkleArchiveSignature = stored.sparkleArchiveSignature;
    record.sparkleArchiveDSASignature = stored.sparkleArchiveDSASignature;
    record.sparkleArchiveLength = stored.sparkleArchiveLength;
}

bool matches(const StoredApplicationRecord& record, const AppInventoryItem& item) {
    if (HomebrewAdoptionSuggestionSnapshot::decoded(record.homebrewAdoptionSuggestionData) !=
        HomebrewAdoptionSuggestionSnapshot::fromItem(item)) {
        return false;
    }
    // What the plain update would write, without encoding the nested values it never compares.
    StoredApplicationRecord written;
    writeItemProperties(written, item, false);
    const auto& r = record;
    const auto& w = written;
    const bool same =
        r.name == w.name && r.bundleIdentifier == w.bundleIdentifier && r.path == w.path &&
        r.version == w.version && r.build == w.build && r.source == w.source &&
        r.updateChannel == w.updateChannel && r.updateStatus == w.updateStatus &&
        r.appcastURL == w.appcastURL && r.homepageURL == w.homepageURL &&
        r.latestVersion == w.latestVersion && r.latestBuild == w.latestBuild &&
        r.updateDownloadURL == w.updateDownloadURL &&
        r.expectedUpdateSHA256 == w.expectedUpdateSHA256 &&
        r.requiresAssistedInstall == w.requiresAssistedInstall &&
        r.appLevelRequiresAssistedInstall == w.appLevelRequiresAssistedInstall &&
        r.selectedUpdateArtifactArchitecture == w.selectedUpdateArtifactArchitecture &&
        r.updateArtifactNotarizationStatus == w.updateArtifactNotarizationStatus &&
        r.releaseNotesURL == w.releaseNotesURL && r.releaseNotesSummary == w.releaseNotesSummary &&
        r.fileSize == w.fileSize && r.updateCheckError == w.updateCheckError &&
        r.downloadedUpdatePath == w.downloadedUpdatePath &&
        r.updateDownloadedAt == w.updateDownloadedAt &&
        r.updateDownloadError == w.updateDownloadError &&
        r.installedUpdateAt == w.installedUpdateAt && r.installBackupPath == w.installBackupPath &&
        r.updateInstallError == w.updateInstallError &&
        r.homebrewCaskToken == w.homebrewCaskToken &&
        r.homebrewCaskVersion == w.homebrewCaskVersion &&
        r.homebrewCaskAutoUpdates == w.homebrewCaskAutoUpdates &&
        r.confirmsHomebrewCaskInstallation == w.confirmsHomebrewCaskInstallation &&
        r.sparklePublicEDKey == w.sparklePublicEDKey &&
        r.sparklePublicDSAKey == w.sparklePublicDSAKey &&
        r.sparkleArchiveSignature == w.sparkleArchiveSignature &&
        r.sparkleArchiveDSASignature == w.sparkleArchiveDSASignature &&
        r.sparkleArchiveLength == w.sparkleArchiveLength && r.signingStatus == w.signingStatus &&
        r.teamIdentifier == w.teamIdentifier && r.lastUpdateCheckedAt == w.lastUpdateCheckedAt;
    return same && record.isInstalled;
}

bool hasNoUpdateFacts(const AppInventoryItem& item) {
    return item.updateStatus == AppInventoryItem::UpdateStatus::unknown &&
           item.updateChannel == AppInventoryItem::UpdateChannel::direct && !item.latestVersion &&
           !item.updateDownloadURL;
}

bool hasUpdateFacts(const StoredApplicationRecord& record) {
    return record.latestVersion.has_value() ||
           record.updateStatus != toRawValue(AppInventoryItem::UpdateStatus::unknown) ||
           record.updateChannel != toRawValue(AppInventoryItem::UpdateChannel::direct);
}

bool latestVersionEvidenceMatches(const StoredApplicationRecord& record,
                                  const AppInventoryItem& item) {
    if (!record.latestVersionMetadataData) {
        return true;
    }
    const auto metadata = decodedNested<AppVersionMetadata>(record.latestVersionMetadataData);
    if (!metadata) {
        return false;
    }
    if (!metadata->catalogEvidenceOrigin) {
        return true;
    }
    const auto& stored = *metadata->catalogEvidenceOrigin;
    return evidenceOrigin(item, stored.providerIdentifiers) == stored;
}

InstalledApplicationIdentity installedApplicationIdentity(const StoredApplicationRecord& record) {
    return {
        .bundleIdentifier = trimmedLowercasedNonBlank(record.bundleIdentifier).value_or(""),
        .source = text::lowercased(text::trimmed(record.source)),
        .teamIdentifier = record.teamIdentifier ? trimmedLowercasedNonBlank(*record.teamIdentifier)
                                                : std::nullopt,
        .appcastURL = record.appcastURL ? normalizedURLString(*record.appcastURL) : std::nullopt,
    };
}

AppInventoryItem inventoryItem(const StoredApplicationRecord& record) {
    using Item = AppInventoryItem;
    Item item;
    item.id = record.id;
    item.name = vsCodeFamilyDisplayName(record.name, record.bundleIdentifier);
    item.bundleIdentifier = record.bundleIdentifier;
    item.version = record.version;
    item.build = record.build;
    item.source = fromRawValue(record.source, std::type_identity<Item::Source>{})
                      .value_or(Item::Source::direct);
    item.path = record.path;
    item.fileSize = record.fileSize;
    item.updateChannel =
        fromRawValue(record.updateChannel, std::type_identity<Item::UpdateChannel>{})
            .value_or(Item::UpdateChannel::unknown);
    // Homebrew formulae carry no code signature of their own; Homebrew vouches for them.
    if (item.updateChannel == Item::UpdateChannel::homebrewFormula ||
        startsWith(record.path, homebrewFormulaPathPrefix)) {
        item.signingStatus = Item::SigningStatus::managed;
    } else {
        item.signingStatus =
            fromRawValue(record.signingStatus, std::type_identity<Item::SigningStatus>{})
                .value_or(Item::SigningStatus::unknown);
    }
    item.teamIdentifier = record.teamIdentifier;
    item.updateStatus = fromRawValue(record.updateStatus, std::type_identity<Item::UpdateStatus>{})
                            .value_or(Item::UpdateStatus::unknown);
    item.appcastURL = urlFromText(record.appcastURL);
    item.homepageURL = urlFromText(record.homepageURL);
    item.latestVersion = record.latestVersion;
    item.latestBuild = record.latestBuild;
    item.updateDownloadURL = urlFromText(record.updateDownloadURL);
    item.expectedUpdateSHA256 = record.expectedUpdateSHA256;
    item.requiresAssistedInstall = record.requiresAssistedInstall.value_or(false);
    item.appLevelRequiresAssistedInstall = record.appLevelRequiresAssistedInstall;
    item.updateArtifactNotarizationStatus =
        parsed<ArtifactNotarizationStatus>(record.updateArtifactNotarizationStatus);
    item.updatePublisherIdentity =
        decodedNested<UpdatePublisherIdentity>(record.updatePublisherIdentityData);
    item.releaseNotesURL = urlFromText(record.releaseNotesURL);
    item.releaseNotesSummary = record.releaseNotesSummary;
    item.updateCheckedAt = record.lastUpdateCheckedAt;
    item.updateCheckError = record.updateCheckError;
    item.downloadedUpdateURL = fileURLFromPath(record.downloadedUpdatePath, false);
    item.updateDownloadedAt = record.updateDownloadedAt;
    item.updateDownloadError = record.updateDownloadError;
    item.installedUpdateAt = record.installedUpdateAt;
    item.installBackupURL = fileURLFromPath(record.installBackupPath, true);
    item.updateInstallError = record.updateInstallError;
    item.homebrewCaskToken = record.homebrewCaskToken;
    item.homebrewCaskVersion = record.homebrewCaskVersion;
    item.homebrewCaskAutoUpdates = record.homebrewCaskAutoUpdates.value_or(false);
    item.confirmsHomebrewCaskInstallation = record.confirmsHomebrewCaskInstallation.value_or(false);
    if (auto suggestion =
            HomebrewAdoptionSuggestionSnapshot::decoded(record.homebrewAdoptionSuggestionData)) {
        item.homebrewAdoptionCandidate = std::move(suggestion->candidate);
        item.homebrewAdoptionCandidateOrigin = std::move(suggestion->origin);
    }
    item.catalogUpdatePolicy = decodedNested<CatalogUpdatePolicy>(record.catalogUpdatePolicyData);
    item.installedVersionMetadata =
        decodedNested<AppVersionMetadata>(record.installedVersionMetadataData);
    item.latestVersionMetadata =
        decodedNested<AppVersionMetadata>(record.latestVersionMetadataData);
    item.sparklePublicEDKey = record.sparklePublicEDKey;
    item.sparklePublicDSAKey = record.sparklePublicDSAKey;
    item.sparkleArchiveSignature = record.sparkleArchiveSignature;
    item.sparkleArchiveDSASignature = record.sparkleArchiveDSASignature;
    item.sparkleArchiveLength = record.sparkleArchiveLength;
    auto releases = restoredReleases(item.updateChannel, item.latestVersionMetadata);
    item.gaRelease = std::move(releases.gaRelease);
    item.betaRelease = std::move(releases.betaRelease);
    item.selectedArtifactArchitecture =
        parsed<UpdateArtifactArchitecture>(record.selectedUpdateArtifactArchitecture);

    const std::string lowercasedIdentifier = text::lowercased(item.bundleIdentifier);
    item.suppressesAppcastChecks =
        lowercasedIdentifier == stagingBuildBundleIdentifier ||
        lowercasedIdentifier == stagingBuildUIBundleIdentifier ||
        matchesConsulUpdateFeed(item.bundleIdentifier, item.appcastURL) ||
        matchesCleanShotUpdateFeed(item.bundleIdentifier, item.appcastURL);
    return normalizedRestoredInventoryItem(std::move(item));
}

std::optional<AppInventoryItem>
inventoryItem(const StoredApplicationUpdateStatisticsRecord& statistics,
              const std::map<std::string, StoredApplicationRecord>& recordsByID) {
    const auto found = recordsByID.find(statistics.applicationID);
    if (found == recordsByID.end()) {
        return std::nullopt;
    }
    AppInventoryItem item = inventoryItem(found->second);
    using Kind = ApplicationUpdateStatisticsCompletionKind;
    const auto kind = fromRawValue(statistics.completionKind, std::type_identity<Kind>{});
    if (kind == Kind::observedExternalUpdate || kind == Kind::observedHomebrewUpdate) {
        item.source =
            fromRawValue(statistics.source, std::type_identity<AppInventoryItem::Source>{})
                .value_or(item.source);
        item.updateChannel = fromRawValue(statistics.updateChannel,
                                          std::type_identity<AppInventoryItem::UpdateChannel>{})
                                 .value_or(item.updateChannel);
        const std::string toVersion = text::trimmed(statistics.toVersion.value_or(""));
        if (!toVersion.empty()) {
            item.version = toVersion;
            item.latestVersion = toVersion;
            if (item.updateChannel == AppInventoryItem::UpdateChannel::homebrewFormula &&
                startsWith(item.path, homebrewFormulaPathPrefix)) {
                item.homebrewCaskVersion = toVersion;
            }
        }
        item.updateStatus = AppInventoryItem::UpdateStatus::current;
        item.updateCheckedAt = item.updateCheckedAt
                                   ? std::max(*item.updateCheckedAt, statistics.createdAt)
                                   : statistics.createdAt;
        item.updateCheckError.reset();
        item.updateInstallError.reset();
    }
    item.installedUpdateAt = statistics.createdAt;
    return item;
}

} // namespace veltrane
