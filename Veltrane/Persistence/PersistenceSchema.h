#pragma once

// The history of the store's shape as data. Every entity and every property carries the major
// schema version that introduced it; the shape of version N is everything introduced at or
// before N. Each step from one version to the next only adds entities and optional properties,
// which is what lets a store of any earlier version be carried forward in one transaction.

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Persistence/StoredRecords.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

// A schema version: major, minor, patch, ordered in that sequence.
struct SchemaVersionIdentifier {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    auto operator<=>(const SchemaVersionIdentifier&) const = default;
    // "8.0.0".
    [[nodiscard]] std::string text() const;
};

// The oldest and the current major schema version.
inline constexpr int oldestSchemaMajorVersion = 1;
inline constexpr int currentSchemaMajorVersion = 8;

// One entity of one schema version, with its properties as they stood at that version.
struct SchemaEntity {
    std::string name;
    std::string tableName;
    std::vector<StoredPropertyMetadata> properties;

    bool operator==(const SchemaEntity&) const = default;
};

// One versioned schema: its identifier and its entities in model-list order.
struct VersionedSchema {
    std::string name;
    SchemaVersionIdentifier versionIdentifier;
    std::vector<SchemaEntity> models;

    // The entity of that name, or null when the version has none.
    [[nodiscard]] const SchemaEntity* entity(std::string_view entityName) const;
};

// The schema of major version `major` (1 to 8); throws std::out_of_range for any other.
[[nodiscard]] VersionedSchema versionedSchema(int major);

// The eight versioned schemas by name. Each answers its identifier (major.0.0) and its models.
template <int Major>
struct VeltranePersistenceSchema {
    static_assert(Major >= oldestSchemaMajorVersion && Major <= currentSchemaMajorVersion);
    [[nodiscard]] static SchemaVersionIdentifier versionIdentifier() { return {Major, 0, 0}; }
    [[nodiscard]] static std::vector<SchemaEntity> models() {
        return versionedSchema(Major).models;
    }
    [[nodiscard]] static VersionedSchema schema() { return versionedSchema(Major); }
};
using VeltranePersistenceSchemaV1 = VeltranePersistenceSchema<1>;
using VeltranePersistenceSchemaV2 = VeltranePersistenceSchema<2>;
using VeltranePersistenceSchemaV3 = VeltranePersistenceSchema<3>;
using VeltranePersistenceSchemaV4 = VeltranePersistenceSchema<4>;
using VeltranePersistenceSchemaV5 = VeltranePersistenceSchema<5>;
using VeltranePersistenceSchemaV6 = VeltranePersistenceSchema<6>;
using VeltranePersistenceSchemaV7 = VeltranePersistenceSchema<7>;
using VeltranePersistenceSchemaV8 = VeltranePersistenceSchema<8>;

// One step of the migration plan. Every stage is lightweight: new entities and new optional
// properties only, no code of ours.
struct MigrationStage {
    enum class Kind {
        lightweight,
    };
    Kind kind = Kind::lightweight;
    VersionedSchema fromVersion;
    VersionedSchema toVersion;
};

// The refusal of an inconsistent schema registry, raised before any store is touched.
class VeltranePersistenceSchemaRegistryError : public Error {
public:
    enum class Kind {
        migrationStageCountMismatch,
        schemaCountMismatch,
        versionsNotStrictlyIncreasing,
        currentSchemaIsNotLatest,
    };

    explicit VeltranePersistenceSchemaRegistryError(Kind kind);
    [[nodiscard]] static VeltranePersistenceSchemaRegistryError
    migrationStageCountMismatch(std::int64_t expected, std::int64_t actual);

    [[nodiscard]] Kind kind() const { return kind_; }
    // Only meaningful for migrationStageCountMismatch; 0 otherwise.
    [[nodiscard]] std::int64_t expected() const { return expected_; }
    [[nodiscard]] std::int64_t actual() const { return actual_; }

    bool operator==(const VeltranePersistenceSchemaRegistryError& other) const {
        return kind_ == other.kind_ && expected_ == other.expected_ && actual_ == other.actual_;
    }

private:
    VeltranePersistenceSchemaRegistryError(Kind kind, std::int64_t expected, std::int64_t actual);
    Kind kind_;
    std::int64_t expected_ = 0;
    std::int64_t actual_ = 0;
};

struct VeltranePersistenceMigrationPlan {
    // The eight schemas, oldest first.
    [[nodiscard]] static std::vector<VersionedSchema> schemas();
    // The seven stages, each from one schema to the next.
    [[nodiscard]] static std::vector<MigrationStage> stages();

    // Checks that the schema list and the stage list fit together and that the schema the store
    // is opened with is the newest. Pure; throws VeltranePersistenceSchemaRegistryError.
    static void validateSchemaRegistry(std::int64_t schemaCount,
                                       std::span<const SchemaVersionIdentifier> versionIdentifiers,
                                       const SchemaVersionIdentifier& currentVersionIdentifier,
                                       std::int64_t stageCount);
    // The check with this plan's own lists.
    static void validateOwnRegistry();
};

// SQL that creates the table (and its indexes) of one entity. Z_PK is the row identity; required
// properties are NOT NULL; unique properties are UNIQUE; no column has a default.
[[nodiscard]] std::vector<std::string> createEntityStatements(const SchemaEntity& entity);

// SQL that carries a store from `from` to `to`: CREATE TABLE for new entities, ALTER TABLE ...
// ADD COLUMN for new properties. Throws veltrane::Error when the step is not lightweight (an
// entity or property disappears or changes, or a new property is required or unique).
[[nodiscard]] std::vector<std::string> lightweightStageStatements(const VersionedSchema& from,
                                                                  const VersionedSchema& to);

} // namespace veltrane
