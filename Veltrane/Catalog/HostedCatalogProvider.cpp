#include "Veltrane/Catalog/HostedCatalogProvider.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "Veltrane/Catalog/CatalogEvidenceIdentifier.h"
#include "Veltrane/Services/APIBaseURL.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

constexpr std::string_view useHostedCatalogKey = "useHostedCatalog";
constexpr std::string_view endpointDefaultsKey = "hostedCatalogEndpointURL";
constexpr std::string_view endpointInfoKey = "VeltraneCatalogEndpointURL";
constexpr std::string_view includeBetaUpdatesKey = "includeBetaUpdates";
constexpr std::string_view requestLimitMessage = "Catalog request exceeds the request limit.";

// The code points of UTF-8 text; an invalid sequence yields U+FFFD and moves one byte on.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t length = text::validUTF8SequenceLength(text, offset);
        if (length == 0) {
            points.push_back(U'\uFFFD');
            ++offset;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[offset]);
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1FU
                         : length == 3 ? lead & 0x0FU
                                       : lead & 0x07U;
        for (std::size_t index = 1; index < length; ++index) {
            point = (point << 6U) | (static_cast<unsigned char>(text[offset + index]) & 0x3FU);
        }
        points.push_back(point);
        offset += length;
    }
    return points;
}

std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether the four parts (numeric already) are a public IPv4 address.
bool isPublicIPv4(const std::vector<std::string_view>& parts) {
    std::array<int, 4> octets{};
    for (std::size_t index = 0; index < 4; ++index) {
        const std::string_view part = parts[index];
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Only ASCII digits convert; other numeric characters leave the host unreadable.
        if (error != std::errc() || end != part.data() + part.size() || value < 0 || value > 255) {
            return false;
        }
        octets[index] = value;
    }
    const int a = octets[0];
    const int b = octets[1];
    return !(a == 0 || a == 10 || a == 127 || a >= 224 || (a == 100 && b >= 64 && b <= 127) ||
             (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
             (a == 198 && (b == 18 || b == 19)));
}

// Identities by lower-cased bundle identifier, in the order given.
template <class Identity>
std::map<std::string, std::vector<Identity>>
groupIdentities(const std::vector<Identity>& identities) {
    std::map<std::string, std::vector<Identity>> table;
    for (const auto& identity : identities) {
        table[text::lowercased(identity.bundleIdentifier)].push_back(identity);
    }
    return table;
}

template <class Identity>
std::optional<std::vector<Identity>>
identitiesOf(const std::vector<std::string>& bundleIdentifiers,
             const std::optional<std::map<std::string, std::vector<Identity>>>& table) {
    if (!table) {
        return std::nullopt;
    }
    std::vector<Identity> identities;
    for (const auto& identifier : bundleIdentifiers) {
        if (const auto found = table->find(text::lowercased(identifier)); found != table->end()) {
            identities.insert(identities.end(), found->second.begin(), found->second.end());
        }
    }
    return identities;
}

} // namespace

// --- Hosts and endpoints -------------------------------------------------------------------------

bool isPublicHost(std::string_view host) {
    const std::string name = text::lowercased(trimmedOf(trimmedOf(host, "[]"), "."));
    if (name.empty() || name == "localhost" || endsWith(name, ".localhost") ||
        endsWith(name, ".local")) {
        return false;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = name;
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        if (!part.empty()) {
            parts.push_back(part);
        }
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    const bool looksNumeric =
        parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
            const auto points = codePoints(part);
            return std::all_of(points.begin(), points.end(), text::isNumberCharacter);
        });
    if (looksNumeric) {
        return isPublicIPv4(parts);
    }
    if (name.find(':') == std::string::npos) {
        return true;
    }
    const bool linkLocal = name.size() >= 3 && name.starts_with("fe") &&
                           std::string_view("89ab").find(name[2]) != std::string_view::npos;
    return !(name == "::" || name == "::1" || name.starts_with("fc") || name.starts_with("fd") ||
             linkLocal);
}

bool isPublicHTTPSURL(const URL& url) {
    const auto host = url.host();
    return url.scheme() && text::lowercased(*url.scheme()) == "https" && host &&
           isPublicHost(text::lowercased(*host));
}

URL HostedCatalogProvider::defaultEndpointURL(const MainBundle& bundle) {
    return resolveAPIBaseURL(&bundle.infoDictionary())
        .appendingPathComponent(hostedCatalogLookupPath.substr(1));
}

