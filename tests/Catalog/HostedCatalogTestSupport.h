#pragma once

// A scripted stand-in for the hosted catalog service and a small record reader, for the tests of
// the hosted catalog client. The service answers through the provider's data-loader seam: no
// sockets, no real waiting.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/JSON.h"

#include "tests/support/LogCapture.h"

namespace veltrane::testing {

inline Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

inline std::string text(const Data& data) {
    return std::string(data.begin(), data.end());
}

// Reads the record keys the tests use directly (no aliases, no inference) and converts a record
// into an entry carrying its version, the chosen build and two presentation fields.
inline HostedRecordReader testRecordReader() {
    HostedRecordReader reader;
    reader.facts = [](const JSON& record) {
        const JSONCodingOptions options;
        const JSONReader read(record, options);
        HostedRecordFacts facts;
        facts.bundleIdentifier = read.lenientField<std::string>("bundleIdentifier");
        facts.latestVersion = read.lenientField<std::string>("latestVersion");
        facts.latestBuild = read.lenientField<std::string>("latestBuild");
        facts.latestBuildByArchitecture =
            read.lenientField<std::map<std::string, std::string>>("latestBuildByArchitecture");
        facts.teamIdentifier = read.lenientField<std::string>("teamIdentifier");
        if (read.lenientField<std::string>("updateChannel") == "Sparkle") {
            facts.updateChannel = AppInventoryItem::UpdateChannel::sparkle;
        }
        if (record.contains("updateSource")) {
            const JSONReader source(record.at("updateSource"), options);
            HostedRecordFacts::UpdateSource update;
            const auto type = source.lenientField<std::string>("type");
            update.type = type == "sparkle" ? HostedRecordFacts::UpdateSource::Type::sparkleAppcast
                          : type == "vendorDownloadArtifact"
                              ? HostedRecordFacts::UpdateSource::Type::vendorDownloadArtifact
                              : HostedRecordFacts::UpdateSource::Type::other;
            update.url = source.lenientField<URL>("url");
            update.expectedBundleIdentifier =
                source.lenientField<std::string>("expectedBundleIdentifier");
            update.expectedTeamIdentifier =
                source.lenientField<std::string>("expectedTeamIdentifier");
            update.automaticUpdateEligible =
                source.lenientField<bool>("automaticUpdateEligible").value_or(false);
            update.reviewFirstEligible =
                source.lenientField<bool>("reviewFirstEligible").value_or(false);
            facts.updateSource = update;
        }
        facts.updatePolicy = read.lenientField<CatalogUpdatePolicy>("updatePolicy");
        facts.hasHomebrewAdoptionCandidate = record.contains("homebrewAdoptionCandidate");
        return facts;
    };
    reader.convert = [](const JSON& record, const std::string& /*bundleIdentifier*/,
                        const HostedRecordFacts& checked,
                        const HostedRecordConversionContext& /*context*/,
                        std::stop_token /*stop*/) -> std::optional<CatalogEntry> {
        if (record.contains("malformed")) {
            throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, "", "malformed record");
        }
        const JSONCodingOptions options;
        const JSONReader read(record, options);
        CatalogEntry entry;
        entry.provider = CatalogEntry::Provider::hosted;
        entry.bundleIdentifier = checked.bundleIdentifier.value_or("");
        entry.latestVersion = checked.latestVersion;
        entry.latestBuild = checked.latestBuild;
        entry.homepageURL = read.lenientField<URL>("homepageURL");
        entry.homebrewCaskToken = read.lenientField<std::string>("homebrewCaskToken");
        entry.homebrewCaskVersion = read.lenientField<std::string>("homebrewCaskVersion");
        return makeCatalogEntry(std::move(entry));
    };
    return reader;
}

// One record with a release, under its own bundle identifier.
inline JSON releaseRecord(std::string_view bundleIdentifier, std::string_view version = "2.0") {
    return JSON{{"bundleIdentifier", bundleIdentifier},
                {"latestVersion", version},
                {"teamIdentifier", "ABCDE12345"}};
}

// A lookup response: the records, then whatever extras the test adds.
inline Data lookupResponse(std::vector<JSON> records, JSON extras = JSON::object()) {
    JSON body = JSON::object();
    body["applications"] = JSON(std::move(records));
    for (auto& [key, value] : extras.items()) {
        body[key] = value;
    }
    return bytes(serializeJSON(body));
}

// What the scripted service saw of one request.
struct ScriptedRequest {
    HTTPRequest request;
    JSON body;
    std::vector<std::string> bundleIdentifiers() const {
        std::vector<std::string> identifiers;
        if (body.contains("bundleIdentifiers")) {
            for (const auto& identifier : body.at("bundleIdentifiers")) {
                identifiers.push_back(identifier.get<std::string>());
            }
        }
        return identifiers;
    }
};

// The service: `respond` answers each request (return the body or throw, e.g. an HTTP error);
// every request is recorded. Thread-safe, as batches run concurrently.
class ScriptedService {
public:
    using Respond = std::function<Data(const ScriptedRequest& request)>;

    explicit ScriptedService(Respond respond = {})
        : respond_(std::move(respond)) {}

    void setRespond(Respond respond) {
        std::lock_guard lock(mutex_);
        respond_ = std::move(respond);
    }

    HostedCatalogProvider::DataLoader loader() {
        return [this](const HTTPRequest& request, const Data& body, std::stop_token) {
            ScriptedRequest seen{request, parseJSON(text(body))};
            Respond respond;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(seen);
                respond = respond_;
            }
            return respond(seen);
        };
    }

    std::vector<ScriptedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    Respond respond_;
    std::vector<ScriptedRequest> requests_;
};

// A provider for the tests: the scripted loader, the test reader, a fixed freshness clock, a
// retry pause that only counts, and the given log and clock.
struct ProviderFixture {
    ScriptedService service;
    LogCapture log;
    TestClock clock;
    Date now = TestClock::defaultStart;
    std::shared_ptr<int> retryPauses = std::make_shared<int>(0);
    bool includesBeta = false;

    HostedCatalogProvider::Configuration configuration() {
        HostedCatalogProvider::Configuration configuration(
            *URL::fromString("https://catalog.example.com/v1/catalog/lookup"));
        configuration.includesBetaUpdates = [this] { return includesBeta; };
        configuration.freshnessNow = [this] { return now; };
        configuration.retrySleep = [pauses = retryPauses](std::stop_token) { ++*pauses; };
        configuration.dataLoader = service.loader();
        configuration.architecture = VeltraneArchitecture::arm64;
        configuration.systemVersion = "15.2.0";
        configuration.recordReader = testRecordReader();
        configuration.log = &log;
        configuration.clock = &clock;
        return configuration;
    }

    std::shared_ptr<const HostedCatalogProvider>
    provider(const std::function<void(HostedCatalogProvider::Configuration&)>& adjust = {}) {
        auto configuration = this->configuration();
        if (adjust) {
            adjust(configuration);
        }
        return std::make_shared<const HostedCatalogProvider>(std::move(configuration));
    }
};

// A batch of these identifiers without identities.
inline HostedCatalogLookupBatch plainBatch(std::vector<std::string> identifiers) {
    return HostedCatalogLookupBatch{.bundleIdentifiers = std::move(identifiers),
                                    .applicationIdentities = std::nullopt,
                                    .appStoreIdentities = std::nullopt};
}

// The user text of a thrown error, or "" when nothing was thrown.
template <class Call>
std::string thrownMessage(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

} // namespace veltrane::testing
