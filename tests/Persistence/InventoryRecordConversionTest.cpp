#include "Veltrane/Persistence/InventoryRecordConversion.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using testing::makeTestItem;
using testing::testURL;
using Item = AppInventoryItem;

Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int micro = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + microseconds{micro};
}

const Date seenAt = utc(2025, 3, 4, 5, 6, 7, 890123);

CatalogEvidenceOrigin exampleOrigin() {
    return {
        .providerIdentifiers = {"Hosted catalog:abc"},
        .path = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .version = "1.0",
        .build = "100",
        .source = "Direct",
        .teamIdentifier = "ABCDE12345",
        .signingStatus = "Valid",
        .architectures = {"arm64", "x86_64"},
    };
}

// Every field the record keeps holds a value, nested values included, with dates that need
// microseconds.
Item fullyPopulatedItem() {
    return makeTestItem([](Item& item) {
        item.fileSize = 123456789;
        item.updateChannel = Item::UpdateChannel::sparkle;
        item.updateStatus = Item::UpdateStatus::updateAvailable;
        item.appcastURL = testURL("https://example.com/appcast.xml");
        item.latestVersion = "2.0";
        item.latestBuild = "200";
        item.updateDownloadURL = testURL("https://example.com/Example-2.0.zip");
        item.expectedUpdateSHA256 = std::string(64, 'a');
        item.requiresAssistedInstall = true;
        item.appLevelRequiresAssistedInstall = false;
        item.updateArtifactNotarizationStatus = ArtifactNotarizationStatus::notNotarized;
        item.updatePublisherIdentity = UpdatePublisherIdentity{
            .bundleIdentifier = "com.example.app",
            .teamIdentifier = "ABCDE12345",
            .githubRepositoryID = 42,
            .githubRepositoryFullName = "example/app",
        };
        item.releaseNotesURL = testURL("https://example.com/notes");
        item.releaseNotesSummary = "Fixes — and ünïcode";
        item.updateCheckedAt = utc(2025, 1, 2, 3, 4, 5, 678901);
        item.updateCheckError = "check failed";
        item.downloadedUpdateURL = URL::fileURL("/tmp/Example 2.0.zip", false);
        item.updateDownloadedAt = utc(2025, 1, 3, 0, 0, 0, 1);
        item.updateDownloadError = "download failed";
        item.installedUpdateAt = utc(2025, 1, 4, 0, 0, 0, 2);
        item.installBackupURL = URL::fileURL("/tmp/Backups/Example", true);
        item.updateInstallError = "install failed";
        item.homebrewCaskToken = "example";
        item.homebrewCaskVersion = "2.0,200";
        item.homebrewCaskAutoUpdates = true;
        item.homebrewAdoptionCandidate = HomebrewAdoptionCandidate{
            .token = "example",
            .latestVersion = "2.0",
            .autoUpdates = true,
            .deprecated = false,
            .disabled = false,
            .disposition = HomebrewAdoptionCandidate::Disposition::ready,
            .reviewedAt = utc(2024, 12, 31, 23, 59, 59, 999999),
            .reason = "reviewed",
        };
        item.homebrewAdoptionCandidateOrigin = exampleOrigin();
        item.catalogUpdatePolicy.emplace();
        item.catalogUpdatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
        item.catalogUpdatePolicy->vendorAction = CatalogUpdatePolicy::VendorAction::openHomepage;
        item.installedVersionMetadata = AppVersionMetadata{
            .marketingVersion = "1.0",
            .build = "100",
            .releaseChannel = AppReleaseChannel::stable,
            .isActionable = true,
        };
        item.latestVersionMetadata = AppVersionMetadata{
            .marketingVersion = "2.0",
            .releaseChannel = AppReleaseChannel::beta,
            .isActionable = true,
            .catalogSourceCheckedAt = utc(2025, 1, 5, 6, 7, 8, 123456),
            .catalogEvidenceOrigin = exampleOrigin(),
        };
        item.sparklePublicEDKey = "ed-key";
        item.sparklePublicDSAKey = "dsa-key";
        item.sparkleArchiveSignature = "ed-signature";
        item.sparkleArchiveDSASignature = "dsa-signature";
        item.sparkleArchiveLength = 4096;
        item.selectedArtifactArchitecture = UpdateArtifactArchitecture::universalArm64;
    });
}

