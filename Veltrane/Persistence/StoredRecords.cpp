#include "Veltrane/Persistence/StoredRecords.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace veltrane {

namespace {

// One stored property as the code sees it: its name, the member that holds it, the schema
// version that introduced it and whether it is unique. Value type and optionality follow from
// the member's type, so the metadata cannot disagree with the struct.
template <class Record, class Member>
struct Field {
    std::string_view name;
    Member Record::*member;
    int introducedIn;
    bool isUnique;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member,
                                      int introducedIn, bool isUnique = false) {
    return {name, member, introducedIn, isUnique};
}

template <class T>
struct ValueTraits;

template <>
struct ValueTraits<std::string> {
    static constexpr StoredValueType type = StoredValueType::text;
};
template <>
struct ValueTraits<bool> {
    static constexpr StoredValueType type = StoredValueType::boolean;
};
template <>
struct ValueTraits<std::int64_t> {
    static constexpr StoredValueType type = StoredValueType::integer64;
};
template <>
struct ValueTraits<Date> {
    static constexpr StoredValueType type = StoredValueType::date;
};
template <>
struct ValueTraits<Data> {
    static constexpr StoredValueType type = StoredValueType::data;
};

template <class T>
struct IsOptional : std::false_type {
    using Value = T;
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Value = T;
};

SQLiteValue toStoredValue(const std::string& value) {
    return value;
}
SQLiteValue toStoredValue(bool value) {
    return std::int64_t{value ? 1 : 0};
}
SQLiteValue toStoredValue(std::int64_t value) {
    return value;
}
SQLiteValue toStoredValue(Date value) {
    return toReferenceSeconds(value);
}
SQLiteValue toStoredValue(const Data& value) {
    return value;
}
template <class T>
SQLiteValue toStoredValue(const std::optional<T>& value) {
    return value ? toStoredValue(*value) : SQLiteValue{};
}

// Reads one non-NULL value; absent when its storage class does not fit the type.
std::optional<std::string> fromStoredValue(const SQLiteValue& value,
                                           std::type_identity<std::string>) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return std::nullopt;
}
std::optional<bool> fromStoredValue(const SQLiteValue& value, std::type_identity<bool>) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number != 0;
    }
    return std::nullopt;
}
std::optional<std::int64_t> fromStoredValue(const SQLiteValue& value,
                                            std::type_identity<std::int64_t>) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    return std::nullopt;
}
std::optional<Date> fromStoredValue(const SQLiteValue& value, std::type_identity<Date>) {
    // A REAL column may hand back a whole number of seconds as an integer.
    if (const auto* seconds = std::get_if<double>(&value)) {
        return fromReferenceSeconds(*seconds);
    }
    if (const auto* seconds = std::get_if<std::int64_t>(&value)) {
        return fromReferenceSeconds(static_cast<double>(*seconds));
    }
    return std::nullopt;
}
std::optional<Data> fromStoredValue(const SQLiteValue& value, std::type_identity<Data>) {
    if (const auto* bytes = std::get_if<Data>(&value)) {
        return *bytes;
    }
    return std::nullopt;
}

template <class Record, class Fields>
std::vector<StoredPropertyMetadata> makeMetadata(const Fields& fields) {
    std::vector<StoredPropertyMetadata> list;
    std::apply(
        [&](const auto&... f) {
            (list.push_back([&](const auto& one) {
                using Member = std::remove_cvref_t<decltype(std::declval<Record>().*(one.member))>;
                using Value = typename IsOptional<Member>::Value;
                return StoredPropertyMetadata{std::string(one.name),
                                              storeFileName(one.name),
                                              ValueTraits<Value>::type,
                                              IsOptional<Member>::value,
                                              one.isUnique,
                                              one.introducedIn};
            }(f)),
             ...);
        },
        fields);
    return list;
}

template <class Record, class Fields>
std::vector<SQLiteValue> makeStoredValues(const Record& record, const Fields& fields) {
    std::vector<SQLiteValue> values;
    values.reserve(std::tuple_size_v<Fields>);
    std::apply(
        [&](const auto&... f) { (values.push_back(toStoredValue(record.*(f.member))), ...); },
        fields);
    return values;
}

