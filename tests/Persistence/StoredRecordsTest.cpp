#include "Veltrane/Persistence/StoredRecords.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Persistence/StoreOpening.h"

#include "tests/Persistence/StoreTestSupport.h"

namespace veltrane {
namespace {

using namespace std::chrono;

Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int micro) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + microseconds{micro};
}

std::vector<std::string> namesOf(std::span<const StoredPropertyMetadata> metadata) {
    std::vector<std::string> names;
    for (const auto& property : metadata) {
        names.push_back(property.name);
    }
    return names;
}

TEST(StoredRecordMetadata, ListsEachRecordsPropertiesInDeclarationOrder) {
    struct Expectation {
        std::span<const StoredPropertyMetadata> metadata;
        std::size_t count;
        std::size_t optionalCount;
        std::string first;
        std::string last;
        bool idIsUnique;
    };
    const Expectation expectations[] = {
        {StoredApplicationRecord::schemaMetadata(), 51, 37, "id", "isInstalled", true},
        {StoredApplicationOperationRecord::schemaMetadata(), 9, 2, "id", "createdAt", false},
        {StoredApplicationUpdateStatisticsRecord::schemaMetadata(), 13, 3, "id", "createdAt", true},
        {StoredApplicationReleaseNotes::schemaMetadata(), 10, 3, "id", "capturedAt", true},
    };
    for (const auto& e : expectations) {
        SCOPED_TRACE(e.first + ".." + e.last);
        ASSERT_EQ(e.metadata.size(), e.count);
        EXPECT_EQ(e.metadata.front().name, e.first);
        EXPECT_EQ(e.metadata.back().name, e.last);
        EXPECT_EQ(std::count_if(e.metadata.begin(), e.metadata.end(),
                                [](const auto& p) { return p.isOptional; }),
                  static_cast<std::ptrdiff_t>(e.optionalCount));
        EXPECT_EQ(e.metadata.front().isUnique, e.idIsUnique);
        EXPECT_TRUE(std::none_of(e.metadata.begin() + 1, e.metadata.end(),
                                 [](const auto& p) { return p.isUnique; }));
    }
}

TEST(StoredRecordMetadata, ApplicationRecordNamesTypesAndColumns) {
    const auto metadata = StoredApplicationRecord::schemaMetadata();
    const std::vector<std::string> expected = {"id",
                                               "name",
                                               "bundleIdentifier",
                                               "path",
                                               "version",
                                               "build",
                                               "source",
                                               "updateChannel",
                                               "updateStatus",
                                               "appcastURL",
                                               "homepageURL",
                                               "latestVersion",
                                               "latestBuild",
                                               "updateDownloadURL",
                                               "expectedUpdateSHA256",
                                               "requiresAssistedInstall",
                                               "appLevelRequiresAssistedInstall",
                                               "selectedUpdateArtifactArchitecture",
                                               "updateArtifactNotarizationStatus",
                                               "updatePublisherIdentityData",
                                               "releaseNotesURL",
                                               "releaseNotesSummary",
                                               "fileSize",
                                               "updateCheckError",
                                               "downloadedUpdatePath",
                                               "updateDownloadedAt",
                                               "updateDownloadError",
                                               "installedUpdateAt",
                                               "installBackupPath",
                                               "updateInstallError",
                                               "homebrewCaskToken",
                                               "homebrewCaskVersion",
                                               "homebrewCaskAutoUpdates",
                                               "confirmsHomebrewCaskInstallation",
                                               "catalogUpdatePolicyData",
                                               "supportStateData",
                                               "homebrewAdoptionSuggestionData",
                                               "installedVersionMetadataData",
                                               "latestVersionMetadataData",
                                               "sparklePublicEDKey",
                                               "sparklePublicDSAKey",
                                               "sparkleArchiveSignature",
                                               "sparkleArchiveDSASignature",
                                               "sparkleArchiveLength",
                                               "signingStatus",
                                               "teamIdentifier",
                                               "firstSeenAt",
                                               "lastSeenAt",
                                               "lastUpdateCheckedAt",
                                               "updatedAt",
                                               "isInstalled"};
    EXPECT_EQ(namesOf(metadata), expected);

    struct TypeCase {
        std::string name;
        std::string column;
        StoredValueType type;
        bool isOptional;
    };
    const TypeCase cases[] = {
        {"installedUpdateAt", "ZINSTALLEDUPDATEAT", StoredValueType::date, true},
        {"firstSeenAt", "ZFIRSTSEENAT", StoredValueType::date, false},
        {"requiresAssistedInstall", "ZREQUIRESASSISTEDINSTALL", StoredValueType::boolean, true},
        {"isInstalled", "ZISINSTALLED", StoredValueType::boolean, false},
        {"fileSize", "ZFILESIZE", StoredValueType::integer64, true},
        {"catalogUpdatePolicyData", "ZCATALOGUPDATEPOLICYDATA", StoredValueType::data, true},
        {"signingStatus", "ZSIGNINGSTATUS", StoredValueType::text, false},
        {"teamIdentifier", "ZTEAMIDENTIFIER", StoredValueType::text, true},
    };
    for (const auto& c : cases) {
        const auto found = std::find_if(metadata.begin(), metadata.end(),
                                        [&](const auto& p) { return p.name == c.name; });
        ASSERT_NE(found, metadata.end()) << c.name;
        EXPECT_EQ(found->columnName, c.column);
        EXPECT_EQ(found->type, c.type) << c.name;
        EXPECT_EQ(found->isOptional, c.isOptional) << c.name;
    }
    EXPECT_EQ(storeFileName(StoredApplicationUpdateStatisticsRecord::entityName),
              "ZSTOREDAPPLICATIONUPDATESTATISTICSRECORD");
}

