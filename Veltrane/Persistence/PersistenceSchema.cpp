#include "Veltrane/Persistence/PersistenceSchema.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace veltrane {

namespace {

struct EntityHistory {
    std::string_view name;
    int introducedIn;
    std::span<const StoredPropertyMetadata> (*properties)();
};

// Model-list order of every version that has the entity.
const EntityHistory entityHistory[] = {
    {StoredApplicationRecord::entityName, 1, &StoredApplicationRecord::schemaMetadata},
    {StoredApplicationOperationRecord::entityName, 1,
     &StoredApplicationOperationRecord::schemaMetadata},
    {StoredApplicationUpdateStatisticsRecord::entityName, 2,
     &StoredApplicationUpdateStatisticsRecord::schemaMetadata},
    {StoredApplicationReleaseNotes::entityName, 8, &StoredApplicationReleaseNotes::schemaMetadata},
};

std::string columnDefinition(const StoredPropertyMetadata& property) {
    std::string definition =
        fmt::format("{} {}", property.columnName, sqlColumnType(property.type));
    if (!property.isOptional) {
        definition += " NOT NULL";
    }
    if (property.isUnique) {
        definition += " UNIQUE";
    }
    return definition;
}

std::string registryErrorMessage(VeltranePersistenceSchemaRegistryError::Kind kind) {
    // The platform's generic description of an error that brings no text of its own.
    return fmt::format("The operation couldn\u2019t be completed. "
                       "(Veltrane.VeltranePersistenceSchemaRegistryError "
                       "error {}.)",
                       static_cast<int>(kind));
}

std::string registryErrorDescription(VeltranePersistenceSchemaRegistryError::Kind kind,
                                     std::int64_t expected, std::int64_t actual) {
    using Kind = VeltranePersistenceSchemaRegistryError::Kind;
    switch (kind) {
    case Kind::migrationStageCountMismatch:
        return fmt::format("migrationStageCountMismatch(expected: {}, actual: {})", expected,
                           actual);
    case Kind::schemaCountMismatch:
        return "schemaCountMismatch";
    case Kind::versionsNotStrictlyIncreasing:
        return "versionsNotStrictlyIncreasing";
    case Kind::currentSchemaIsNotLatest:
        return "currentSchemaIsNotLatest";
    }
    return "unknown";
}

} // namespace

std::string SchemaVersionIdentifier::text() const {
    return fmt::format("{}.{}.{}", major, minor, patch);
}

const SchemaEntity* VersionedSchema::entity(std::string_view entityName) const {
    const auto found = std::find_if(models.begin(), models.end(),
                                    [&](const SchemaEntity& e) { return e.name == entityName; });
    return found == models.end() ? nullptr : &*found;
}

VersionedSchema versionedSchema(int major) {
    if (major < oldestSchemaMajorVersion || major > currentSchemaMajorVersion) {
        throw std::out_of_range(fmt::format("There is no schema version {}.", major));
    }
    VersionedSchema schema{fmt::format("VeltranePersistenceSchemaV{}", major), {major, 0, 0}, {}};
    for (const auto& history : entityHistory) {
        if (history.introducedIn > major) {
            continue;
        }
        SchemaEntity entity{std::string(history.name), storeFileName(history.name), {}};
        for (const auto& property : history.properties()) {
            if (property.introducedIn <= major) {
                entity.properties.push_back(property);
            }
        }
        schema.models.push_back(std::move(entity));
    }
    return schema;
}

// MARK: Registry

VeltranePersistenceSchemaRegistryError::VeltranePersistenceSchemaRegistryError(Kind kind)
    : VeltranePersistenceSchemaRegistryError(kind, 0, 0) {}

VeltranePersistenceSchemaRegistryError::VeltranePersistenceSchemaRegistryError(
    Kind kind, std::int64_t expected, std::int64_t actual)
    : Error(registryErrorMessage(kind), registryErrorDescription(kind, expected, actual))
    , kind_(kind)
    , expected_(expected)
    , actual_(actual) {}

VeltranePersistenceSchemaRegistryError
VeltranePersistenceSchemaRegistryError::migrationStageCountMismatch(std::int64_t expected,
                                                                    std::int64_t actual) {
    return {Kind::migrationStageCountMismatch, expected, actual};
}

std::vector<VersionedSchema> VeltranePersistenceMigrationPlan::schemas() {
    std::vector<VersionedSchema> list;
    for (int major = oldestSchemaMajorVersion; major <= currentSchemaMajorVersion; ++major) {
        list.push_back(versionedSchema(major));
    }
    return list;
}

