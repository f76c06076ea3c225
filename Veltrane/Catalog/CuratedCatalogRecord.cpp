#include "Veltrane/Catalog/CuratedCatalogRecord.h"

#include <utility>

#include "Veltrane/Catalog/CatalogValueFilters.h"
#include "Veltrane/Catalog/UpdateSourceReference.h"
#include "Veltrane/Model/VersionTextPrimitives.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view fxFactoryBundleIdentifier = "com.fxfactory.FxFactory";
constexpr std::string_view defaultUpdateChannelText = "Direct";

const AllowedURLSchemes& httpsOnly() {
    static const AllowedURLSchemes schemes{"https"};
    return schemes;
}

const AllowedURLSchemes& httpOrHTTPS() {
    static const AllowedURLSchemes schemes{"http", "https"};
    return schemes;
}

std::optional<URL> lenientWebURL(const JSONReader& reader, std::string_view key,
                                 const AllowedURLSchemes& schemes) {
    if (const auto text = reader.lenientField<std::string>(key)) {
        return parseWebURL(*text, schemes);
    }
    return std::nullopt;
}

template <class T>
T lenientOrDefault(const JSONReader& reader, std::string_view key) {
    return reader.lenientField<T>(key).value_or(T{});
}

// FxFactory's verified records carry their build date apart; the build that identifies a release
// is the version followed by that date.
std::optional<std::string> fxFactoryBuild(const JSONReader& reader,
                                          const CuratedCatalogRecord& record,
                                          const CuratedCatalogReadingRules& rules) {
    const auto buildDate = reader.lenientField<std::string>("fxFactoryBuildDate");
    const bool applies = rules.fxFactoryTeamIdentifier &&
                         record.bundleIdentifier == fxFactoryBundleIdentifier &&
                         record.teamIdentifier == rules.fxFactoryTeamIdentifier &&
                         record.artifactVerificationStatus == "verified" &&
                         record.latestVersion == record.latestBuild && buildDate &&
                         isCalendarDateVersion(*buildDate);
    if (!applies) {
        return record.latestBuild;
    }
    if (!record.latestVersion) {
        return std::nullopt;
    }
    return *record.latestVersion + "." + *buildDate;
}

std::map<std::string, URL> downloadURLsByArchitecture(const JSONReader& reader) {
    std::map<std::string, URL> urls;
    const auto texts =
        reader.lenientField<std::map<std::string, std::string>>("downloadURLsByArchitecture");
    if (!texts) {
        return urls;
    }
    for (const auto& [key, value] : *texts) {
        if (auto url = parseWebURL(value, httpsOnly())) {
            urls.insert_or_assign(text::lowercased(key), *std::move(url));
        }
    }
    return urls;
}

std::optional<CuratedCatalogUpdateSource> updateSourceOfRecord(const JSONReader& reader) {
    if (auto source = reader.lenientField<CuratedCatalogUpdateSource>("updateSource")) {
        return source;
    }
    return reader.lenientField<CuratedCatalogUpdateSource>("source");
}

AppInventoryItem::UpdateChannel updateChannelOfRecord(const JSONReader& reader) {
    const std::string text = reader.lenientField<std::string>("updateChannel")
                                 .value_or(std::string(defaultUpdateChannelText));
    return fromRawValue(std::string_view(text),
                        std::type_identity<AppInventoryItem::UpdateChannel>{})
        .value_or(AppInventoryItem::UpdateChannel::unknown);
}

} // namespace