StoredApplicationRecord fullApplicationRecord() {
    StoredApplicationRecord r;
    r.id = "/Applications/Quote's \"Editor\".app";
    r.name = "Robert'); DROP TABLE ZSTOREDAPPLICATIONRECORD;--";
    r.bundleIdentifier = "com.example.editor";
    r.path = "/Applications/Quote's \"Editor\".app";
    r.version = "2.1";
    r.build = "";
    r.source = "Direct";
    r.updateChannel = "Sparkle";
    r.updateStatus = "Update Available";
    r.appcastURL = "https://example.com/appcast.xml?a=1&b='2'";
    r.homepageURL = "https://example.com";
    r.latestVersion = "2.2";
    r.latestBuild = "220";
    r.updateDownloadURL = "https://example.com/Editor-2.2.zip";
    r.expectedUpdateSHA256 = std::string(64, 'a');
    r.requiresAssistedInstall = false;
    r.appLevelRequiresAssistedInstall = true;
    r.selectedUpdateArtifactArchitecture = "universal_x86_64";
    r.updateArtifactNotarizationStatus = "not_notarized";
    r.updatePublisherIdentityData = dataFromString(R"({"bundleIdentifier":"com.example.editor"})");
    r.releaseNotesURL = "https://example.com/notes";
    r.releaseNotesSummary = "Line one\nLine two \xE2\x80\x94 with a dash";
    r.fileSize = std::int64_t{1} << 40;
    r.updateCheckError = "";
    r.downloadedUpdatePath = "/tmp/Editor-2.2.zip";
    r.updateDownloadedAt = utc(2024, 3, 5, 7, 8, 9, 123456);
    r.updateDownloadError = "timed out";
    r.installedUpdateAt = utc(1999, 12, 31, 23, 59, 59, 999999);
    r.installBackupPath = "/tmp/backup";
    r.updateInstallError = "denied";
    r.homebrewCaskToken = "editor";
    r.homebrewCaskVersion = "2.1";
    r.homebrewCaskAutoUpdates = true;
    r.confirmsHomebrewCaskInstallation = false;
    r.catalogUpdatePolicyData = Data{};
    r.supportStateData = std::nullopt;
    r.homebrewAdoptionSuggestionData = Data{0x00, 0x01};
    r.installedVersionMetadataData = dataFromString("{}");
    r.latestVersionMetadataData = dataFromString("[]");
    r.sparklePublicEDKey = "ed";
    r.sparklePublicDSAKey = "dsa";
    r.sparkleArchiveSignature = "sig";
    r.sparkleArchiveDSASignature = "dsasig";
    r.sparkleArchiveLength = -1;
    r.signingStatus = "Valid";
    r.teamIdentifier = "ABCDE12345";
    r.firstSeenAt = utc(2023, 1, 1, 0, 0, 0, 1);
    r.lastSeenAt = utc(2024, 6, 30, 12, 0, 0, 500000);
    r.lastUpdateCheckedAt = utc(2024, 6, 30, 12, 0, 1, 0);
    r.updatedAt = utc(2024, 6, 30, 12, 0, 2, 7);
    r.isInstalled = true;
    return r;
}