URL HostedCatalogProvider::resolveEndpointURL(const UserDefaultsReader& defaults,
                                              const MainBundle& bundle) {
    URL fallback = defaultEndpointURL(bundle);
    std::optional<std::string> candidate = defaults.stringForKey(endpointDefaultsKey);
    if (!candidate) {
        const auto& info = bundle.infoDictionary();
        if (const auto value = info.find(endpointInfoKey); value != info.end()) {
            if (const std::string* endpointText = value->second.asText()) {
                candidate = *endpointText;
            }
        }
    }
    if (!candidate) {
        return fallback;
    }
    auto url = URL::fromString(*candidate);
    if (!url || !url->scheme() || text::lowercased(*url->scheme()) != "https" || !url->host() ||
        url->host()->empty()) {
        return fallback;
    }
    return *url;
}

// --- Construction and identity -------------------------------------------------------------------

HostedCatalogProvider::HostedCatalogProvider(Configuration configuration)
    : configuration_(std::move(configuration)) {
    if (configuration_.clock == nullptr) {
        configuration_.clock = &systemClock();
    }
}

std::shared_ptr<const HostedCatalogProvider>
HostedCatalogProvider::makeDefault(const HostedCatalogEnvironment& environment) {
    const UserDefaultsReader& defaults = *environment.defaults;
    if (defaults.objectForKey(useHostedCatalogKey) && !defaults.boolForKey(useHostedCatalogKey)) {
        return nullptr;
    }
    const Clock& clock = environment.clock != nullptr ? *environment.clock : systemClock();
    std::string country = "us";
    if (environment.localeRegion && !environment.localeRegion->empty()) {
        country = text::lowercased(*environment.localeRegion);
    }
    const auto* defaultsPointer = environment.defaults;
    const auto clientIdentifier = environment.bundle->bundleIdentifier();
    Configuration configuration(resolveEndpointURL(defaults, *environment.bundle));
    configuration.includesBetaUpdates = [defaultsPointer] {
        return defaultsPointer->boolForKey(includeBetaUpdatesKey);
    };
    configuration.freshnessNow = [&clock] { return clock.now(); };
    configuration.retrySleep = defaultRetrySleep(clock);
    if (environment.httpClient) {
        configuration.dataLoader =
            defaultDataLoader(*environment.httpClient, environment.log, clock);
        configuration.metadataDataLoader = defaultMetadataDataLoader(*environment.httpClient);
    }
    configuration.architecture = environment.architecture;
    configuration.systemVersion = environment.systemVersion;
    configuration.appStoreCountryCode = std::move(country);
    configuration.appStoreProductIDResolver = environment.appStoreProductIDResolver;
    configuration.appStoreInstalledPlatformResolver = environment.appStoreInstalledPlatformResolver;
    configuration.recordReader = environment.recordReader;
    configuration.releaseLineResolver = environment.releaseLineResolver;
    configuration.metadataRequestBuilder = environment.metadataRequestBuilder;
    configuration.inventoryConfigurationCheck = environment.inventoryConfigurationCheck;
    if (clientIdentifier && !clientIdentifier->empty()) {
        configuration.clientIdentifier = *clientIdentifier;
    }
    configuration.log = environment.log;
    configuration.clock = &clock;
    return std::make_shared<const HostedCatalogProvider>(std::move(configuration));
}

std::string_view HostedCatalogProvider::architectureText() const {
    return toRawValue(configuration_.architecture);
}

std::string HostedCatalogProvider::displayName() const {
    return std::string(hostedCatalogProviderDisplayName);
}

std::string HostedCatalogProvider::sourceFamilyName() const {
    return veltraneCatalogSourceFamilyName();
}

std::string HostedCatalogProvider::providerIdentifier() const {
    return catalogEvidenceIdentifier("Hosted catalog",
                                     {configuration_.endpointURL.absoluteString(),
                                      std::string(architectureText()), configuration_.systemVersion,
                                      configuration_.appStoreCountryCode});
}

CatalogProviderAutomaticNetworkScope HostedCatalogProvider::automaticNetworkScope() const {
    return CatalogProviderAutomaticNetworkScope::hostedBroker;
}

