#pragma once

// The rows of the local store as plain values. Each record lists its stored properties in
// declaration order; its `schemaMetadata()` describes them (name, column, value type,
// optionality, uniqueness, the schema version that introduced them) and drives the tables'
// definitions and the binding of rows, so a property is declared in one place only.
//
// `persistentID` is the row's identity in the store (its Z_PK): absent on a record that was never
// saved. It is not a stored property and is left out of equality; `isSameObject` compares it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

// The value types a stored property may have.
enum class StoredValueType {
    text,
    boolean,
    integer64,
    date,
    data,
};

// The SQL column type of a value type: TEXT, INTEGER (booleans as 0/1), REAL (dates as seconds
// since 2001-01-01 00:00:00 UTC) or BLOB.
[[nodiscard]] std::string_view sqlColumnType(StoredValueType type);

// The store-file name of an entity or property: "Z" followed by the name in upper case
// ("installedUpdateAt" -> "ZINSTALLEDUPDATEAT").
[[nodiscard]] std::string storeFileName(std::string_view name);

// One stored property. No property has a default value.
struct StoredPropertyMetadata {
    std::string name;
    std::string columnName;
    StoredValueType type = StoredValueType::text;
    bool isOptional = false;
    bool isUnique = false;
    // The major schema version in which the property first appeared.
    int introducedIn = 1;

    bool operator==(const StoredPropertyMetadata&) const = default;
};

// A stored row whose values do not fit the record: a required value is NULL, or a value has a
// storage class its property cannot hold.
class StoredRecordError : public Error {
public:
    StoredRecordError(std::string_view entity, std::string_view property, std::string_view problem);
};

// One inventoried application (one record per inventory identity key).
struct StoredApplicationRecord {
    static constexpr std::string_view entityName = "StoredApplicationRecord";

    std::string id;
    std::string name;
    std::string bundleIdentifier;
    std::string path;
    std::string version;
    std::string build;
    std::string source;
    std::string updateChannel;
    std::string updateStatus;
    std::optional<std::string> appcastURL;
    std::optional<std::string> homepageURL;
    std::optional<std::string> latestVersion;
    std::optional<std::string> latestBuild;
    std::optional<std::string> updateDownloadURL;
    std::optional<std::string> expectedUpdateSHA256;
    std::optional<bool> requiresAssistedInstall;
    std::optional<bool> appLevelRequiresAssistedInstall;
    std::optional<std::string> selectedUpdateArtifactArchitecture;
    std::optional<std::string> updateArtifactNotarizationStatus;
    std::optional<Data> updatePublisherIdentityData;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> releaseNotesSummary;
    std::optional<std::int64_t> fileSize;
    std::optional<std::string> updateCheckError;
    std::optional<std::string> downloadedUpdatePath;
    std::optional<Date> updateDownloadedAt;
    std::optional<std::string> updateDownloadError;
    std::optional<Date> installedUpdateAt;
    std::optional<std::string> installBackupPath;
    std::optional<std::string> updateInstallError;
    std::optional<std::string> homebrewCaskToken;
    std::optional<std::string> homebrewCaskVersion;
    std::optional<bool> homebrewCaskAutoUpdates;
    std::optional<bool> confirmsHomebrewCaskInstallation;
    std::optional<Data> catalogUpdatePolicyData;
    // Always written absent and never read; kept so older stores keep their shape.
    std::optional<Data> supportStateData;
    std::optional<Data> homebrewAdoptionSuggestionData;
    std::optional<Data> installedVersionMetadataData;
    std::optional<Data> latestVersionMetadataData;
    std::optional<std::string> sparklePublicEDKey;
    std::optional<std::string> sparklePublicDSAKey;
    std::optional<std::string> sparkleArchiveSignature;
    std::optional<std::string> sparkleArchiveDSASignature;
    std::optional<std::int64_t> sparkleArchiveLength;
    std::string signingStatus;
    std::optional<std::string> teamIdentifier;
    Date firstSeenAt{};
    Date lastSeenAt{};
    std::optional<Date> lastUpdateCheckedAt;
    Date updatedAt{};
    bool isInstalled = false;