template <class Record, class Fields>
Record makeRecord(std::span<const SQLiteValue> values, const Fields& fields) {
    if (values.size() != std::tuple_size_v<Fields>) {
        throw StoredRecordError(Record::entityName, "",
                                fmt::format("the row has {} values where {} were expected",
                                            values.size(), std::tuple_size_v<Fields>));
    }
    Record record;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& one) {
                    auto& target = record.*(one.member);
                    using Member = std::remove_cvref_t<decltype(target)>;
                    using Value = typename IsOptional<Member>::Value;
                    const SQLiteValue& value = values[index++];
                    if (std::holds_alternative<std::monostate>(value)) {
                        if constexpr (IsOptional<Member>::value) {
                            target = std::nullopt;
                            return;
                        } else {
                            throw StoredRecordError(Record::entityName, one.name,
                                                    "a required value is missing");
                        }
                    }
                    auto read = fromStoredValue(value, std::type_identity<Value>{});
                    if (!read) {
                        throw StoredRecordError(Record::entityName, one.name,
                                                "the stored value has the wrong type");
                    }
                    target = std::move(*read);
                }(f),
                ...);
        },
        fields);
    return record;
}

template <class Record, class Fields>
bool sameValues(const Record& a, const Record& b, const Fields& fields) {
    return std::apply([&](const auto&... f) { return ((a.*(f.member) == b.*(f.member)) && ...); },
                      fields);
}

const auto applicationRecordFields = std::make_tuple(
    field("id", &StoredApplicationRecord::id, 1, true),
    field("name", &StoredApplicationRecord::name, 1),
    field("bundleIdentifier", &StoredApplicationRecord::bundleIdentifier, 1),
    field("path", &StoredApplicationRecord::path, 1),
    field("version", &StoredApplicationRecord::version, 1),
    field("build", &StoredApplicationRecord::build, 1),
    field("source", &StoredApplicationRecord::source, 1),
    field("updateChannel", &StoredApplicationRecord::updateChannel, 1),
    field("updateStatus", &StoredApplicationRecord::updateStatus, 1),
    field("appcastURL", &StoredApplicationRecord::appcastURL, 1),
    field("homepageURL", &StoredApplicationRecord::homepageURL, 1),
    field("latestVersion", &StoredApplicationRecord::latestVersion, 1),
    field("latestBuild", &StoredApplicationRecord::latestBuild, 1),
    field("updateDownloadURL", &StoredApplicationRecord::updateDownloadURL, 1),
    field("expectedUpdateSHA256", &StoredApplicationRecord::expectedUpdateSHA256, 1),
    field("requiresAssistedInstall", &StoredApplicationRecord::requiresAssistedInstall, 1),
    field("appLevelRequiresAssistedInstall",
          &StoredApplicationRecord::appLevelRequiresAssistedInstall, 3),
    field("selectedUpdateArtifactArchitecture",
          &StoredApplicationRecord::selectedUpdateArtifactArchitecture, 3),
    field("updateArtifactNotarizationStatus",
          &StoredApplicationRecord::updateArtifactNotarizationStatus, 1),
    field("updatePublisherIdentityData", &StoredApplicationRecord::updatePublisherIdentityData, 3),
    field("releaseNotesURL", &StoredApplicationRecord::releaseNotesURL, 1),
    field("releaseNotesSummary", &StoredApplicationRecord::releaseNotesSummary, 1),
    field("fileSize", &StoredApplicationRecord::fileSize, 1),
    field("updateCheckError", &StoredApplicationRecord::updateCheckError, 1),
    field("downloadedUpdatePath", &StoredApplicationRecord::downloadedUpdatePath, 1),
    field("updateDownloadedAt", &StoredApplicationRecord::updateDownloadedAt, 1),
    field("updateDownloadError", &StoredApplicationRecord::updateDownloadError, 1),
    field("installedUpdateAt", &StoredApplicationRecord::installedUpdateAt, 1),
    field("installBackupPath", &StoredApplicationRecord::installBackupPath, 1),
    field("updateInstallError", &StoredApplicationRecord::updateInstallError, 1),
    field("homebrewCaskToken", &StoredApplicationRecord::homebrewCaskToken, 1),
    field("homebrewCaskVersion", &StoredApplicationRecord::homebrewCaskVersion, 1),
    field("homebrewCaskAutoUpdates", &StoredApplicationRecord::homebrewCaskAutoUpdates, 1),
    field("confirmsHomebrewCaskInstallation",
          &StoredApplicationRecord::confirmsHomebrewCaskInstallation, 1),
    field("catalogUpdatePolicyData", &StoredApplicationRecord::catalogUpdatePolicyData, 4),
    field("supportStateData", &StoredApplicationRecord::supportStateData, 6),
    field("homebrewAdoptionSuggestionData",
          &StoredApplicationRecord::homebrewAdoptionSuggestionData, 7),
    field("installedVersionMetadataData", &StoredApplicationRecord::installedVersionMetadataData,
          5),
    field("latestVersionMetadataData", &StoredApplicationRecord::latestVersionMetadataData, 5),
    field("sparklePublicEDKey", &StoredApplicationRecord::sparklePublicEDKey, 1),
    field("sparklePublicDSAKey", &StoredApplicationRecord::sparklePublicDSAKey, 1),
    field("sparkleArchiveSignature", &StoredApplicationRecord::sparkleArchiveSignature, 1),
    field("sparkleArchiveDSASignature", &StoredApplicationRecord::sparkleArchiveDSASignature, 1),
    field("sparkleArchiveLength", &StoredApplicationRecord::sparkleArchiveLength, 1),
    field("signingStatus", &StoredApplicationRecord::signingStatus, 1),
    field("teamIdentifier", &StoredApplicationRecord::teamIdentifier, 1),
    field("firstSeenAt", &StoredApplicationRecord::firstSeenAt, 1),
    field("lastSeenAt", &StoredApplicationRecord::lastSeenAt, 1),
    field("lastUpdateCheckedAt", &StoredApplicationRecord::lastUpdateCheckedAt, 1),
    field("updatedAt", &StoredApplicationRecord::updatedAt, 1),
    field("isInstalled", &StoredApplicationRecord::isInstalled, 1));