CatalogLookupOutcome
HostedCatalogProvider::lookupEntries(const std::vector<AppInventoryItem>& items,
                                     CatalogMetadataRefreshPolicy refreshPolicy,
                                     std::stop_token stop) const {
    return lookUpOutcome(items, refreshPolicy, stop);
}

CatalogProvider::Entries HostedCatalogProvider::entries(const std::vector<AppInventoryItem>& items,
                                                        std::stop_token stop) const {
    return lookUpOutcome(items, CatalogMetadataRefreshPolicy::useCache, stop).entries;
}

void HostedCatalogProvider::log(LogLevel level, std::string_view category,
                                std::string message) const {
    if (configuration_.log != nullptr) {
        configuration_.log->write(LogEntry{
            .category = std::string(category), .level = level, .message = std::move(message)});
    }
}

// --- Batches and requests ------------------------------------------------------------------------

HostedCatalogLookupBatch
makeLookupBatch(const std::vector<std::string>& bundleIdentifiers,
                const std::optional<HostedIdentityTable>& applicationIdentities,
                const std::optional<HostedAppStoreIdentityTable>& appStoreIdentities) {
    return HostedCatalogLookupBatch{
        .bundleIdentifiers = bundleIdentifiers,
        .applicationIdentities = identitiesOf(bundleIdentifiers, applicationIdentities),
        .appStoreIdentities = identitiesOf(bundleIdentifiers, appStoreIdentities),
    };
}

Data HostedCatalogProvider::encodeLookupRequest(
    const std::vector<std::string>& bundleIdentifiers,
    const std::optional<std::vector<HostedCatalogApplicationIdentity>>& applicationIdentities,
    const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStoreIdentities,
    bool includesEdenPreviews) const {
    return encodeHostedCatalogLookupRequest(bundleIdentifiers, applicationIdentities,
                                            appStoreIdentities, architectureText(),
                                            configuration_.systemVersion, includesEdenPreviews);
}

namespace {

// What one identifier adds to a request: its counts and the bytes of its encoded elements.
struct RequestShare {
    std::size_t identifierBytes = 0;
    std::size_t applicationCount = 0;
    std::size_t applicationBytes = 0;
    std::size_t appStoreCount = 0;
    std::size_t appStoreBytes = 0;
};

// The running size of a compact request body. Compact JSON is the concatenation of its elements,
// so the body of a batch is the empty body plus each element and the commas between elements;
// the App Store list, left out while empty, adds its key and brackets with its first element.
struct RequestSize {
    std::size_t identifiers = 0;
    std::size_t identifierBytes = 0;
    std::size_t applicationCount = 0;
    std::size_t applicationBytes = 0;
    std::size_t appStoreCount = 0;
    std::size_t appStoreBytes = 0;

    void add(const RequestShare& share) {
        ++identifiers;
        identifierBytes += share.identifierBytes;
        applicationCount += share.applicationCount;
        applicationBytes += share.applicationBytes;
        appStoreCount += share.appStoreCount;
        appStoreBytes += share.appStoreBytes;
    }

    [[nodiscard]] std::size_t bodyBytes(std::size_t emptyBody,
                                        std::size_t appStoreListBytes) const {
        const auto commas = [](std::size_t count) { return count > 0 ? count - 1 : 0; };
        std::size_t total = emptyBody + identifierBytes + commas(identifiers) + applicationBytes +
                            commas(applicationCount);
        if (appStoreCount > 0) {
            total += appStoreListBytes + appStoreBytes + commas(appStoreCount);
        }
        return total;
    }
};

std::size_t encodedSize(const JSON& value) {
    return serializeJSON(value).size();
}

} // namespace