    std::optional<std::int64_t> persistentID;

    // 51 properties, `id` first and the only unique one.
    [[nodiscard]] static std::span<const StoredPropertyMetadata> schemaMetadata();
    // The values in `schemaMetadata()` order, ready to bind.
    [[nodiscard]] std::vector<SQLiteValue> storedValues() const;
    // Throws StoredRecordError when a value does not fit; `values` in `schemaMetadata()` order.
    [[nodiscard]] static StoredApplicationRecord
    fromStoredValues(std::span<const SQLiteValue> values);

    // Compares the stored properties, not `persistentID`.
    bool operator==(const StoredApplicationRecord& other) const;
};

// One recorded operation (scan, update check, observed update, download, install, backup,
// restore) of one application. Its `id` is not unique in the store.
struct StoredApplicationOperationRecord {
    static constexpr std::string_view entityName = "StoredApplicationOperationRecord";

    std::string id;
    std::string applicationID;
    std::string bundleIdentifier;
    std::string applicationName;
    std::string operation;
    std::string status;
    std::optional<std::string> detail;
    std::optional<std::string> artifactPath;
    Date createdAt{};

    std::optional<std::int64_t> persistentID;

    // 9 properties, none unique.
    [[nodiscard]] static std::span<const StoredPropertyMetadata> schemaMetadata();
    [[nodiscard]] std::vector<SQLiteValue> storedValues() const;
    [[nodiscard]] static StoredApplicationOperationRecord
    fromStoredValues(std::span<const SQLiteValue> values);

    bool operator==(const StoredApplicationOperationRecord& other) const;
};

// One update event counted in the usage statistics.
struct StoredApplicationUpdateStatisticsRecord {
    static constexpr std::string_view entityName = "StoredApplicationUpdateStatisticsRecord";

    std::string id;
    std::string applicationID;
    std::string bundleIdentifier;
    std::string applicationName;
    std::string operation;
    std::string status;
    std::string completionKind;
    std::optional<std::string> fromVersion;
    std::optional<std::string> toVersion;
    std::string source;
    std::string updateChannel;
    std::optional<std::int64_t> downloadedBytes;
    Date createdAt{};

    std::optional<std::int64_t> persistentID;

    // 13 properties, `id` the only unique one.
    [[nodiscard]] static std::span<const StoredPropertyMetadata> schemaMetadata();
    [[nodiscard]] std::vector<SQLiteValue> storedValues() const;
    [[nodiscard]] static StoredApplicationUpdateStatisticsRecord
    fromStoredValues(std::span<const SQLiteValue> values);

    bool operator==(const StoredApplicationUpdateStatisticsRecord& other) const;
};

// Release notes the user saved for one version of one application.
struct StoredApplicationReleaseNotes {
    static constexpr std::string_view entityName = "StoredApplicationReleaseNotes";

    std::string id;
    std::string applicationID;
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::string version;
    std::string build;
    std::optional<std::string> summary;
    std::optional<std::string> sourceURL;
    std::optional<std::string> feedURL;
    Date capturedAt{};

    std::optional<std::int64_t> persistentID;

    // 10 properties, `id` the only unique one.
    [[nodiscard]] static std::span<const StoredPropertyMetadata> schemaMetadata();
    [[nodiscard]] std::vector<SQLiteValue> storedValues() const;
    [[nodiscard]] static StoredApplicationReleaseNotes
    fromStoredValues(std::span<const SQLiteValue> values);

    bool operator==(const StoredApplicationReleaseNotes& other) const;
};

// Both records were saved and stand for the same row.
template <class Record>
[[nodiscard]] bool isSameObject(const Record& a, const Record& b) {
    return a.persistentID.has_value() && a.persistentID == b.persistentID;
}

} // namespace veltrane
