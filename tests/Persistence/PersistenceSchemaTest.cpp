#include "Veltrane/Persistence/PersistenceSchema.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using Kind = VeltranePersistenceSchemaRegistryError::Kind;

std::vector<std::string> entityNames(const VersionedSchema& schema) {
    std::vector<std::string> names;
    for (const auto& entity : schema.models) {
        names.push_back(entity.name);
    }
    return names;
}

std::size_t optionalCount(const SchemaEntity& entity) {
    return static_cast<std::size_t>(std::count_if(entity.properties.begin(),
                                                  entity.properties.end(),
                                                  [](const auto& p) { return p.isOptional; }));
}

TEST(PersistenceSchema, EachVersionHasTheEntitiesAndPropertiesOfItsTime) {
    struct VersionCase {
        int major;
        std::vector<std::string> entities;
        std::size_t applicationProperties;
        std::size_t applicationOptionals;
    };
    const std::vector<std::string> three = {"StoredApplicationRecord",
                                            "StoredApplicationOperationRecord",
                                            "StoredApplicationUpdateStatisticsRecord"};
    auto four = three;
    four.push_back("StoredApplicationReleaseNotes");
    const VersionCase cases[] = {
        {1, {"StoredApplicationRecord", "StoredApplicationOperationRecord"}, 43, 29},
        {2, three, 43, 29},
        {3, three, 46, 32},
        {4, three, 47, 33},
        {5, three, 49, 35},
        {6, three, 50, 36},
        {7, three, 51, 37},
        {8, four, 51, 37},
    };
    const auto plan = VeltranePersistenceMigrationPlan::schemas();
    ASSERT_EQ(plan.size(), 8U);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major);
        const auto& schema = plan[static_cast<std::size_t>(c.major - 1)];
        EXPECT_EQ(schema.versionIdentifier, (SchemaVersionIdentifier{c.major, 0, 0}));
        EXPECT_EQ(schema.name, "VeltranePersistenceSchemaV" + std::to_string(c.major));
        EXPECT_EQ(entityNames(schema), c.entities);
        const auto* application = schema.entity("StoredApplicationRecord");
        ASSERT_NE(application, nullptr);
        EXPECT_EQ(application->properties.size(), c.applicationProperties);
        EXPECT_EQ(optionalCount(*application), c.applicationOptionals);
        EXPECT_EQ(application->properties.front().name, "id");
        EXPECT_EQ(application->properties.back().name, "isInstalled");
        EXPECT_EQ(schema.entity("StoredApplicationOperationRecord")->properties.size(), 9U);
        if (const auto* statistics = schema.entity("StoredApplicationUpdateStatisticsRecord")) {
            EXPECT_EQ(statistics->properties.size(), 13U);
        }
    }
    // The properties each version added, where the schema history says they came.
    const auto added = [](int major) {
        std::vector<std::string> names;
        for (const auto& p : StoredApplicationRecord::schemaMetadata()) {
            if (p.introducedIn == major) {
                names.push_back(p.name);
            }
        }
        return names;
    };
    EXPECT_EQ(added(3), (std::vector<std::string>{"appLevelRequiresAssistedInstall",
                                                  "selectedUpdateArtifactArchitecture",
                                                  "updatePublisherIdentityData"}));
    EXPECT_EQ(added(4), std::vector<std::string>{"catalogUpdatePolicyData"});
    EXPECT_EQ(added(5), (std::vector<std::string>{"installedVersionMetadataData",
                                                  "latestVersionMetadataData"}));
    EXPECT_EQ(added(6), std::vector<std::string>{"supportStateData"});
    EXPECT_EQ(added(7), std::vector<std::string>{"homebrewAdoptionSuggestionData"});
    EXPECT_EQ(VeltranePersistenceSchemaV5::versionIdentifier(), (SchemaVersionIdentifier{5, 0, 0}));
    EXPECT_THROW((void)versionedSchema(9), std::out_of_range);
}

TEST(PersistenceSchema, EveryStageIsLightweight) {
    const auto stages = VeltranePersistenceMigrationPlan::stages();
    ASSERT_EQ(stages.size(), 7U);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stages[i].kind, MigrationStage::Kind::lightweight);
        EXPECT_EQ(stages[i].fromVersion.versionIdentifier.major, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(stages[i].toVersion.versionIdentifier.major, static_cast<std::int64_t>(i + 2));
        const auto statements =
            lightweightStageStatements(stages[i].fromVersion, stages[i].toVersion);
        EXPECT_FALSE(statements.empty());
        for (const auto& statement : statements) {
            EXPECT_TRUE(statement.rfind("CREATE ", 0) == 0 ||
                        statement.rfind("ALTER TABLE ", 0) == 0)
                << statement;
        }
    }
    // 6 -> 7 adds one optional column; 7 -> 8 one table.
    EXPECT_EQ(lightweightStageStatements(versionedSchema(6), versionedSchema(7)),
              std::vector<std::string>{"ALTER TABLE ZSTOREDAPPLICATIONRECORD ADD COLUMN "
                                       "ZHOMEBREWADOPTIONSUGGESTIONDATA BLOB"});
}