const auto operationRecordFields = std::make_tuple(
    field("id", &StoredApplicationOperationRecord::id, 1),
    field("applicationID", &StoredApplicationOperationRecord::applicationID, 1),
    field("bundleIdentifier", &StoredApplicationOperationRecord::bundleIdentifier, 1),
    field("applicationName", &StoredApplicationOperationRecord::applicationName, 1),
    field("operation", &StoredApplicationOperationRecord::operation, 1),
    field("status", &StoredApplicationOperationRecord::status, 1),
    field("detail", &StoredApplicationOperationRecord::detail, 1),
    field("artifactPath", &StoredApplicationOperationRecord::artifactPath, 1),
    field("createdAt", &StoredApplicationOperationRecord::createdAt, 1));

const auto statisticsRecordFields = std::make_tuple(
    field("id", &StoredApplicationUpdateStatisticsRecord::id, 2, true),
    field("applicationID", &StoredApplicationUpdateStatisticsRecord::applicationID, 2),
    field("bundleIdentifier", &StoredApplicationUpdateStatisticsRecord::bundleIdentifier, 2),
    field("applicationName", &StoredApplicationUpdateStatisticsRecord::applicationName, 2),
    field("operation", &StoredApplicationUpdateStatisticsRecord::operation, 2),
    field("status", &StoredApplicationUpdateStatisticsRecord::status, 2),
    field("completionKind", &StoredApplicationUpdateStatisticsRecord::completionKind, 2),
    field("fromVersion", &StoredApplicationUpdateStatisticsRecord::fromVersion, 2),
    field("toVersion", &StoredApplicationUpdateStatisticsRecord::toVersion, 2),
    field("source", &StoredApplicationUpdateStatisticsRecord::source, 2),
    field("updateChannel", &StoredApplicationUpdateStatisticsRecord::updateChannel, 2),
    field("downloadedBytes", &StoredApplicationUpdateStatisticsRecord::downloadedBytes, 2),
    field("createdAt", &StoredApplicationUpdateStatisticsRecord::createdAt, 2));

const auto releaseNotesFields =
    std::make_tuple(field("id", &StoredApplicationReleaseNotes::id, 8, true),
                    field("applicationID", &StoredApplicationReleaseNotes::applicationID, 8),
                    field("bundleIdentifier", &StoredApplicationReleaseNotes::bundleIdentifier, 8),
                    field("teamIdentifier", &StoredApplicationReleaseNotes::teamIdentifier, 8),
                    field("version", &StoredApplicationReleaseNotes::version, 8),
                    field("build", &StoredApplicationReleaseNotes::build, 8),
                    field("summary", &StoredApplicationReleaseNotes::summary, 8),
                    field("sourceURL", &StoredApplicationReleaseNotes::sourceURL, 8),
                    field("feedURL", &StoredApplicationReleaseNotes::feedURL, 8),
                    field("capturedAt", &StoredApplicationReleaseNotes::capturedAt, 8));

} // namespace

