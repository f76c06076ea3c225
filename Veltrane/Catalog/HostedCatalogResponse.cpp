// One batch request of the hosted catalog and the checks its answer must pass before anything of
// it is kept.

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Catalog/SharedCatalogRules.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

constexpr std::string_view freshStatus = "fresh";
constexpr std::string_view policyStatus = "policy";
constexpr std::string_view activeStatus = "active";
constexpr std::string_view withdrawnStatus = "withdrawn";
// The only age limit under which a check counts as fresh.
constexpr double freshnessMaxAgeSeconds = 300;
constexpr std::int64_t understoodFreshnessVersion = 1;

CatalogProviderError commandFailed(std::string_view message) {
    return CatalogProviderError::commandFailed(localized(message));
}

JSON parseBody(const Data& response) {
    return parseJSON(
        std::string_view(reinterpret_cast<const char*>(response.data()), response.size()));
}

// R3: the freshness block this refresh policy requires.
void checkFreshnessGate(const HostedCatalogLookupFailures& extras,
                        CatalogMetadataRefreshPolicy refreshPolicy) {
    const auto& version = extras.sourceFreshnessVersion;
    const bool passes =
        refreshPolicy == CatalogMetadataRefreshPolicy::reloadIgnoringCache
            ? version == understoodFreshnessVersion && extras.sourceFreshness.has_value()
            : !version || (*version == understoodFreshnessVersion && extras.sourceFreshness);
    if (!passes) {
        throw commandFailed("Source freshness could not be verified. Please check again.");
    }
}

// R4: freshness by lower-cased identifier; only for requested identifiers, each once.
std::map<std::string, CatalogSourceFreshness>
freshnessTable(const HostedCatalogLookupFailures& extras, const std::set<std::string>& requested) {
    std::map<std::string, CatalogSourceFreshness> table;
    if (!extras.sourceFreshness) {
        return table;
    }
    for (const auto& element : *extras.sourceFreshness) {
        std::string key = text::lowercased(element.bundleIdentifier);
        if (!requested.contains(key) || table.contains(key)) {
            throw commandFailed("The update catalog returned conflicting source freshness.");
        }
        table.emplace(std::move(key), element);
    }
    return table;
}

bool isFresh(const CatalogSourceFreshness& element, Date now) {
    if (element.status != freshStatus || !element.lastSuccessfulCheckAt ||
        element.maxAgeSeconds != freshnessMaxAgeSeconds) {
        return false;
    }
    const auto checkedAt = parseHostedCatalogCheckDate(*element.lastSuccessfulCheckAt);
    if (!checkedAt) {
        return false;
    }
    const double age = std::chrono::duration<double>(now - *checkedAt).count();
    return age >= 0 && age < freshnessMaxAgeSeconds;
}

bool sameVariant(const HostedCatalogLookupFailures::SupportDecision& a,
                 const HostedCatalogLookupFailures::SupportDecision& b) {
    return a.source.sourceVariant == b.source.sourceVariant;
}

// R6: a withdrawn decision counts unless an active one of the same identity overrides it, its
// source identifiers are not all UUIDs, or no identity of the batch matches it.
std::vector<HostedCatalogLookupFailures::Failure>
withdrawnSourceFailures(const HostedCatalogLookupFailures& extras,
                        const HostedCatalogLookupBatch& batch,
                        const std::set<std::string>& requested) {
    std::vector<HostedCatalogLookupFailures::Failure> failures;
    const auto& decisions = extras.supportDecisions;
    for (const auto& decision : decisions) {
        if (decision.status != withdrawnStatus) {
            continue;
        }
        const bool overridden =
            std::any_of(decisions.begin(), decisions.end(), [&](const auto& other) {
                return other.status == activeStatus &&
                       text::equalsIgnoringCase(other.bundleIdentifier,
                                                decision.bundleIdentifier) &&
                       text::equalsIgnoringCase(other.teamIdentifier, decision.teamIdentifier) &&
                       sameVariant(other, decision);
            });
        if (overridden || !UUID::fromString(decision.source.appID) ||
            !UUID::fromString(decision.source.sourceID) ||
            !UUID::fromString(decision.source.catalogRevision) || !batch.applicationIdentities) {
            continue;
        }
        const auto& identities = *batch.applicationIdentities;
        const auto identity =
            std::find_if(identities.begin(), identities.end(), [&](const auto& i) {
                return applicationIdentityMatchesDecision(i, decision);
            });
        if (identity != identities.end() &&
            requested.contains(text::lowercased(identity->bundleIdentifier))) {
            failures.push_back(
                {identity->bundleIdentifier, std::string(sourceWithdrawnReason)});
        }
    }
    return failures;
}