// The fields the record does not keep come back with fixed values; the test item leaves them so.
Item withoutUnstoredFields(Item item) {
    item.minimumSystemVersion.clear();
    item.architectures.clear();
    return item;
}

TEST(InventoryRecordConversion, FullyPopulatedItemSurvivesRecordAndRowRoundTrip) {
    const Item item = fullyPopulatedItem();
    const StoredApplicationRecord record = makeStoredApplicationRecord(item, seenAt);

    EXPECT_EQ(record.firstSeenAt, seenAt);
    EXPECT_EQ(record.lastSeenAt, seenAt);
    EXPECT_EQ(record.updatedAt, seenAt);
    EXPECT_TRUE(record.isInstalled);
    EXPECT_FALSE(record.supportStateData);
    EXPECT_EQ(record.installBackupPath, "/tmp/Backups/Example");
    EXPECT_EQ(record.downloadedUpdatePath, "/tmp/Example 2.0.zip");

    const auto row = StoredApplicationRecord::fromStoredValues(record.storedValues());
    EXPECT_EQ(row, record);
    EXPECT_EQ(inventoryItem(row), withoutUnstoredFields(item));
    EXPECT_TRUE(matches(row, item));
}

TEST(InventoryRecordConversion, NestedJSONUsesTheDefaultCoder) {
    const Item item = fullyPopulatedItem();
    const auto record = makeStoredApplicationRecord(item, seenAt);
    ASSERT_TRUE(record.latestVersionMetadataData);
    const std::string json = stringFromData(*record.latestVersionMetadataData);
    // Keys in declaration order (not sorted), dates as seconds since 2001.
    EXPECT_LT(json.find("\"marketingVersion\""), json.find("\"releaseChannel\""));
    EXPECT_NE(json.find("\"catalogSourceCheckedAt\":757750028.123456"), std::string::npos) << json;
    EXPECT_EQ(json.find('\n'), std::string::npos);
}

TEST(InventoryRecordConversion, StoresEnumerationsAsTheirTexts) {
    const auto record =
        makeStoredApplicationRecord(makeTestItem([](Item& item) {
                                        item.source = Item::Source::testFlight;
                                        item.updateChannel = Item::UpdateChannel::homebrewCask;
                                        item.updateStatus = Item::UpdateStatus::updateAvailable;
                                        item.signingStatus = Item::SigningStatus::unsigned_;
                                    }),
                                    seenAt);
    EXPECT_EQ(record.source, "TestFlight");
    EXPECT_EQ(record.updateChannel, "Homebrew Cask");
    EXPECT_EQ(record.updateStatus, "Update Available");
    EXPECT_EQ(record.signingStatus, "Unsigned");
    EXPECT_FALSE(record.selectedUpdateArtifactArchitecture);
    EXPECT_FALSE(record.updateArtifactNotarizationStatus);
    EXPECT_FALSE(record.catalogUpdatePolicyData);
    EXPECT_FALSE(record.homebrewAdoptionSuggestionData);
}

