#include "Veltrane/Catalog/CuratedHostedRecordReader.h"

#include <utility>

#include "Veltrane/Support/JSON.h"

namespace veltrane {

namespace {

HostedRecordFacts::UpdateSource::Type factsSourceType(CuratedCatalogUpdateSource::SourceType type) {
    using Type = HostedRecordFacts::UpdateSource::Type;
    switch (type) {
    case CuratedCatalogUpdateSource::SourceType::sparkleAppcast:
        return Type::sparkleAppcast;
    case CuratedCatalogUpdateSource::SourceType::vendorDownloadArtifact:
        return Type::vendorDownloadArtifact;
    default:
        return Type::other;
    }
}

CuratedCatalogRecord readRecord(const JSON& json, const CuratedCatalogReadingRules& rules) {
    const JSONCodingOptions options;
    return readCuratedCatalogRecord(JSONReader(json, options), rules);
}

} // namespace

HostedRecordFacts hostedRecordFacts(const CuratedCatalogRecord& record) {
    HostedRecordFacts facts;
    facts.bundleIdentifier = record.bundleIdentifier;
    facts.latestVersion = record.latestVersion;
    facts.latestBuild = record.latestBuild;
    facts.latestBuildByArchitecture = record.latestBuildByArchitecture;
    facts.hasVersionMetadata = record.versionMetadata.has_value();
    facts.publicLatestVersion = record.publicLatestVersion;
    facts.publicLatestBuild = record.publicLatestBuild;
    facts.hasDownloadURL = record.downloadURL.has_value();
    facts.expectedSHA256 = record.expectedSHA256;
    facts.hasDownloadURLsByArchitecture = !record.downloadURLsByArchitecture.empty();
    facts.hasDownloadSHA256ByArchitecture = !record.downloadSHA256ByArchitecture.empty();
    facts.sparkleArchiveSignature = record.sparkleArchiveSignature;
    facts.sparkleArchiveDSASignature = record.sparkleArchiveDSASignature;
    facts.sparkleArchiveLength = record.sparkleArchiveLength;
    facts.teamIdentifier = record.teamIdentifier;
    if (const auto& source = record.updateSource) {
        facts.updateSource = HostedRecordFacts::UpdateSource{
            .type = factsSourceType(source->type),
            .url = source->url,
            .expectedBundleIdentifier = source->expectedBundleIdentifier,
            .expectedTeamIdentifier = source->expectedTeamIdentifier,
            .automaticUpdateEligible = source->automaticUpdateEligible,
            .reviewFirstEligible = source->reviewFirstEligible,
        };
    }
    facts.updateChannel = record.updateChannel;
    facts.updatePolicy = record.updatePolicy;
    facts.hasHomebrewAdoptionCandidate = record.homebrewAdoptionCandidate.has_value();
    return facts;
}

HostedRecordReader curatedHostedRecordReader(CuratedCatalogReadingRules rules,
                                             CuratedRecordReviews reviews) {
    HostedRecordReader reader;
    reader.facts = [rules](const JSON& json) { return hostedRecordFacts(readRecord(json, rules)); };
    reader.convert = [rules, reviews = std::move(reviews)](
                         const JSON& json, const std::string& bundleIdentifier,
                         const HostedRecordFacts& checked,
                         const HostedRecordConversionContext& context,
                         std::stop_token /*stop*/) -> std::optional<CatalogEntry> {
        CuratedCatalogRecord record = readRecord(json, rules);
        // The client chose the build for the architectures the copy has installed.
        record.latestBuild = checked.latestBuild;
        return record.catalogEntry(CatalogEntry::Provider::hosted, bundleIdentifier,
                                   context.architecture, context.systemVersion, std::nullopt,
                                   reviews);
    };
    return reader;
}

} // namespace veltrane
