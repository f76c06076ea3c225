#pragma once

// Inventory items written into application records and read back out of them.
//
// The record keeps enumerations as their raw texts, URLs as absolute texts, file URLs as paths
// and nested values as JSON data. The nested JSON is written by the default coder (dates as
// seconds since 2001, data as Base64, keys in declaration order); a value that cannot be encoded
// is stored absent without an error, and stored data that no longer decodes is read as absent
// without touching any other field. None of these functions fetches, inserts or saves.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppVersionMetadata.h"
#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Model/CatalogEvidenceOrigin.h"
#include "Veltrane/Model/HomebrewAdoptionCandidate.h"
#include "Veltrane/Persistence/StoredRecords.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

// The Homebrew cask an item could move to, with the state of the installed copy it was judged
// for. Stored as JSON in the application record.
struct HomebrewAdoptionSuggestionSnapshot {
    HomebrewAdoptionCandidate candidate;
    CatalogEvidenceOrigin origin;

    bool operator==(const HomebrewAdoptionSuggestionSnapshot&) const = default;

    // Present only for an item that Homebrew does not already manage (source not homebrew, cask
    // installation not confirmed) and that has a candidate. The origin is the item's own, else
    // the installed copy as the item describes it, with no provider identifiers.
    [[nodiscard]] static std::optional<HomebrewAdoptionSuggestionSnapshot>
    fromItem(const AppInventoryItem& item);
    // Absent for absent data and for data that does not decode; never throws.
    [[nodiscard]] static std::optional<HomebrewAdoptionSuggestionSnapshot>
    decoded(const std::optional<Data>& data);
};

void encodeJSON(JSONWriter& writer, const HomebrewAdoptionSuggestionSnapshot& snapshot);
[[nodiscard]] HomebrewAdoptionSuggestionSnapshot
decodeJSON(const JSONReader& reader, std::type_identity<HomebrewAdoptionSuggestionSnapshot>);

// The installed copy as the item describes it (lower-cased bundle identifier, source and signing
// texts, normalised architectures), with the given provider identifiers.
[[nodiscard]] CatalogEvidenceOrigin evidenceOrigin(const AppInventoryItem& item,
                                                   std::set<std::string> providerIdentifiers);

// The architecture text stored for the item's update: the selected artifact's architecture,
// else the architecture of the offered update, else absent.
[[nodiscard]] std::optional<std::string> storedUpdateArchitectureText(const AppInventoryItem& item);

// A new record for an item that has none yet (not inserted anywhere). `firstSeenAt`,
// `lastSeenAt` and `updatedAt` take `seenAt`; `isInstalled` is true; `supportStateData` is absent.
[[nodiscard]] StoredApplicationRecord makeStoredApplicationRecord(const AppInventoryItem& item,
                                                                  Date seenAt);

// Overwrites the record from a newer item. `id`, `firstSeenAt` and `supportStateData` stay;
// `lastSeenAt` takes `seenAt` only when `marksSeen`; `updatedAt` always takes it.
void update(StoredApplicationRecord& record, const AppInventoryItem& item, Date seenAt,
            bool marksSeen);

// The update with `marksSeen` true that keeps the update-source facts the record holds (for an
// item from a scan that found no update source): the channel, status, offer, release notes,
// Homebrew cask facts, policy, publisher and latest-version metadata are written back, and the
// homepage and check date are kept when the record had them.
void updatePreservingUpdateFacts(StoredApplicationRecord& record, const AppInventoryItem& item,
                                 Date seenAt);

// Whether `update` would change none of the compared properties and the record is installed.
// Compares no nested JSON except the adoption suggestion, so a caller that compares first
// leaves the stored policy, publisher and metadata as they were.
[[nodiscard]] bool matches(const StoredApplicationRecord& record, const AppInventoryItem& item);

// An item from a scan that found no update source: status unknown, channel direct, no latest
// version and no download.
[[nodiscard]] bool hasNoUpdateFacts(const AppInventoryItem& item);
// A latest version, a status other than "Unknown" or a channel other than "Direct".
[[nodiscard]] bool hasUpdateFacts(const StoredApplicationRecord& record);

// Whether the evidence stored with the record's latest-version metadata was gathered for the
// installed copy the item describes. True without metadata or without an evidence origin; false
// for metadata that does not decode. Provider identifiers never cause a mismatch.
[[nodiscard]] bool latestVersionEvidenceMatches(const StoredApplicationRecord& record,
                                                const AppInventoryItem& item);

// The installed copy a record describes: trimmed, lower-cased bundle identifier and source text,
// the team identifier (absent when blank), the normalised appcast URL.
[[nodiscard]] InstalledApplicationIdentity
installedApplicationIdentity(const StoredApplicationRecord& record);

// The item a record describes. Never fails: an unknown source text reads as direct, an unknown
// channel, status or signing text as unknown, an unknown notarization or architecture text as
// absent; nested data that does not decode is dropped for that field only. Fields the record does
// not keep come back empty, false or absent.
[[nodiscard]] AppInventoryItem inventoryItem(const StoredApplicationRecord& record);

// The item a statistics record describes, from the application's stored record; absent when the
// application has no record. An observed update (made outside the application or through
// Homebrew) also rewrites the item to the version it moved to and marks it current; every kind
// sets `installedUpdateAt` to the event's date.
[[nodiscard]] std::optional<AppInventoryItem>
inventoryItem(const StoredApplicationUpdateStatisticsRecord& statistics,
              const std::map<std::string, StoredApplicationRecord>& recordsByID);

} // namespace veltrane

template <>
struct std::hash<veltrane::HomebrewAdoptionSuggestionSnapshot> {
    std::size_t operator()(const veltrane::HomebrewAdoptionSuggestionSnapshot& s) const {
        return veltrane::hashFields(s.candidate, s.origin);
    }
};