TEST(InventoryRecordConversion, UnknownStoredTextsFallBack) {
    struct Case {
        std::string name;
        std::function<void(StoredApplicationRecord&)> store;
        std::function<void(Item&)> expect;
    };
    const Case cases[] = {
        {"source", [](auto& r) { r.source = "Sideloaded"; },
         [](Item& i) { i.source = Item::Source::direct; }},
        {"source in other case", [](auto& r) { r.source = "app store"; },
         [](Item& i) { i.source = Item::Source::direct; }},
        {"channel", [](auto& r) { r.updateChannel = "Carrier Pigeon"; },
         [](Item& i) { i.updateChannel = Item::UpdateChannel::unknown; }},
        {"status", [](auto& r) { r.updateStatus = "Maybe"; },
         [](Item& i) { i.updateStatus = Item::UpdateStatus::unknown; }},
        {"signing", [](auto& r) { r.signingStatus = "Sort Of"; },
         [](Item& i) { i.signingStatus = Item::SigningStatus::unknown; }},
        {"notarization", [](auto& r) { r.updateArtifactNotarizationStatus = "Notarized"; },
         [](Item& i) { i.updateArtifactNotarizationStatus.reset(); }},
        {"architecture", [](auto& r) { r.selectedUpdateArtifactArchitecture = "ppc"; },
         [](Item& i) { i.selectedArtifactArchitecture.reset(); }},
        {"formula channel makes signing managed",
         [](auto& r) {
             r.updateChannel = "Homebrew Formula";
             r.signingStatus = "Invalid";
         },
         [](Item& i) {
             i.updateChannel = Item::UpdateChannel::homebrewFormula;
             i.signingStatus = Item::SigningStatus::managed;
         }},
        {"formula path makes signing managed", [](auto& r) { r.path = "homebrew-formula:wget"; },
         [](Item& i) {
             i.path = "homebrew-formula:wget";
             i.signingStatus = Item::SigningStatus::managed;
         }},
        {"absent booleans read as false",
         [](auto& r) {
             r.requiresAssistedInstall.reset();
             r.homebrewCaskAutoUpdates.reset();
             r.confirmsHomebrewCaskInstallation.reset();
         },
         [](Item& i) {
             i.requiresAssistedInstall = false;
             i.homebrewCaskAutoUpdates = false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Item expected = withoutUnstoredFields(fullyPopulatedItem());
        auto record = makeStoredApplicationRecord(expected, seenAt);
        c.store(record);
        c.expect(expected);
        EXPECT_EQ(inventoryItem(record), expected);
    }
}

TEST(InventoryRecordConversion, UndecodableNestedColumnIsReadAsAbsentAndNothingElseIsLost) {
    const Data notJSON = dataFromString("{\"truncated\":");
    const Data wrongShape = dataFromString("[1,2,3]");
    struct Case {
        std::string name;
        std::optional<Data> StoredApplicationRecord::*column;
        std::function<void(Item&)> expect;
    };
    const Case cases[] = {
        {"publisher", &StoredApplicationRecord::updatePublisherIdentityData,
         [](Item& i) { i.updatePublisherIdentity.reset(); }},
        {"policy", &StoredApplicationRecord::catalogUpdatePolicyData,
         [](Item& i) { i.catalogUpdatePolicy.reset(); }},
        {"adoption suggestion", &StoredApplicationRecord::homebrewAdoptionSuggestionData,
         [](Item& i) {
             i.homebrewAdoptionCandidate.reset();
             i.homebrewAdoptionCandidateOrigin.reset();
         }},
        {"installed metadata", &StoredApplicationRecord::installedVersionMetadataData,
         [](Item& i) { i.installedVersionMetadata.reset(); }},
        {"latest metadata", &StoredApplicationRecord::latestVersionMetadataData,
         [](Item& i) { i.latestVersionMetadata.reset(); }},
    };
    for (const auto& c : cases) {
        for (const auto& bad : {notJSON, wrongShape}) {
            SCOPED_TRACE(c.name + " / " + stringFromData(bad));
            Item expected = withoutUnstoredFields(fullyPopulatedItem());
            auto record = makeStoredApplicationRecord(expected, seenAt);
            record.*c.column = bad;
            c.expect(expected);
            EXPECT_EQ(inventoryItem(record), expected);
        }
    }
}

TEST(InventoryRecordConversion, SparkleReleasesComeFromTheLatestMetadata) {
    const AppReleaseMetadata stable{.version = "2.0"};
    const AppReleaseMetadata beta{.track = AppReleaseTrack::beta, .version = "2.1b1"};
    Item item = fullyPopulatedItem();
    item.latestVersionMetadata->sparkleReleaseTracks =
        SparkleReleaseTracks{.stable = stable, .beta = beta};
    const Item back = inventoryItem(makeStoredApplicationRecord(item, seenAt));
    EXPECT_EQ(back.gaRelease, stable);
    EXPECT_EQ(back.betaRelease, beta);
}

TEST(InventoryRecordConversion, MatchesComparesWhatTheUpdateWrites) {
    const Item item = fullyPopulatedItem();
    const auto record = makeStoredApplicationRecord(item, seenAt);

    auto notInstalled = record;
    notInstalled.isInstalled = false;
    EXPECT_FALSE(matches(notInstalled, item));

    for (auto column : {&StoredApplicationRecord::requiresAssistedInstall,
                        &StoredApplicationRecord::homebrewCaskAutoUpdates,
                        &StoredApplicationRecord::confirmsHomebrewCaskInstallation}) {
        auto unset = record;
        (unset.*column).reset();
        EXPECT_FALSE(matches(unset, item));
    }

    // The nested values other than the adoption suggestion are not compared.
    Item nestedOnly = item;
    nestedOnly.catalogUpdatePolicy.reset();
    nestedOnly.installedVersionMetadata.reset();
    nestedOnly.latestVersionMetadata.reset();
    nestedOnly.updatePublisherIdentity.reset();
    EXPECT_TRUE(matches(record, nestedOnly));

    Item otherSuggestion = item;
    otherSuggestion.homebrewAdoptionCandidate->reason = "changed";
    EXPECT_FALSE(matches(record, otherSuggestion));
    auto damagedSuggestion = record;
    damagedSuggestion.homebrewAdoptionSuggestionData = dataFromString("nonsense");
    EXPECT_FALSE(matches(damagedSuggestion, item));

    Item newerCheck = item;
    newerCheck.updateCheckedAt = seenAt;
    EXPECT_FALSE(matches(record, newerCheck));
}

TEST(InventoryRecordConversion, PlainUpdateKeepsIdentityAndFirstSeen) {
    auto record = makeStoredApplicationRecord(makeTestItem(), seenAt);
    record.supportStateData = dataFromString("{}");
    const Date later = seenAt + hours{1};
    Item newer = fullyPopulatedItem();
    newer.id = "another id";

    update(record, newer, later, false);
    EXPECT_EQ(record.id, "/Applications/Example.app");
    EXPECT_EQ(record.firstSeenAt, seenAt);
    EXPECT_EQ(record.lastSeenAt, seenAt);
    EXPECT_EQ(record.updatedAt, later);
    EXPECT_EQ(record.supportStateData, dataFromString("{}"));
    EXPECT_EQ(record.latestVersion, "2.0");
    EXPECT_TRUE(record.catalogUpdatePolicyData);

    update(record, newer, later, true);
    EXPECT_EQ(record.lastSeenAt, later);
}

TEST(InventoryRecordConversion, PreservingUpdateKeepsTheUpdateFacts) {
    const Item offered = fullyPopulatedItem();
    auto record = makeStoredApplicationRecord(offered, seenAt);
    const auto before = record;

    Item rescanned = makeTestItem([](Item& item) {
        item.version = "1.5";
        item.path = "/Applications/Moved/Example.app";
        item.updateChannel = Item::UpdateChannel::direct;
        item.updateStatus = Item::UpdateStatus::unknown;
        item.homepageURL = testURL("https://example.org/");
    });
    ASSERT_TRUE(hasNoUpdateFacts(rescanned));
    const Date later = seenAt + hours{2};
    updatePreservingUpdateFacts(record, rescanned, later);

    EXPECT_EQ(record.version, "1.5");
    EXPECT_EQ(record.path, "/Applications/Moved/Example.app");
    EXPECT_EQ(record.latestVersion, "2.0");
    EXPECT_EQ(record.updateStatus, "Update Available");
    EXPECT_EQ(record.updateChannel, "Sparkle");
    EXPECT_EQ(record.homepageURL, before.homepageURL);
    EXPECT_EQ(record.lastUpdateCheckedAt, before.lastUpdateCheckedAt);
    EXPECT_EQ(record.latestVersionMetadataData, before.latestVersionMetadataData);
    EXPECT_EQ(record.catalogUpdatePolicyData, before.catalogUpdatePolicyData);
    EXPECT_FALSE(record.installedVersionMetadataData);
    EXPECT_EQ(record.lastSeenAt, later);
    EXPECT_TRUE(hasUpdateFacts(record));

    // Without a stored homepage the item's is taken.
    auto withoutHomepage = makeStoredApplicationRecord(offered, seenAt);
    withoutHomepage.homepageURL.reset();
    updatePreservingUpdateFacts(withoutHomepage, rescanned, later);
    EXPECT_EQ(withoutHomepage.homepageURL, "https://example.org/");
}

TEST(InventoryRecordConversion, UpdateFactsOfARecord) {
    auto record = makeStoredApplicationRecord(
        makeTestItem([](Item& item) { item.updateStatus = Item::UpdateStatus::unknown; }), seenAt);
    EXPECT_FALSE(hasUpdateFacts(record));
    auto withVersion = record;
    withVersion.latestVersion = "2.0";
    auto withStatus = record;
    withStatus.updateStatus = "Current";
    auto withChannel = record;
    withChannel.updateChannel = "Sparkle";
    for (const auto& r : {withVersion, withStatus, withChannel}) {
        EXPECT_TRUE(hasUpdateFacts(r));
    }
}

TEST(InventoryRecordConversion, LatestVersionEvidenceMatchesTheInstalledCopy) {
    Item item = fullyPopulatedItem();
    auto record = makeStoredApplicationRecord(item, seenAt);
    EXPECT_TRUE(latestVersionEvidenceMatches(record, item));

    Item moved = item;
    moved.version = "1.1";
    EXPECT_FALSE(latestVersionEvidenceMatches(record, moved));

    auto withoutMetadata = record;
    withoutMetadata.latestVersionMetadataData.reset();
    EXPECT_TRUE(latestVersionEvidenceMatches(withoutMetadata, moved));

    auto damaged = record;
    damaged.latestVersionMetadataData = dataFromString("not json");
    EXPECT_FALSE(latestVersionEvidenceMatches(damaged, item));
}

TEST(InventoryRecordConversion, IdentityOfARecordIsTrimmedAndLowerCased) {
    auto record = makeStoredApplicationRecord(makeTestItem(), seenAt);
    record.bundleIdentifier = "  Com.Example.App\n";
    record.teamIdentifier = "   ";
    record.appcastURL = "HTTPS://Example.COM/Feed.xml";
    const auto identity = installedApplicationIdentity(record);
    EXPECT_EQ(identity.bundleIdentifier, "com.example.app");
    EXPECT_EQ(identity.source, "direct");
    EXPECT_FALSE(identity.teamIdentifier);
    EXPECT_EQ(identity.appcastURL, "https://example.com/Feed.xml");
}

StoredApplicationUpdateStatisticsRecord statisticsRecord(std::string completionKind,
                                                         std::optional<std::string> toVersion) {
    StoredApplicationUpdateStatisticsRecord statistics;
    statistics.id = "S1";
    statistics.applicationID = "/Applications/Example.app";
    statistics.completionKind = std::move(completionKind);
    statistics.toVersion = std::move(toVersion);
    statistics.source = "Homebrew";
    statistics.updateChannel = "Homebrew Cask";
    statistics.createdAt = utc(2025, 6, 1, 0, 0, 0);
    return statistics;
}

TEST(InventoryRecordConversion, StatisticsItemRewritesOnlyObservedUpdates) {
    const Item item = fullyPopulatedItem();
    const std::map<std::string, StoredApplicationRecord> records{
        {item.id, makeStoredApplicationRecord(item, seenAt)}};
    const Date eventDate = utc(2025, 6, 1, 0, 0, 0);

    for (const std::string kind : {"observedExternalUpdate", "observedHomebrewUpdate"}) {
        SCOPED_TRACE(kind);
        const auto observed = inventoryItem(statisticsRecord(kind, "  3.0\n"), records);
        ASSERT_TRUE(observed);
        EXPECT_EQ(observed->version, "3.0");
        EXPECT_EQ(observed->latestVersion, "3.0");
        EXPECT_EQ(observed->source, Item::Source::homebrew);
        EXPECT_EQ(observed->updateChannel, Item::UpdateChannel::homebrewCask);
        EXPECT_EQ(observed->homebrewCaskVersion, item.homebrewCaskVersion);
        EXPECT_EQ(observed->updateStatus, Item::UpdateStatus::current);
        EXPECT_EQ(observed->updateCheckedAt, eventDate);
        EXPECT_FALSE(observed->updateCheckError);
        EXPECT_FALSE(observed->updateInstallError);
        EXPECT_EQ(observed->installedUpdateAt, eventDate);
    }

    const auto blank = inventoryItem(statisticsRecord("observedExternalUpdate", "   "), records);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->version, item.version);
    EXPECT_EQ(blank->latestVersion, item.latestVersion);
    EXPECT_EQ(blank->updateStatus, Item::UpdateStatus::current);
    EXPECT_EQ(blank->installedUpdateAt, eventDate);

    const auto verified = inventoryItem(statisticsRecord("verifiedInstall", "3.0"), records);
    ASSERT_TRUE(verified);
    Item expected = inventoryItem(records.begin()->second);
    expected.installedUpdateAt = eventDate;
    EXPECT_EQ(*verified, expected);

    auto unknownApplication = statisticsRecord("verifiedInstall", "3.0");
    unknownApplication.applicationID = "/Applications/Gone.app";
    EXPECT_FALSE(inventoryItem(unknownApplication, records));
}

} // namespace
} // namespace veltrane
