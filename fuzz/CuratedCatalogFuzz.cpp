// Curated catalog documents come from the application bundle and from the hosted catalog's
// answers. Decoding fails only with JSONDecodingError and only for the envelope's own array; a
// record never fails for being odd inside; and what a record keeps obeys its rules: https download
// addresses, lower-case architecture keys, architecture builds of dotted digits under the three
// known keys, GitHub sources named by a well-formed repository, and inference only where no type
// was spelt. Decoding twice gives the same records.
//
// Input: the JSON text of a catalog document.

#include <algorithm>
#include <string>

#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/UpdateSourceReference.h"
#include "Veltrane/Support/Text.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::CuratedCatalogRecord;
using veltrane::CuratedCatalogUpdateSource;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "CuratedCatalog";

const veltrane::CuratedCatalogReadingRules rules{.fxFactoryTeamIdentifier = "FXTEAM0001"};

bool isHTTPS(const veltrane::URL& url) {
    return url.scheme() && veltrane::text::lowercased(*url.scheme()) == "https";
}

bool isRepositoryName(const std::optional<std::string>& name) {
    return name && !name->empty() && std::ranges::all_of(*name, [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == '-';
           });
}

bool isDottedDigits(const std::string& value) {
    return !value.empty() && value.front() != '.' && value.back() != '.' &&
           value.find("..") == std::string::npos &&
           std::ranges::all_of(value, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

void checkSource(const CuratedCatalogUpdateSource& source) {
    using SourceType = CuratedCatalogUpdateSource::SourceType;
    expect(!source.url || isHTTPS(*source.url), harness,
           [&] { return "source address is not https: " + source.url->absoluteString(); });
    if (source.type == SourceType::githubReleases) {
        expect(source.owner.has_value() == source.repo.has_value(), harness,
               [] { return std::string("GitHub source with only half a repository"); });
        expect(!source.owner || (isRepositoryName(source.owner) && isRepositoryName(source.repo)),
               harness,
               [&] { return "GitHub source names " + *source.owner + "/" + *source.repo; });
    }
    expect(!(source.type == SourceType::unsupported && source.isMetadataOnlyInference), harness,
           [] { return std::string("an unsupported source is marked as inferred"); });
    expect(!source.appID || (source.appID->size() >= 5), harness,
           [&] { return "App Store identifier too short: " + *source.appID; });
}

void checkRecord(const CuratedCatalogRecord& record) {
    expect(!record.downloadURL || isHTTPS(*record.downloadURL), harness, [&] {
        return "download address is not https: " + record.downloadURL->absoluteString();
    });
    for (const auto& [key, url] : record.downloadURLsByArchitecture) {
        expect(key == veltrane::text::lowercased(key) && isHTTPS(url), harness,
               [&] { return "architecture download " + key + " -> " + url.absoluteString(); });
    }
    if (record.latestBuildByArchitecture) {
        for (const auto& [key, build] : *record.latestBuildByArchitecture) {
            expect((key == "arm64" || key == "x86_64" || key == "universal") &&
                       isDottedDigits(build),
                   harness, [&] { return "architecture build " + key + " = " + build; });
        }
    }
    if (record.versionMetadata) {
        expect(record.versionMetadata->marketingVersion == record.latestVersion &&
                   record.versionMetadata->build == record.latestBuild,
               harness, [] { return std::string("version metadata of another release kept"); });
    }
    if (record.updateSource) {
        checkSource(*record.updateSource);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const veltrane::Data bytes(data, data + size);
    veltrane::CuratedCatalogEnvelope envelope;
    try {
        envelope = veltrane::decodeCuratedCatalogEnvelope(bytes, rules);
    } catch (const veltrane::JSONDecodingError&) {
        return 0;
    }
    for (const CuratedCatalogRecord& record : envelope.applications) {
        checkRecord(record);
    }
    expect(veltrane::decodeCuratedCatalogEnvelope(bytes, rules) == envelope, harness,
           [] { return std::string("decoding the same document twice differs"); });

    // The reference readers see the same text as free text, as users paste it.
    const std::string_view text = veltrane::fuzz::asText(data, size);
    if (const auto reference = veltrane::gitHubRepositoryReference(text)) {
        const std::size_t slash = reference->find('/');
        expect(slash != std::string::npos && isRepositoryName(reference->substr(0, slash)) &&
                   isRepositoryName(reference->substr(slash + 1)),
               harness, [&] { return "repository reference " + *reference; });
    }
    if (const auto url = veltrane::parseWebURL(text, {"https"})) {
        expect(isHTTPS(*url) && url->host(), harness,
               [&] { return "parsed address " + url->absoluteString(); });
    }
    return 0;
}