CuratedCatalogRecord readCuratedCatalogRecord(const JSONReader& reader,
                                              const CuratedCatalogReadingRules& rules) {
    requireCatalogObject(reader);
    CuratedCatalogRecord record;
    record.bundleIdentifier = reader.lenientField<std::string>("bundleIdentifier");
    record.name = reader.lenientField<std::string>("name");
    record.latestVersion = reader.lenientField<std::string>("latestVersion");
    record.latestBuild = reader.lenientField<std::string>("latestBuild");
    record.teamIdentifier = reader.lenientField<std::string>("teamIdentifier");
    record.artifactVerificationStatus =
        reader.lenientField<std::string>("artifactVerificationStatus");
    record.latestBuild = fxFactoryBuild(reader, record, rules);

    if (reader.contains("latestBuildByArchitecture")) {
        record.latestBuildByArchitecture =
            filterArchitectureBuilds(lenientOrDefault<std::map<std::string, std::string>>(
                reader, "latestBuildByArchitecture"));
    }
    if (auto metadata = reader.lenientField<AppVersionMetadata>("versionMetadata");
        metadata && metadata->marketingVersion == record.latestVersion &&
        metadata->build == record.latestBuild) {
        record.versionMetadata = *std::move(metadata);
    }

    record.publicLatestVersion = reader.lenientField<std::string>("publicLatestVersion");
    record.publicLatestBuild = reader.lenientField<std::string>("publicLatestBuild");
    record.downloadURL = lenientWebURL(reader, "downloadURL", httpsOnly());
    record.downloadArchitecture =
        reader.lenientField<UpdateArtifactArchitecture>("downloadArchitecture");
    record.downloadURLsByArchitecture = downloadURLsByArchitecture(reader);
    record.expectedSHA256 = reader.lenientField<std::string>("expectedSHA256");
    record.downloadSHA256ByArchitecture = lenientOrDefault<std::map<std::string, std::string>>(
        reader, "downloadSHA256ByArchitecture");
    record.sparkleArchiveSignature = reader.lenientField<std::string>("sparkleArchiveSignature");
    record.sparkleArchiveDSASignature =
        reader.lenientField<std::string>("sparkleArchiveDSASignature");
    record.sparkleArchiveLength = reader.lenientField<std::int64_t>("sparkleArchiveLength");
    record.releaseNotesURL = lenientWebURL(reader, "releaseNotesURL", httpOrHTTPS());
    record.releaseNotesSummary = reader.lenientField<std::string>("releaseNotesSummary");
    record.homepageURL = lenientWebURL(reader, "homepageURL", httpOrHTTPS());
    record.confidence = reader.lenientField<std::int64_t>("confidence");
    record.artifactNotarizationStatus =
        reader.lenientField<std::string>("artifactNotarizationStatus");
    record.updateSource = updateSourceOfRecord(reader);
    record.homebrewCaskToken = reader.lenientField<std::string>("homebrewCaskToken");
    record.homebrewCaskVersion = reader.lenientField<std::string>("homebrewCaskVersion");
    record.homebrewCaskOutdated = lenientOrDefault<bool>(reader, "homebrewCaskOutdated");
    record.homebrewCaskAutoUpdates = lenientOrDefault<bool>(reader, "homebrewCaskAutoUpdates");
    record.homebrewAdoptionCandidate =
        reader.lenientField<HomebrewAdoptionCandidate>("homebrewAdoptionCandidate");
    record.versionDisplayPolicy = reader.lenientField<AppVersionDisplayPolicy>("versionDisplay");
    record.versionEquivalences =
        lenientOrDefault<std::vector<CatalogVersionEquivalence>>(reader, "versionEquivalences");
    record.suppressesAppcastChecks = lenientOrDefault<bool>(reader, "suppressesAppcastChecks");
    record.requiresAssistedInstall = lenientOrDefault<bool>(reader, "requiresAssistedInstall");
    record.updatePolicy = reader.lenientField<CatalogUpdatePolicy>("updatePolicy");
    record.itemSupport = reader.lenientField<CatalogItemSupport>("itemSupport");
    record.reviewedInstalledExecutables =
        lenientOrDefault<std::vector<ReviewedInstalledExecutable>>(reader,
                                                                   "reviewedInstalledExecutables");
    record.updateChannel = updateChannelOfRecord(reader);
    return record;
}

CuratedCatalogEnvelope readCuratedCatalogEnvelope(const JSONReader& reader,
                                                  const CuratedCatalogReadingRules& rules) {
    requireCatalogObject(reader);
    const JSONCodingPath applicationsStep{nullptr, "applications", std::nullopt};
    const JSON* member = json_detail::findMember(reader.json(), "applications");
    if (member == nullptr) {
        json_detail::throwError(JSONDecodingError::Kind::keyNotFound, &applicationsStep,
                                "no value for this key");
    }
    const JSON& applications = *member;
    if (!applications.is_array()) {
        json_detail::throwTypeMismatch("an array", applications, &applicationsStep);
    }
    CuratedCatalogEnvelope envelope;
    envelope.applications.reserve(applications.size());
    for (std::size_t index = 0; index < applications.size(); ++index) {
        const JSONCodingPath step{&applicationsStep, {}, index};
        envelope.applications.push_back(readCuratedCatalogRecord(
            JSONReader(applications[index], reader.options(), &step), rules));
    }
    return envelope;
}

CuratedCatalogEnvelope decodeCuratedCatalogEnvelope(const Data& data,
                                                    const CuratedCatalogReadingRules& rules) {
    const JSON json =
        parseJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return readCuratedCatalogEnvelope(JSONReader(json, {}), rules);
}

} // namespace veltrane
