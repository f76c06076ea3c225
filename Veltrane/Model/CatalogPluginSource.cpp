#include "Veltrane/Model/CatalogPluginSource.h"

#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/LocalPathSafety.h"
#include "Veltrane/Support/Regex.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Every pattern must cover the whole text: a trailing line break does not pass as the end.
bool isValidSourceID(std::string_view id) {
    static const Regex pattern("^[a-z0-9][a-z0-9._-]{0,127}$");
    return pattern.matchesEntirely(id);
}

bool isValidBundleIdentifier(std::string_view identifier) {
    static const Regex pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,254}$");
    return pattern.matchesEntirely(identifier);
}

bool isValidTeamIdentifier(std::string_view identifier) {
    static const Regex pattern("^[A-Z0-9]{10}$");
    return pattern.matchesEntirely(identifier);
}

bool isValidName(const std::string& name) {
    return !text::trimmed(name).empty() &&
           text::graphemeCount(name) <= CatalogPluginSource::maximumNameCharacters &&
           !containsControlCharacters(name);
}

bool isValidSourcePage(const URL& url) {
    if (!isSecureWebURL(url) || url.user() || url.password()) {
        return false;
    }
    const auto port = url.port();
    return (!port || *port == CatalogPluginSource::securePort) &&
           url.absoluteString().size() <= CatalogPluginSource::maximumURLLength;
}

bool hasValidPublisher(const CatalogPluginSource& source) {
    const auto& team = source.teamIdentifier;
    const auto& receipt = source.packageReceiptIdentifier;
    if (source.publisherAuthority == CatalogPluginSource::developerIDAuthority) {
        return team && isValidTeamIdentifier(*team) &&
               (!receipt || isValidBundleIdentifier(*receipt));
    }
    if (source.publisherAuthority == CatalogPluginSource::appleAuthority) {
        return !team && receipt && isValidBundleIdentifier(*receipt);
    }
    return false;
}

} // namespace

bool CatalogPluginSource::isValid() const {
    return schemaVersion == supportedSchemaVersion && isValidSourceID(id) && isValidName(name) &&
           isValidSourcePage(url) && isValidBundleIdentifier(bundleIdentifier) &&
           hasValidPublisher(*this);
}

void encodeJSON(JSONWriter& writer, const CatalogPluginSource& source) {
    writer.field("schemaVersion", source.schemaVersion);
    writer.field("id", source.id);
    writer.field("name", source.name);
    writer.field("url", source.url);
    writer.field("bundleIdentifier", source.bundleIdentifier);
    writer.field("publisherAuthority", source.publisherAuthority);
    writer.field("teamIdentifier", source.teamIdentifier);
    writer.field("packageReceiptIdentifier", source.packageReceiptIdentifier);
}

CatalogPluginSource decodeJSON(const JSONReader& reader, std::type_identity<CatalogPluginSource>) {
    return {
        .schemaVersion = reader.field<std::int64_t>("schemaVersion"),
        .id = reader.field<std::string>("id"),
        .name = reader.field<std::string>("name"),
        .url = reader.field<URL>("url"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .publisherAuthority = reader.field<std::string>("publisherAuthority"),
        .teamIdentifier = reader.optionalField<std::string>("teamIdentifier"),
        .packageReceiptIdentifier = reader.optionalField<std::string>("packageReceiptIdentifier"),
    };
}

} // namespace veltrane
