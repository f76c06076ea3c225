#include "Veltrane/Catalog/HostedCatalogProtocol.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Catalog/SharedCatalogRules.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {


JSON encodeHostedCatalogIdentity(const HostedCatalogApplicationIdentity& identity) {
    JSON object = JSON::object();
    object["bundleIdentifier"] = identity.bundleIdentifier;
    object["teamIdentifier"] = identity.teamIdentifier;
    if (identity.sourceVariant) {
        object["sourceVariant"] = *identity.sourceVariant;
    }
    if (identity.installedArchitectures) {
        object["installedArchitectures"] = *identity.installedArchitectures;
    }
    return object;
}

JSON encodeHostedCatalogIdentity(const HostedCatalogAppStoreIdentity& identity) {
    JSON object = JSON::object();
    object["bundleIdentifier"] = identity.bundleIdentifier;
    if (identity.productID) {
        object["productID"] = *identity.productID;
    }
    object["country"] = identity.country;
    if (identity.teamIdentifier) {
        object["teamIdentifier"] = *identity.teamIdentifier;
    }
    if (identity.platform) {
        object["platform"] = *identity.platform;
    }
    return object;
}

namespace {

struct HTTPFailure {
    int statusCode = 0;
    std::optional<std::string> code;
};

// The status and code of the HTTP error inside an error pointer, if it holds one.
std::optional<HTTPFailure> httpError(const std::exception_ptr& error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const HostedCatalogHTTPError& thrown) {
        return HTTPFailure{thrown.statusCode(), thrown.code()};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<URLError::Code> urlErrorCode(const std::exception_ptr& error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const URLError& thrown) {
        return thrown.code();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// --- Wire coding ---------------------------------------------------------------------------------

Data encodeHostedCatalogLookupRequest(
    const std::vector<std::string>& bundleIdentifiers,
    const std::optional<std::vector<HostedCatalogApplicationIdentity>>& applicationIdentities,
    const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStoreIdentities,
    std::string_view architecture, std::string_view systemVersion, bool includesEdenPreviews) {
    JSON body = JSON::object();
    for (const std::string_view flag : hostedCatalogCapabilityFlags) {
        body[std::string(flag)] = true;
    }
    body["bundleIdentifiers"] = bundleIdentifiers;
    JSON identities = JSON::array();
    if (applicationIdentities) {
        for (const auto& identity : *applicationIdentities) {
            identities.push_back(encodeHostedCatalogIdentity(identity));
        }
    }
    body["applicationIdentities"] = std::move(identities);
    if (appStoreIdentities && !appStoreIdentities->empty()) {
        JSON appStore = JSON::array();
        for (const auto& identity : *appStoreIdentities) {
            appStore.push_back(encodeHostedCatalogIdentity(identity));
        }
        body["appStoreIdentities"] = std::move(appStore);
    }
    body["architecture"] = std::string(architecture);
    body["systemVersion"] = std::string(systemVersion);
    body["includesEdenPreviews"] = includesEdenPreviews;
    const std::string text = serializeJSON(body);
    return Data(text.begin(), text.end());
}

// Decoders found by the JSON reader for the list elements.
CatalogSourceFreshness decodeJSON(const JSONReader& reader,
                                  std::type_identity<CatalogSourceFreshness>) {
    return {
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .status = reader.field<std::string>("status"),
        .lastSuccessfulCheckAt = reader.optionalField<std::string>("lastSuccessfulCheckAt"),
        .maxAgeSeconds = reader.field<double>("maxAgeSeconds"),
    };
}

HostedCatalogLookupFailures::Failure
decodeJSON(const JSONReader& reader, std::type_identity<HostedCatalogLookupFailures::Failure>) {
    return {.bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
            .reason = reader.field<std::string>("reason")};
}

HostedCatalogLookupFailures::SupportDecision::Source
decodeJSON(const JSONReader& reader,
           std::type_identity<HostedCatalogLookupFailures::SupportDecision::Source>) {
    return {.appID = reader.field<std::string>("appID"),
            .sourceID = reader.field<std::string>("sourceID"),
            .catalogRevision = reader.field<std::string>("catalogRevision"),
            .sourceVariant = reader.optionalField<std::string>("sourceVariant")};
}

HostedCatalogLookupFailures::SupportDecision
decodeJSON(const JSONReader& reader,
           std::type_identity<HostedCatalogLookupFailures::SupportDecision>) {
    return {.bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
            .teamIdentifier = reader.field<std::string>("teamIdentifier"),
            .status = reader.field<std::string>("status"),
            .source = reader.field<HostedCatalogLookupFailures::SupportDecision::Source>("source")};
}

HostedCatalogLookupFailures decodeHostedCatalogLookupFailures(const JSON& body) {
    const JSONCodingOptions options;
    const JSONReader reader(body, options);
    HostedCatalogLookupFailures failures;
    failures.sourceFreshnessVersion = reader.optionalField<std::int64_t>("sourceFreshnessVersion");
    failures.sourceFreshness =
        reader.optionalField<std::vector<CatalogSourceFreshness>>("sourceFreshness");
    failures.lookupFailures =
        reader.optionalField<std::vector<HostedCatalogLookupFailures::Failure>>("lookupFailures")
            .value_or(std::vector<HostedCatalogLookupFailures::Failure>{});
    failures.supportDecisions =
        reader
            .optionalField<std::vector<HostedCatalogLookupFailures::SupportDecision>>(
                "supportDecisions")
            .value_or(std::vector<HostedCatalogLookupFailures::SupportDecision>{});
    return failures;
}

std::map<std::string, JSON> decodeHostedCatalogRecords(const JSON& body) {
    const auto notRecords = [](std::string detail) {
        return JSONDecodingError(JSONDecodingError::Kind::typeMismatch, "", std::move(detail));
    };
    if (!body.is_object()) {
        throw notRecords("the catalog response is not an object");
    }
    // A record's own bundle identifier: absent or empty gives "", another type is malformed.
    const auto ownIdentifier = [&](const JSON& record) -> std::string {
        const auto member = record.find("bundleIdentifier");
        if (member == record.end() || member->is_null()) {
            return {};
        }
        if (!member->is_string()) {
            throw notRecords("a record's bundleIdentifier is not a string");
        }
        return member->get<std::string>();
    };
    std::map<std::string, JSON> records;
    const auto applications = body.find("applications");
    if (applications != body.end() && applications->is_array()) {
        for (const JSON& record : *applications) {
            if (!record.is_object()) {
                throw notRecords("a catalog record is not an object");
            }
            std::string identifier = ownIdentifier(record);
            if (!identifier.empty()) {
                records.insert_or_assign(std::move(identifier), record);
            }
        }
        return records;
    }
    for (const auto& [key, record] : body.items()) {
        if (!record.is_object()) {
            throw notRecords("the catalog response has neither applications nor keyed records");
        }
        std::string identifier = ownIdentifier(record);
        if (identifier.empty()) {
            identifier = key;
        }
        if (!identifier.empty()) {
            records.insert_or_assign(std::move(identifier), record);
        }
    }
    return records;
}

std::optional<Date> parseHostedCatalogCheckDate(std::string_view text) {
    if (auto date = parseISO8601(text, true)) {
        return date;
    }
    return parseISO8601(text, false);
}

// --- Errors --------------------------------------------------------------------------------------

HostedCatalogHTTPError::HostedCatalogHTTPError(int statusCode, std::optional<std::string> code)
    : Error(localizedFormat("Veltrane catalog returned HTTP %@.", {std::to_string(statusCode)}))
    , statusCode_(statusCode)
    , code_(std::move(code)) {}

std::string HostedCatalogHTTPError::debugDescription() const {
    return "HostedCatalogHTTPError(statusCode: " + std::to_string(statusCode_) +
           ", code: " + (code_ ? "\"" + *code_ + "\"" : std::string("nil")) + ")";
}

std::optional<std::string> hostedCatalogErrorCode(const Data& body) {
    try {
        const JSON json =
            parseJSON(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!json.is_object()) {
            return std::nullopt;
        }
        const auto code = json.find("code");
        if (code == json.end() || !code->is_string()) {
            return std::nullopt;
        }
        return code->get<std::string>();
    } catch (const JSONDecodingError&) {
        // An error body that is not JSON carries no code; the status alone says what failed.
        return std::nullopt;
    }
}

bool isTemporaryUpstreamCode(const std::optional<std::string>& code) {
    return code && std::find(hostedCatalogTemporaryUpstreamCodes.begin(),
                             hostedCatalogTemporaryUpstreamCodes.end(),
                             *code) != hostedCatalogTemporaryUpstreamCodes.end();
}

bool isTemporaryHostedCatalogFailure(const std::exception_ptr& error) {
    if (const auto http = httpError(error)) {
        const int status = http->statusCode;
        return status == 408 || status == 500 || status == 502 || status == 503 || status == 504;
    }
    if (const auto code = urlErrorCode(error)) {
        return *code == URLError::Code::timedOut ||
               *code == URLError::Code::networkConnectionLost ||
               *code == URLError::Code::cannotConnectToHost ||
               *code == URLError::Code::dnsLookupFailed;
    }
    return false;
}

bool isSplittableHostedCatalogFailure(const std::exception_ptr& error) {
    const auto http = httpError(error);
    if (!http || isTemporaryUpstreamCode(http->code)) {
        return false;
    }
    return http->statusCode == 500 || http->statusCode == 502;
}

bool hasTemporaryUpstreamCode(const std::exception_ptr& error) {
    const auto http = httpError(error);
    return http && isTemporaryUpstreamCode(http->code);
}

// --- Identity merging ----------------------------------------------------------------------------

std::vector<HostedCatalogApplicationIdentity>
mergedApplicationIdentities(const std::vector<HostedCatalogApplicationIdentity>& identities) {
    std::map<std::string, HostedCatalogApplicationIdentity> byKey;
    for (const auto& identity : identities) {
        std::string key = text::lowercased(identity.bundleIdentifier);
        key.push_back('\0');
        key += text::lowercased(identity.teamIdentifier);
        const auto stored = byKey.find(key);
        if (stored == byKey.end()) {
            byKey.emplace(std::move(key), identity);
            continue;
        }
        HostedCatalogApplicationIdentity merged{.bundleIdentifier = identity.bundleIdentifier,
                                                .teamIdentifier = identity.teamIdentifier,
                                                .sourceVariant = std::nullopt,
                                                .installedArchitectures = std::nullopt};
        if (stored->second.sourceVariant == identity.sourceVariant) {
            merged.sourceVariant = identity.sourceVariant;
            if (stored->second.installedArchitectures && identity.installedArchitectures &&
                *stored->second.installedArchitectures == *identity.installedArchitectures) {
                merged.installedArchitectures = identity.installedArchitectures;
            }
        }
        stored->second = std::move(merged);
    }
    std::vector<HostedCatalogApplicationIdentity> result;
    result.reserve(byKey.size());
    for (auto& [key, identity] : byKey) {
        result.push_back(std::move(identity));
    }
    return result;
}

std::vector<HostedCatalogAppStoreIdentity>
mergedAppStoreIdentities(const std::vector<HostedCatalogAppStoreIdentity>& identities) {
    std::map<std::string, HostedCatalogAppStoreIdentity> byKey;
    for (const auto& identity : identities) {
        std::string key = text::lowercased(identity.bundleIdentifier);
        key.push_back('\0');
        key += text::lowercased(identity.country);
        byKey.insert_or_assign(std::move(key), identity);
    }
    std::vector<HostedCatalogAppStoreIdentity> result;
    result.reserve(byKey.size());
    for (auto& [key, identity] : byKey) {
        result.push_back(std::move(identity));
    }
    return result;
}

} // namespace veltrane
