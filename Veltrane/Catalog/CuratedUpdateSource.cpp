#include "Veltrane/Catalog/CuratedUpdateSource.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Veltrane/Catalog/UpdateSourceReference.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using SourceType = CuratedCatalogUpdateSource::SourceType;

struct Spelling {
    std::string_view text;
    SourceType type;
};

constexpr std::array<Spelling, 45> acceptedSpellings{{
    {"github", SourceType::githubReleases},
    {"githubrelease", SourceType::githubReleases},
    {"githubreleases", SourceType::githubReleases},
    {"sparkle", SourceType::sparkleAppcast},
    {"sparkleappcast", SourceType::sparkleAppcast},
    {"sparklefeed", SourceType::sparkleAppcast},
    {"appcast", SourceType::sparkleAppcast},
    {"tauri", SourceType::tauriUpdater},
    {"tauriupdater", SourceType::tauriUpdater},
    {"softwareupdateplist", SourceType::softwareUpdatePropertyList},
    {"softwareupdatepropertylist", SourceType::softwareUpdatePropertyList},
    {"propertylistfeed", SourceType::softwareUpdatePropertyList},
    {"plistfeed", SourceType::softwareUpdatePropertyList},
    {"npm", SourceType::npmPackage},
    {"npmpackage", SourceType::npmPackage},
    {"pypi", SourceType::pypiProject},
    {"pypiproject", SourceType::pypiProject},
    {"installomator", SourceType::installomatorLabel},
    {"installomatorlabel", SourceType::installomatorLabel},
    {"appstore", SourceType::appStoreLookup},
    {"appstorelookup", SourceType::appStoreLookup},
    {"appstoreid", SourceType::appStoreLookup},
    {"appsapple", SourceType::appStoreLookup},
    {"homebrew", SourceType::homebrewCask},
    {"homebrewcask", SourceType::homebrewCask},
    {"brew", SourceType::homebrewCask},
    {"cask", SourceType::homebrewCask},
    {"vendordownload", SourceType::vendorDownloadArtifact},
    {"vendorartifact", SourceType::vendorDownloadArtifact},
    {"vendordownloadartifact", SourceType::vendorDownloadArtifact},
    {"brave", SourceType::braveVersions},
    {"braveversion", SourceType::braveVersions},
    {"braveversions", SourceType::braveVersions},
    {"lmstudio", SourceType::lmStudioDownloadPage},
    {"lmstudiodownload", SourceType::lmStudioDownloadPage},
    {"lmstudiodownloadpage", SourceType::lmStudioDownloadPage},
    {"consul", SourceType::consulDownloadPage},
    {"consuldownload", SourceType::consulDownloadPage},
    {"consuldownloadpage", SourceType::consulDownloadPage},
    {"buildin", SourceType::buildinDownloadPage},
    {"buildindownload", SourceType::buildinDownloadPage},
    {"buildindownloadpage", SourceType::buildinDownloadPage},
    {"pcloud", SourceType::pCloudReleaseNotes},
    {"pclouddrive", SourceType::pCloudReleaseNotes},
    {"pcloudreleasenotes", SourceType::pCloudReleaseNotes},
}};

constexpr std::array<std::string_view, 16> caseNames{
    "githubReleases",     "sparkleAppcast",
    "tauriUpdater",       "softwareUpdatePropertyList",
    "npmPackage",         "pypiProject",
    "installomatorLabel", "appStoreLookup",
    "homebrewCask",       "vendorDownloadArtifact",
    "braveVersions",      "lmStudioDownloadPage",
    "consulDownloadPage", "buildinDownloadPage",
    "pCloudReleaseNotes", "unsupported",
};

std::optional<std::string> lenientString(const JSONReader& reader, std::string_view key) {
    return reader.lenientField<std::string>(key);
}

// The reference "owner/repository" named by the owner and repository texts, or else by the
// address text.
std::optional<std::string> repositoryReferenceOfSource(const std::optional<std::string>& owner,
                                                       const std::optional<std::string>& repo,
                                                       const std::optional<std::string>& address) {
    std::string joined;
    if (owner && repo) {
        joined = *owner + "/" + *repo;
    } else if (owner) {
        joined = *owner;
    } else if (repo) {
        joined = *repo;
    }
    if (auto reference = gitHubRepositoryReference(joined)) {
        return reference;
    }
    if (address) {
        return gitHubRepositoryReference(*address);
    }
    return std::nullopt;
}

std::optional<std::string> appStoreIdentifierOfSource(const std::optional<std::string>& identifier,
                                                      const std::optional<std::string>& address) {
    if (identifier) {
        if (auto digits = appStoreIdentifier(*identifier)) {
            return digits;
        }
    }
    if (address) {
        return appStoreIdentifier(*address);
    }
    return std::nullopt;
}