HostedCatalogLookupBatches HostedCatalogProvider::makeLookupBatches(
    const std::vector<std::string>& bundleIdentifiers,
    const std::optional<std::vector<HostedCatalogApplicationIdentity>>& applicationIdentities,
    const std::optional<std::vector<HostedCatalogAppStoreIdentity>>& appStoreIdentities,
    const std::stop_token& stop) const {
    std::optional<HostedIdentityTable> applicationTable;
    if (applicationIdentities) {
        applicationTable = groupIdentities(*applicationIdentities);
    }
    std::optional<HostedAppStoreIdentityTable> appStoreTable;
    if (appStoreIdentities) {
        appStoreTable = groupIdentities(*appStoreIdentities);
    }

    // The trial body of a candidate batch is measured, not encoded again for every identifier:
    // each identifier's elements are encoded once and the sizes added up.
    const std::size_t emptyBody = encodeLookupRequest({}, std::nullopt, std::nullopt, false).size();
    const HostedCatalogAppStoreIdentity probe{"", std::nullopt, "", std::nullopt, std::nullopt};
    const std::size_t appStoreListBytes =
        encodeLookupRequest({}, std::nullopt, std::vector{probe}, false).size() - emptyBody -
        encodedSize(encodeHostedCatalogIdentity(probe));
    std::map<std::string, RequestShare> identityShares; // by lower-cased identifier
    const auto shareOf = [&](const std::string& identifier) {
        const std::string key = text::lowercased(identifier);
        auto found = identityShares.find(key);
        if (found == identityShares.end()) {
            RequestShare share;
            if (applicationTable) {
                if (const auto list = applicationTable->find(key);
                    list != applicationTable->end()) {
                    share.applicationCount = list->second.size();
                    for (const auto& identity : list->second) {
                        share.applicationBytes +=
                            encodedSize(encodeHostedCatalogIdentity(identity));
                    }
                }
            }
            if (appStoreTable) {
                if (const auto list = appStoreTable->find(key); list != appStoreTable->end()) {
                    share.appStoreCount = list->second.size();
                    for (const auto& identity : list->second) {
                        share.appStoreBytes += encodedSize(encodeHostedCatalogIdentity(identity));
                    }
                }
            }
            found = identityShares.emplace(key, share).first;
        }
        RequestShare share = found->second;
        share.identifierBytes = encodedSize(JSON(identifier));
        return share;
    };
    // The counts are tested first; the size only for a candidate whose counts pass.
    const auto fits = [&](const RequestSize& candidate) {
        if (candidate.identifiers > hostedCatalogMaximumBundleIdentifiers ||
            (applicationTable &&
             candidate.applicationCount > hostedCatalogMaximumApplicationIdentities) ||
            (appStoreTable && candidate.appStoreCount > hostedCatalogMaximumAppStoreIdentities)) {
            return false;
        }
        return candidate.bodyBytes(emptyBody, appStoreListBytes) <=
               hostedCatalogMaximumRequestBytes;
    };

    HostedCatalogLookupBatches result;
    std::vector<std::string> open;
    RequestSize openSize;
    for (const auto& identifier : bundleIdentifiers) {
        throwIfStopRequested(stop);
        const RequestShare share = shareOf(identifier);
        RequestSize candidate = openSize;
        candidate.add(share);
        if (fits(candidate)) {
            open.push_back(identifier);
            openSize = candidate;
            continue;
        }
        if (!open.empty()) {
            result.batches.push_back(makeLookupBatch(open, applicationTable, appStoreTable));
            open.clear();
        }
        RequestSize alone;
        alone.add(share);
        if (fits(alone)) {
            open.push_back(identifier);
            openSize = alone;
        } else {
            openSize = RequestSize{};
            result.oversizedIdentifiers.push_back(identifier);
        }
    }
    if (!open.empty()) {
        result.batches.push_back(makeLookupBatch(open, applicationTable, appStoreTable));
    }
    return result;
}

std::pair<HTTPRequest, Data>
HostedCatalogProvider::makeLookupRequest(const HostedCatalogLookupBatch& batch, bool bypassesCache,
                                         double timeoutSeconds) const {
    const bool includesBeta =
        configuration_.includesBetaUpdates && configuration_.includesBetaUpdates();
    Data body = encodeLookupRequest(batch.bundleIdentifiers, batch.applicationIdentities,
                                    batch.appStoreIdentities, includesBeta);
    if (body.size() > hostedCatalogMaximumRequestBytes) {
        throw CatalogProviderError::commandFailed(localized(requestLimitMessage));
    }
    HTTPRequest request = serviceRequest(timeoutSeconds);
    if (bypassesCache) {
        request.setValue("no-cache", "Cache-Control");
    }
    return {std::move(request), std::move(body)};
}

HTTPRequest HostedCatalogProvider::serviceRequest(double timeoutSeconds) const {
    HTTPRequest request(configuration_.endpointURL);
    request.method = "POST";
    request.timeoutSeconds = timeoutSeconds;
    request.setValue("application/json", "Accept");
    request.setValue("application/json", "Content-Type");
    request.setValue(configuration_.clientIdentifier, hostedCatalogClientHeader);
    return request;
}