TEST(PersistenceSchema, StagesThatAreNotLightweightAreRefused) {
    const auto v7 = versionedSchema(7);
    auto lostColumn = versionedSchema(8);
    lostColumn.models[0].properties.pop_back();
    auto madeOptional = versionedSchema(8);
    madeOptional.models[0].properties.back().isOptional = true;
    auto requiredAddition = versionedSchema(8);
    requiredAddition.models[0].properties.push_back(
        {"newRequired", "ZNEWREQUIRED", StoredValueType::text, false, false, 8});
    auto lostEntity = versionedSchema(8);
    lostEntity.models.erase(lostEntity.models.begin() + 1);
    for (const auto* to : {&lostColumn, &madeOptional, &requiredAddition, &lostEntity}) {
        EXPECT_THROW((void)lightweightStageStatements(v7, *to), Error);
    }
}

struct RegistryCase {
    std::string name;
    std::int64_t schemaCount;
    std::vector<SchemaVersionIdentifier> identifiers;
    SchemaVersionIdentifier current;
    std::int64_t stageCount;
    std::optional<VeltranePersistenceSchemaRegistryError> error;
};

std::vector<SchemaVersionIdentifier> upTo(int last) {
    std::vector<SchemaVersionIdentifier> list;
    for (int major = 1; major <= last; ++major) {
        list.push_back({major, 0, 0});
    }
    return list;
}

TEST(SchemaRegistryCheck, RefusesEveryInconsistency) {
    using E = VeltranePersistenceSchemaRegistryError;
    const SchemaVersionIdentifier v8{8, 0, 0};
    auto sevenTwice = upTo(8);
    sevenTwice[7] = {7, 0, 0};
    sevenTwice.push_back(v8);
    auto swapped = upTo(8);
    std::swap(swapped[2], swapped[3]);
    const RegistryCase cases[] = {
        {"the plan", 8, upTo(8), v8, 7, std::nullopt},
        {"empty list, zero count", 0, {}, v8, 0, E(Kind::schemaCountMismatch)},
        {"seven identifiers for eight schemas",
         8,
         upTo(7),
         {7, 0, 0},
         6,
         E(Kind::schemaCountMismatch)},
        {"7.0.0 twice", 9, sevenTwice, v8, 8, E(Kind::versionsNotStrictlyIncreasing)},
        {"3.0.0 after 4.0.0", 8, swapped, v8, 7, E(Kind::versionsNotStrictlyIncreasing)},
        {"major decides", 2, {{1, 9, 9}, {2, 0, 0}}, {2, 0, 0}, 1, std::nullopt},
        {"minor decides", 2, {{1, 1, 9}, {1, 2, 0}}, {1, 2, 0}, 1, std::nullopt},
        {"patch decides", 2, {{1, 1, 1}, {1, 1, 2}}, {1, 1, 2}, 1, std::nullopt},
        {"equal identifiers",
         2,
         {{1, 1, 1}, {1, 1, 1}},
         {1, 1, 1},
         1,
         E(Kind::versionsNotStrictlyIncreasing)},
        {"negative numbers compare as signed",
         2,
         {{-1, 0, 0}, {0, 0, 0}},
         {0, 0, 0},
         1,
         std::nullopt},
        {"ends below the current one, stage count wrong too", 7, upTo(7), v8, 3,
         E(Kind::currentSchemaIsNotLatest)},
        {"six stages", 8, upTo(8), v8, 6, E::migrationStageCountMismatch(7, 6)},
        {"eight stages", 8, upTo(8), v8, 8, E::migrationStageCountMismatch(7, 8)},
        {"one schema, no stage", 1, {v8}, v8, 0, std::nullopt},
        {"one schema, one stage", 1, {v8}, v8, 1, E::migrationStageCountMismatch(0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VeltranePersistenceMigrationPlan::validateSchemaRegistry(c.schemaCount, c.identifiers,
                                                                     c.current, c.stageCount);
            EXPECT_FALSE(c.error.has_value()) << "accepted";
        } catch (const VeltranePersistenceSchemaRegistryError& error) {
            ASSERT_TRUE(c.error.has_value()) << error.debugDescription();
            EXPECT_EQ(error, *c.error) << error.debugDescription();
        }
    }
    EXPECT_NO_THROW(VeltranePersistenceMigrationPlan::validateOwnRegistry());
    EXPECT_EQ(E::migrationStageCountMismatch(7, 6).debugDescription(),
              "migrationStageCountMismatch(expected: 7, actual: 6)");
    EXPECT_EQ(E(Kind::currentSchemaIsNotLatest).debugDescription(), "currentSchemaIsNotLatest");
}

} // namespace
} // namespace veltrane