// R11.4: the latest build for the architectures of the installed copy the record matches.
void chooseLatestBuild(HostedRecordFacts& facts, const std::string& key,
                       const HostedCatalogLookupBatch& batch) {
    if (!facts.latestBuildByArchitecture) {
        return;
    }
    facts.latestBuild.reset();
    if (!batch.applicationIdentities) {
        return;
    }
    const auto& identities = *batch.applicationIdentities;
    const auto identity = std::find_if(identities.begin(), identities.end(), [&](const auto& i) {
        return hostedRecordMatchesIdentity(i, key, facts);
    });
    if (identity == identities.end() || !identity->installedArchitectures) {
        return;
    }
    const auto& names = *identity->installedArchitectures;
    const auto& builds = *facts.latestBuildByArchitecture;
    std::optional<std::string> buildKey;
    if (names.size() == 1) {
        buildKey = names.front();
    } else if (names.size() > 1 && std::set<std::string>(names.begin(), names.end()) ==
                                       std::set<std::string>{"arm64", "x86_64"}) {
        buildKey = "universal";
    }
    if (buildKey) {
        if (const auto build = builds.find(*buildKey); build != builds.end()) {
            facts.latestBuild = build->second;
        }
    }
}

// R11.3: a vendor download trusted despite an invalid signature is not offered to a copy whose
// signing identity the service could have verified but the record names no valid team for.
bool dropsUnverifiableTrustedSource(const HostedRecordFacts& facts, const std::string& key,
                                    const HostedCatalogLookupBatch& batch) {
    return facts.updateSource &&
           facts.updateSource->type ==
               HostedRecordFacts::UpdateSource::Type::vendorDownloadArtifact &&
           facts.updatePolicy && facts.updatePolicy->userTrustedInvalidSignatureSourceHost &&
           !normalizedTeamIdentifier(facts.teamIdentifier) && batch.applicationIdentities &&
           hasVerifiableApplicationIdentity(*batch.applicationIdentities, key);
}

} // namespace