std::string_view sqlColumnType(StoredValueType type) {
    switch (type) {
    case StoredValueType::text:
        return "TEXT";
    case StoredValueType::boolean:
    case StoredValueType::integer64:
        return "INTEGER";
    case StoredValueType::date:
        return "REAL";
    case StoredValueType::data:
        return "BLOB";
    }
    return "BLOB";
}

std::string storeFileName(std::string_view name) {
    // Our entity and property names are ASCII identifiers, so ASCII upper-casing is exact.
    std::string result = "Z";
    result.reserve(name.size() + 1);
    for (const char c : name) {
        result.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return result;
}

StoredRecordError::StoredRecordError(std::string_view entity, std::string_view property,
                                     std::string_view problem)
    : Error(fmt::format("A stored {} could not be read: {}{}.", entity, problem,
                        property.empty() ? std::string() : fmt::format(" ({})", property)),
            fmt::format("StoredRecordError(entity: {}, property: {}, problem: {})", entity,
                        property, problem)) {}

std::span<const StoredPropertyMetadata> StoredApplicationRecord::schemaMetadata() {
    static const std::vector<StoredPropertyMetadata> metadata =
        makeMetadata<StoredApplicationRecord>(applicationRecordFields);
    return metadata;
}

std::vector<SQLiteValue> StoredApplicationRecord::storedValues() const {
    return makeStoredValues(*this, applicationRecordFields);
}

StoredApplicationRecord
StoredApplicationRecord::fromStoredValues(std::span<const SQLiteValue> values) {
    return makeRecord<StoredApplicationRecord>(values, applicationRecordFields);
}

bool StoredApplicationRecord::operator==(const StoredApplicationRecord& other) const {
    return sameValues(*this, other, applicationRecordFields);
}

std::span<const StoredPropertyMetadata> StoredApplicationOperationRecord::schemaMetadata() {
    static const std::vector<StoredPropertyMetadata> metadata =
        makeMetadata<StoredApplicationOperationRecord>(operationRecordFields);
    return metadata;
}

std::vector<SQLiteValue> StoredApplicationOperationRecord::storedValues() const {
    return makeStoredValues(*this, operationRecordFields);
}

StoredApplicationOperationRecord
StoredApplicationOperationRecord::fromStoredValues(std::span<const SQLiteValue> values) {
    return makeRecord<StoredApplicationOperationRecord>(values, operationRecordFields);
}

bool StoredApplicationOperationRecord::operator==(
    const StoredApplicationOperationRecord& other) const {
    return sameValues(*this, other, operationRecordFields);
}

std::span<const StoredPropertyMetadata> StoredApplicationUpdateStatisticsRecord::schemaMetadata() {
    static const std::vector<StoredPropertyMetadata> metadata =
        makeMetadata<StoredApplicationUpdateStatisticsRecord>(statisticsRecordFields);
    return metadata;
}

std::vector<SQLiteValue> StoredApplicationUpdateStatisticsRecord::storedValues() const {
    return makeStoredValues(*this, statisticsRecordFields);
}

StoredApplicationUpdateStatisticsRecord
StoredApplicationUpdateStatisticsRecord::fromStoredValues(std::span<const SQLiteValue> values) {
    return makeRecord<StoredApplicationUpdateStatisticsRecord>(values, statisticsRecordFields);
}

bool StoredApplicationUpdateStatisticsRecord::operator==(
    const StoredApplicationUpdateStatisticsRecord& other) const {
    return sameValues(*this, other, statisticsRecordFields);
}

std::span<const StoredPropertyMetadata> StoredApplicationReleaseNotes::schemaMetadata() {
    static const std::vector<StoredPropertyMetadata> metadata =
        makeMetadata<StoredApplicationReleaseNotes>(releaseNotesFields);
    return metadata;
}

std::vector<SQLiteValue> StoredApplicationReleaseNotes::storedValues() const {
    return makeStoredValues(*this, releaseNotesFields);
}

StoredApplicationReleaseNotes
StoredApplicationReleaseNotes::fromStoredValues(std::span<const SQLiteValue> values) {
    return makeRecord<StoredApplicationReleaseNotes>(values, releaseNotesFields);
}

bool StoredApplicationReleaseNotes::operator==(const StoredApplicationReleaseNotes& other) const {
    return sameValues(*this, other, releaseNotesFields);
}

} // namespace veltrane