// The type of a source whose type text names none, and whether it was inferred.
std::pair<SourceType, bool> inferredSourceType(const std::optional<std::string>& address,
                                               bool hasAppStoreIdentifier) {
    if (address) {
        switch (classifyUpdateSourceReference(*address)) {
        case UpdateSourceReferenceKind::appStore:
            return {SourceType::appStoreLookup, true};
        case UpdateSourceReferenceKind::gitHubRepository:
            return {SourceType::githubReleases, true};
        case UpdateSourceReferenceKind::appcast:
            return {SourceType::sparkleAppcast, true};
        case UpdateSourceReferenceKind::downloadArtifact:
            return {SourceType::vendorDownloadArtifact, true};
        case UpdateSourceReferenceKind::otherWebPage:
        case UpdateSourceReferenceKind::notAWebURL:
            break;
        }
    }
    if (hasAppStoreIdentifier) {
        return {SourceType::appStoreLookup, true};
    }
    return {SourceType::unsupported, false};
}

std::pair<std::optional<std::string>, std::optional<std::string>>
splitReference(const std::optional<std::string>& reference) {
    if (!reference) {
        return {};
    }
    const std::size_t slash = reference->find('/');
    if (slash == std::string::npos) {
        return {};
    }
    return {reference->substr(0, slash), reference->substr(slash + 1)};
}

} // namespace

void requireCatalogObject(const JSONReader& reader) {
    if (!reader.json().is_object()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, reader.codingPath(),
                                std::string("expected an object but found ") +
                                    reader.json().type_name());
    }
}

std::string_view caseName(CuratedCatalogUpdateSource::SourceType type) {
    return caseNames.at(static_cast<std::size_t>(type));
}

std::optional<CuratedCatalogUpdateSource::SourceType>
curatedSourceTypeFromSpelling(std::string_view input) {
    std::string normalized;
    for (const char c : input) {
        if (c != '-' && c != '_') {
            normalized.push_back(c);
        }
    }
    normalized = text::lowercased(normalized);
    if (normalized.empty()) {
        return std::nullopt;
    }
    const auto found =
        std::ranges::find(acceptedSpellings, std::string_view(normalized), &Spelling::text);
    if (found == acceptedSpellings.end()) {
        return std::nullopt;
    }
    return found->type;
}

std::optional<std::string> firstTextValue(const JSONReader& reader,
                                          std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const auto string = reader.lenientField<std::string>(key)) {
            std::string trimmedText = text::trimmed(*string);
            if (!trimmedText.empty()) {
                return trimmedText;
            }
        }
        if (const auto integer = reader.lenientField<std::int64_t>(key)) {
            return std::to_string(*integer);
        }
    }
    return std::nullopt;
}

CuratedCatalogUpdateSource decodeJSON(const JSONReader& reader,
                                      std::type_identity<CuratedCatalogUpdateSource>) {
    requireCatalogObject(reader);
    static const AllowedURLSchemes httpsOnly{"https"};

    const auto address = firstTextValue(reader, {"url"});
    const auto ownerText = firstTextValue(reader, {"owner"});
    const auto repoText = firstTextValue(reader, {"repo"});
    const auto identifierText = firstTextValue(reader, {"appID", "appId", "id"});

    CuratedCatalogUpdateSource source;
    if (address) {
        source.url = parseWebURL(*address, httpsOnly);
    }
    const auto reference = repositoryReferenceOfSource(ownerText, repoText, address);
    source.appID = appStoreIdentifierOfSource(identifierText, address);

    const std::string typeText = firstTextValue(reader, {"type", "sourceType"}).value_or("");
    if (const auto spelled = curatedSourceTypeFromSpelling(typeText)) {
        source.type = *spelled;
        source.isMetadataOnlyInference = false;
    } else {
        std::tie(source.type, source.isMetadataOnlyInference) =
            inferredSourceType(address, source.appID.has_value());
    }

    if (source.type == SourceType::githubReleases) {
        std::tie(source.owner, source.repo) = splitReference(reference);
    } else {
        source.owner = ownerText;
        source.repo = repoText;
    }

    source.packageName = lenientString(reader, "packageName");
    source.projectName = lenientString(reader, "projectName");
    source.label = lenientString(reader, "label");
    source.downloadAssetName = lenientString(reader, "downloadAssetName");
    source.downloadAssetPattern = lenientString(reader, "downloadAssetPattern");
    source.country = firstTextValue(reader, {"country"});
    source.channel = firstTextValue(reader, {"channel"});
    source.platform = firstTextValue(reader, {"platform"});
    source.architecture = firstTextValue(reader, {"architecture", "arch"});
    source.expectedBundleIdentifier = firstTextValue(reader, {"expectedBundleIdentifier"});
    source.expectedTeamIdentifier = firstTextValue(reader, {"expectedTeamIdentifier"});
    source.minimumConfidence = reader.lenientField<std::int64_t>("minimumConfidence");
    source.githubRepositoryID = reader.lenientField<std::int64_t>("githubRepositoryID");
    source.automaticUpdateEligible =
        reader.lenientField<bool>("automaticUpdateEligible").value_or(false);
    source.reviewFirstEligible = reader.lenientField<bool>("reviewFirstEligible").value_or(false);
    source.supportedArchitectures =
        reader.lenientField<std::vector<std::string>>("supportedArchitectures")
            .value_or(std::vector<std::string>{});
    source.rosettaCompatibility = lenientString(reader, "rosettaCompatibility");
    source.minimumSystemVersion = firstTextValue(reader, {"minimumSystemVersion"});
    source.metadataOnly = reader.lenientField<bool>("metadataOnly").value_or(false);
    return source;
}

} // namespace veltrane