// --- Default transport ---------------------------------------------------------------------------

HostedCatalogProvider::DataLoader
HostedCatalogProvider::defaultDataLoader(VeltraneHTTPClient client, LogSink* log,
                                         const Clock& clock) {
    return [client = std::move(client), log, &clock](const HTTPRequest& request, const Data& body,
                                                     std::stop_token stop) -> Data {
        const MonotonicTime start = clock.monotonicNow();
        HTTPResult result = client.upload(request, body, std::move(stop));
        if (!result.response.isHTTP) {
            return std::move(result.body);
        }
        const int status = result.response.statusCode;
        if (const auto header = result.response.value(hostedCatalogRequestIDHeader);
            header && log) {
            if (const auto requestID = UUID::fromString(*header)) {
                const std::chrono::duration<double> elapsed = clock.monotonicNow() - start;
                log->write(LogEntry{
                    .category = "catalog-request",
                    .level = LogLevel::info,
                    .message = "Hosted catalog response; requestID=" +
                               requestID->lowercaseString() + "; status=" + std::to_string(status) +
                               "; duration=" + formatFixed(elapsed.count(), 3) + " seconds."});
            }
        }
        if (status < 200 || status > 299) {
            throw HostedCatalogHTTPError(status, hostedCatalogErrorCode(result.body));
        }
        return std::move(result.body);
    };
}

HostedCatalogProvider::MetadataDataLoader
HostedCatalogProvider::defaultMetadataDataLoader(VeltraneHTTPClient client) {
    return [client = std::move(client)](const HTTPRequest& request, std::stop_token stop) -> Data {
        HTTPResult result = client.limitedData(request, metadataResponseLimit, {}, std::move(stop));
        if (result.response.isHTTP &&
            (result.response.statusCode < 200 || result.response.statusCode > 299)) {
            throw CatalogProviderError::commandFailed(localizedFormat(
                "Catalog source returned HTTP %@.", {std::to_string(result.response.statusCode)}));
        }
        if (result.body.size() > static_cast<std::size_t>(metadataResponseLimit)) {
            throw URLError(URLError::Code::dataLengthExceedsMaximum);
        }
        return std::move(result.body);
    };
}

HostedCatalogProvider::RetrySleep HostedCatalogProvider::defaultRetrySleep(const Clock& clock) {
    return [&clock](std::stop_token stop) { clock.sleepOrThrow(retryPause, stop); };
}

Data HostedCatalogProvider::send(const HTTPRequest& request, const Data& body, bool retries,
                                 std::string_view retryMessage, const std::stop_token& stop) const {
    if (!configuration_.dataLoader) {
        throw CatalogProviderError::commandFailed(
            localized("The Veltrane catalog cannot be reached from this build."));
    }
    try {
        return configuration_.dataLoader(request, body, stop);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        throwIfStopRequested(stop);
        if (!retries || !isTemporaryHostedCatalogFailure(error)) {
            throw;
        }
    }
    log(LogLevel::info, "catalog-retry", std::string(retryMessage));
    if (configuration_.retrySleep) {
        configuration_.retrySleep(stop);
    }
    throwIfStopRequested(stop);
    return configuration_.dataLoader(request, body, stop);
}

Data HostedCatalogProvider::fetchMetadataSource(const URL& url, const std::stop_token& stop) const {
    if (!isPublicHTTPSURL(url)) {
        throw CatalogProviderError::commandFailed(
            localized("Hosted catalog metadata sources must use public HTTPS."));
    }
    if (!configuration_.metadataRequestBuilder || !configuration_.metadataDataLoader) {
        throw CatalogProviderError::commandFailed(
            localized("Hosted catalog metadata sources cannot be fetched by this build."));
    }
    return configuration_.metadataDataLoader(configuration_.metadataRequestBuilder(url), stop);
}

std::optional<std::string> hostedArchitectureName(std::string_view text) {
    const std::string name = text::lowercased(text);
    if (name == "arm64" || name == "aarch64" || name == "apple silicon") {
        return "arm64";
    }
    if (name == "x86_64" || name == "x86-64" || name == "intel" || name == "intel 64-bit") {
        return "x86_64";
    }
    return std::nullopt;
}

} // namespace veltrane