TEST(StoredRecords, EachRecordRoundTripsThroughTheStore) {
    auto store = openInMemoryPersistentStore();
    auto& database = store.database;

    const auto full = fullApplicationRecord();
    StoredApplicationRecord sparse;
    sparse.id = "sparse";
    sparse.name = "";
    sparse.signingStatus = "Unknown";
    testing::insertRecord(database, full);
    testing::insertRecord(database, sparse);
    const auto applications = testing::fetchAll<StoredApplicationRecord>(database);
    ASSERT_EQ(applications.size(), 2U);
    EXPECT_EQ(applications[0], full);
    EXPECT_EQ(applications[1], sparse);
    // Absent stays absent and empty stays empty.
    EXPECT_FALSE(applications[1].latestVersion.has_value());
    EXPECT_FALSE(applications[1].requiresAssistedInstall.has_value());
    EXPECT_EQ(applications[0].updateCheckError, std::optional<std::string>(""));
    EXPECT_EQ(applications[0].catalogUpdatePolicyData, std::optional<Data>(Data{}));
    EXPECT_TRUE(applications[0].persistentID.has_value());
    EXPECT_FALSE(isSameObject(applications[0], applications[1]));
    EXPECT_TRUE(isSameObject(applications[0], applications[0]));
    EXPECT_FALSE(isSameObject(full, full)); // never saved: no identity

    const StoredApplicationOperationRecord operation{"6F1B2C3D-0000-4000-8000-000000000001",
                                                     "app-1",
                                                     "com.example.editor",
                                                     "Editor's",
                                                     "Install",
                                                     "Succeeded",
                                                     "it said \"no\"; DELETE FROM x",
                                                     std::nullopt,
                                                     utc(2024, 2, 29, 1, 2, 3, 4),
                                                     std::nullopt};
    // The operation record's id is not unique: the same id may be stored twice.
    testing::insertRecord(database, operation);
    testing::insertRecord(database, operation);
    const auto operations = testing::fetchAll<StoredApplicationOperationRecord>(database);
    ASSERT_EQ(operations.size(), 2U);
    EXPECT_EQ(operations[0], operation);
    EXPECT_EQ(operations[1], operation);

    const StoredApplicationUpdateStatisticsRecord statistics{"6F1B2C3D-0000-4000-8000-000000000001",
                                                             "app-1",
                                                             "com.example.editor",
                                                             "Editor",
                                                             "Install",
                                                             "Succeeded",
                                                             "verifiedInstall",
                                                             "2.1",
                                                             std::nullopt,
                                                             "macOS",
                                                             "Homebrew Cask",
                                                             std::int64_t{123456789},
                                                             utc(2024, 2, 29, 1, 2, 3, 5),
                                                             std::nullopt};
    testing::insertRecord(database, statistics);
    EXPECT_THROW(testing::insertRecord(database, statistics), SQLiteError);
    const auto statisticsRows =
        testing::fetchAll<StoredApplicationUpdateStatisticsRecord>(database);
    ASSERT_EQ(statisticsRows.size(), 1U);
    EXPECT_EQ(statisticsRows[0], statistics);

    const StoredApplicationReleaseNotes notes{"notes-1",
                                              "app-1",
                                              "com.example.editor",
                                              "ABCDE12345",
                                              "2.2",
                                              "220",
                                              "<p>It's 'quoted'</p>",
                                              "https://example.com/notes",
                                              std::nullopt,
                                              utc(2024, 7, 1, 0, 0, 0, 0),
                                              std::nullopt};
    testing::insertRecord(database, notes);
    EXPECT_THROW(testing::insertRecord(database, notes), SQLiteError);
    const auto notesRows = testing::fetchAll<StoredApplicationReleaseNotes>(database);
    ASSERT_EQ(notesRows.size(), 1U);
    EXPECT_EQ(notesRows[0], notes);
}

TEST(StoredRecords, RowsThatDoNotFitAreRefused) {
    const StoredApplicationReleaseNotes notes{"n",          "a",    "b",          "t",
                                              "1",          "2",    std::nullopt, std::nullopt,
                                              std::nullopt, Date{}, std::nullopt};
    auto values = notes.storedValues();
    EXPECT_EQ(StoredApplicationReleaseNotes::fromStoredValues(values), notes);

    auto missingRequired = values;
    missingRequired[0] = std::monostate{};
    EXPECT_THROW((void)StoredApplicationReleaseNotes::fromStoredValues(missingRequired),
                 StoredRecordError);

    auto wrongType = values;
    wrongType[9] = std::string("yesterday");
    EXPECT_THROW((void)StoredApplicationReleaseNotes::fromStoredValues(wrongType),
                 StoredRecordError);

    auto tooFew = values;
    tooFew.pop_back();
    EXPECT_THROW((void)StoredApplicationReleaseNotes::fromStoredValues(tooFew), StoredRecordError);

    // A date stored as a whole number of seconds still reads as that date.
    auto wholeSeconds = values;
    wholeSeconds[9] = std::int64_t{60};
    EXPECT_EQ(StoredApplicationReleaseNotes::fromStoredValues(wholeSeconds).capturedAt,
              referenceDate + std::chrono::seconds{60});
}

} // namespace
} // namespace veltrane