std::vector<MigrationStage> VeltranePersistenceMigrationPlan::stages() {
    std::vector<MigrationStage> list;
    for (int major = oldestSchemaMajorVersion; major < currentSchemaMajorVersion; ++major) {
        list.push_back({MigrationStage::Kind::lightweight, versionedSchema(major),
                        versionedSchema(major + 1)});
    }
    return list;
}

void VeltranePersistenceMigrationPlan::validateSchemaRegistry(
    std::int64_t schemaCount, std::span<const SchemaVersionIdentifier> versionIdentifiers,
    const SchemaVersionIdentifier& currentVersionIdentifier, std::int64_t stageCount) {
    using Kind = VeltranePersistenceSchemaRegistryError::Kind;
    if (versionIdentifiers.empty() ||
        static_cast<std::int64_t>(versionIdentifiers.size()) != schemaCount) {
        throw VeltranePersistenceSchemaRegistryError(Kind::schemaCountMismatch);
    }
    for (std::size_t i = 1; i < versionIdentifiers.size(); ++i) {
        if (!(versionIdentifiers[i - 1] < versionIdentifiers[i])) {
            throw VeltranePersistenceSchemaRegistryError(Kind::versionsNotStrictlyIncreasing);
        }
    }
    if (versionIdentifiers.back() != currentVersionIdentifier) {
        throw VeltranePersistenceSchemaRegistryError(Kind::currentSchemaIsNotLatest);
    }
    const std::int64_t expectedStages = std::max<std::int64_t>(schemaCount - 1, 0);
    if (stageCount != expectedStages) {
        throw VeltranePersistenceSchemaRegistryError::migrationStageCountMismatch(expectedStages,
                                                                                  stageCount);
    }
}

void VeltranePersistenceMigrationPlan::validateOwnRegistry() {
    const auto schemaList = schemas();
    std::vector<SchemaVersionIdentifier> identifiers;
    for (const auto& schema : schemaList) {
        identifiers.push_back(schema.versionIdentifier);
    }
    validateSchemaRegistry(static_cast<std::int64_t>(schemaList.size()), identifiers,
                           VeltranePersistenceSchemaV8::versionIdentifier(),
                           static_cast<std::int64_t>(stages().size()));
}

// MARK: SQL

std::vector<std::string> createEntityStatements(const SchemaEntity& entity) {
    std::string columns = "Z_PK INTEGER PRIMARY KEY";
    for (const auto& property : entity.properties) {
        columns += ", " + columnDefinition(property);
    }
    std::vector<std::string> statements{
        fmt::format("CREATE TABLE {} ({})", entity.tableName, columns)};
    // Look-ups go by id everywhere; a unique id already has its index.
    for (const auto& property : entity.properties) {
        if (property.name == "id" && !property.isUnique) {
            statements.push_back(fmt::format("CREATE INDEX Z_{}_{} ON {} ({})", entity.tableName,
                                             property.columnName, entity.tableName,
                                             property.columnName));
        }
    }
    return statements;
}

std::vector<std::string> lightweightStageStatements(const VersionedSchema& from,
                                                    const VersionedSchema& to) {
    auto refuse = [&](const std::string& why) {
        return Error(fmt::format("The step from schema {} to {} is not lightweight: {}.",
                                 from.versionIdentifier.text(), to.versionIdentifier.text(), why));
    };
    for (const auto& old : from.models) {
        const SchemaEntity* next = to.entity(old.name);
        if (next == nullptr) {
            throw refuse(fmt::format("entity {} disappears", old.name));
        }
        for (const auto& property : old.properties) {
            const auto match = std::find_if(
                next->properties.begin(), next->properties.end(),
                [&](const StoredPropertyMetadata& p) { return p.name == property.name; });
            if (match == next->properties.end() || match->type != property.type ||
                match->isOptional != property.isOptional || match->isUnique != property.isUnique ||
                match->columnName != property.columnName) {
                throw refuse(
                    fmt::format("property {}.{} disappears or changes", old.name, property.name));
            }
        }
    }
    std::vector<std::string> statements;
    for (const auto& entity : to.models) {
        const SchemaEntity* old = from.entity(entity.name);
        if (old == nullptr) {
            const auto created = createEntityStatements(entity);
            statements.insert(statements.end(), created.begin(), created.end());
            continue;
        }
        for (const auto& property : entity.properties) {
            const bool existed = std::any_of(
                old->properties.begin(), old->properties.end(),
                [&](const StoredPropertyMetadata& p) { return p.name == property.name; });
            if (existed) {
                continue;
            }
            if (!property.isOptional || property.isUnique) {
                throw refuse(fmt::format("new property {}.{} is required or unique", entity.name,
                                         property.name));
            }
            statements.push_back(fmt::format("ALTER TABLE {} ADD COLUMN {}", entity.tableName,
                                             columnDefinition(property)));
        }
    }
    return statements;
}

} // namespace veltrane