HostedCatalogBatchResult HostedCatalogProvider::interpretLookupResponse(
    const Data& response, const HostedCatalogLookupBatch& batch,
    CatalogMetadataRefreshPolicy refreshPolicy, const std::stop_token& stop) const {
    const HostedRecordReader& reader = configuration_.recordReader;
    std::set<std::string> requested;
    for (const auto& identifier : batch.bundleIdentifiers) {
        requested.insert(text::lowercased(identifier));
    }
    const JSON body = parseBody(response);
    const HostedCatalogLookupFailures extras = decodeHostedCatalogLookupFailures(body);
    checkFreshnessGate(extras, refreshPolicy);
    const auto freshness = freshnessTable(extras, requested);

    // Records are decoded once; the first step that needs them reports a decoding error.
    std::optional<std::map<std::string, JSON>> records;
    std::map<std::string, HostedRecordFacts> factsByKey; // by the record's own key
    const auto decodeRecords = [&] {
        if (!records) {
            records = decodeHostedCatalogRecords(body);
            if (reader.isAvailable()) {
                for (const auto& [key, record] : *records) {
                    factsByKey.emplace(key, reader.facts(record));
                }
            }
        }
    };
    const auto factsOf = [&](const std::string& key) -> const HostedRecordFacts* {
        const auto found = factsByKey.find(key);
        return found == factsByKey.end() ? nullptr : &found->second;
    };

    std::vector<HostedCatalogLookupFailures::Failure> addedFailures;
    if (extras.sourceFreshnessVersion == understoodFreshnessVersion) {
        decodeRecords();
        const Date now = configuration_.freshnessNow ? configuration_.freshnessNow()
                                                     : configuration_.clock->now();
        for (const auto& [recordKey, record] : *records) {
            const std::string key = text::lowercased(recordKey);
            const auto element = freshness.find(key);
            bool trusted = false;
            if (element != freshness.end()) {
                const HostedRecordFacts* facts = factsOf(recordKey);
                const auto& identities = batch.applicationIdentities;
                const bool vouchedByPolicy =
                    facts != nullptr && isPolicyOnlySparkleStableChannelRecord(*facts) &&
                    element->second.status == policyStatus &&
                    !element->second.lastSuccessfulCheckAt &&
                    element->second.maxAgeSeconds == freshnessMaxAgeSeconds && identities &&
                    std::any_of(identities->begin(), identities->end(), [&](const auto& identity) {
                        return applicationIdentityVouchesForRecord(identity, key, *facts);
                    });
                trusted = vouchedByPolicy || isFresh(element->second, now);
            }
            if (!trusted) {
                addedFailures.push_back({key, std::string(sourceNotFreshReason)});
            }
        }
    }
    const auto withdrawn = withdrawnSourceFailures(extras, batch, requested);
    addedFailures.insert(addedFailures.end(), withdrawn.begin(), withdrawn.end());

    std::vector<HostedCatalogLookupFailures::Failure> failures = extras.lookupFailures;
    failures.insert(failures.end(), addedFailures.begin(), addedFailures.end());
    std::set<std::string> failedKeys;
    std::set<std::string> blockingKeys;
    for (const auto& failure : failures) {
        std::string key = text::lowercased(failure.bundleIdentifier);
        if (!requested.contains(key)) {
            throw commandFailed(
                "The update catalog returned failures for unrequested applications.");
        }
        if (failure.reason != sourceNotFreshReason) {
            blockingKeys.insert(key);
        }
        failedKeys.insert(std::move(key));
    }

    decodeRecords();
    const auto candidates = std::count_if(factsByKey.begin(), factsByKey.end(), [](const auto& f) {
        return f.second.hasHomebrewAdoptionCandidate;
    });
    log(LogLevel::info, "homebrew-migration",
        "Hosted migration suggestions received; applications=" + std::to_string(records->size()) +
            "; candidates=" + std::to_string(candidates) + ".");

    // R11: the records that may be offered, by lower-cased key, with their checked facts.
    std::map<std::string, std::pair<const JSON*, HostedRecordFacts>> offered;
    for (const auto& [recordKey, record] : *records) {
        const std::string key = text::lowercased(recordKey);
        if (!requested.contains(key) || blockingKeys.contains(key)) {
            continue;
        }
        HostedRecordFacts facts;
        if (const HostedRecordFacts* read = factsOf(recordKey)) {
            facts = *read;
            if (dropsUnverifiableTrustedSource(facts, key, batch)) {
                continue;
            }
            chooseLatestBuild(facts, key, batch);
        }
        if (!offered.emplace(key, std::pair{&record, std::move(facts)}).second) {
            throw commandFailed("The update catalog returned conflicting application identities.");
        }
    }

    // R12: conversion into entries.
    std::map<std::string, CatalogEntry> entriesByKey;
    std::set<std::string> unreadableKeys;
    if (reader.isAvailable()) {
        const HostedRecordConversionContext context{
            .architecture = configuration_.architecture,
            .systemVersion = configuration_.systemVersion,
            .metadataFetcher =
                [this](const URL& url, std::stop_token token) {
                    return fetchMetadataSource(url, token);
                },
        };
        for (const auto& [key, record] : offered) {
            if (auto entry = reader.convert(*record.first, key, record.second, context, stop)) {
                entriesByKey.emplace(key, std::move(*entry));
            }
        }
    } else {
        for (const auto& [key, record] : offered) {
            unreadableKeys.insert(key);
        }
    }

    HostedCatalogBatchResult result;
    std::set<std::string> seen;
    for (const auto& identifier : batch.bundleIdentifiers) {
        if (!seen.insert(identifier).second) {
            continue;
        }
        if (auto pair = stampSourceCheckedAt(identifier, entriesByKey, failedKeys, freshness)) {
            result.entries.insert_or_assign(std::move(pair->first), std::move(pair->second));
        }
        const std::string key = text::lowercased(identifier);
        if (failedKeys.contains(key) || unreadableKeys.contains(key)) {
            result.failedIDs.insert(identifier);
        }
    }
    if (hasUnwithdrawnLookupFailure(failures)) {
        result.error = std::make_exception_ptr(
            commandFailed("Some catalog source checks could not be completed."));
    } else if (!unreadableKeys.empty()) {
        // Never an answer without entries that looks like "nothing to offer".
        result.error = std::make_exception_ptr(
            commandFailed("Veltrane catalog records cannot be read by this build."));
    }
    result.failureMessages = sourceStatusNoticeMap(sourceStatusNotices(failures));
    return result;
}

HostedCatalogBatchResult HostedCatalogProvider::lookUpBatch(const HostedCatalogLookupBatch& batch,
                                                            bool bypassesCache,
                                                            double timeoutSeconds,
                                                            bool retriesTemporaryFailure,
                                                            const std::stop_token& stop) const {
    const auto [request, body] = makeLookupRequest(batch, bypassesCache, timeoutSeconds);
    const Data response = send(request, body, retriesTemporaryFailure,
                               "Retrying one temporary hosted catalog failure; applications=" +
                                   std::to_string(batch.bundleIdentifiers.size()) + ".",
                               stop);
    return interpretLookupResponse(response, batch,
                                   bypassesCache ? CatalogMetadataRefreshPolicy::reloadIgnoringCache
                                                 : CatalogMetadataRefreshPolicy::useCache,
                                   stop);
}

} // namespace veltrane
