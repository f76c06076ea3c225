#include "Veltrane/Catalog/HostedCatalogRecordChecks.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Updates/ReviewedVersionEquivalences.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"

namespace veltrane {
namespace {

constexpr std::string_view feed = "https://example.com/Appcast.xml";

// A complete policy-only record: every condition of the rule holds.
HostedRecordFacts policyOnlyRecord() {
    CatalogUpdatePolicy policy;
    policy.sparkleStableChannelPolicy = CatalogSparkleStableChannelPolicy{
        .bundleIdentifier = "com.example.app",
        .teamIdentifier = "ABCDE12345",
        .publicEDKey = "key",
        .feedURL = *URL::fromString(feed),
        .minimumInstalledVersion = "1.0",
        .preferenceKey = "SUChannel",
        .minimumPreferenceValue = 1,
        .channels = {"beta"},
    };
    HostedRecordFacts record;
    record.bundleIdentifier = "com.example.app";
    record.teamIdentifier = "ABCDE12345";
    record.updateChannel = AppInventoryItem::UpdateChannel::sparkle;
    record.updatePolicy = policy;
    HostedRecordFacts::UpdateSource source;
    source.type = HostedRecordFacts::UpdateSource::Type::sparkleAppcast;
    source.url = *URL::fromString(feed);
    source.expectedBundleIdentifier = "com.example.app";
    source.expectedTeamIdentifier = "ABCDE12345";
    record.updateSource = source;
    return record;
}

TEST(HostedCatalogRecordChecksTest, PolicyOnlyRecordNeedsEveryConditionOfTheRule) {
    EXPECT_TRUE(isPolicyOnlySparkleStableChannelRecord(policyOnlyRecord()));
    using Change = std::function<void(HostedRecordFacts&)>;
    const std::vector<std::pair<std::string, Change>> breaks = {
        {"a latest version", [](auto& r) { r.latestVersion = "2.0"; }},
        {"a per-architecture build",
         [](auto& r) {
             r.latestBuildByArchitecture = std::map<std::string, std::string>{{"arm64", "1"}};
         }},
        {"a download", [](auto& r) { r.hasDownloadURL = true; }},
        {"an archive length", [](auto& r) { r.sparkleArchiveLength = 10; }},
        {"another channel",
         [](auto& r) { r.updateChannel = AppInventoryItem::UpdateChannel::direct; }},
        {"vendor-managed",
         [](auto& r) {
             r.updatePolicy->management = CatalogUpdatePolicy::Management::vendorManaged;
         }},
        {"no channels",
         [](auto& r) { r.updatePolicy->sparkleStableChannelPolicy->channels.clear(); }},
        {"preference value 0",
         [](auto& r) { r.updatePolicy->sparkleStableChannelPolicy->minimumPreferenceValue = 0; }},
        {"other team", [](auto& r) { r.teamIdentifier = "ZZZZZ99999"; }},
        {"team in other case", [](auto& r) { r.teamIdentifier = "abcde12345"; }},
        {"no update source", [](auto& r) { r.updateSource.reset(); }},
        {"feed path in other case",
         [](auto& r) { r.updateSource->url = URL::fromString("https://example.com/appcast.xml"); }},
        {"automatic", [](auto& r) { r.updateSource->automaticUpdateEligible = true; }},
        {"review first", [](auto& r) { r.updateSource->reviewFirstEligible = true; }},
        {"not an appcast",
         [](auto& r) { r.updateSource->type = HostedRecordFacts::UpdateSource::Type::other; }},
    };
    for (const auto& [name, change] : breaks) {
        HostedRecordFacts record = policyOnlyRecord();
        change(record);
        EXPECT_FALSE(isPolicyOnlySparkleStableChannelRecord(record)) << name;
    }
}

TEST(HostedCatalogRecordChecksTest,
     IdentityMatchesCompareTeamsExactlyForRecordsAndLooselyForDecisions) {
    const HostedRecordFacts record = policyOnlyRecord();
    const HostedCatalogApplicationIdentity upper{"Com.Example.App", "ABCDE12345", std::nullopt,
                                                 std::nullopt};
    const HostedCatalogApplicationIdentity lower{"com.example.app", "abcde12345", std::nullopt,
                                                 std::nullopt};
    EXPECT_TRUE(applicationIdentityVouchesForRecord(upper, "COM.EXAMPLE.APP", record));
    EXPECT_TRUE(hostedRecordMatchesIdentity(upper, "com.example.APP", record));
    EXPECT_FALSE(applicationIdentityVouchesForRecord(lower, "com.example.app", record));
    EXPECT_FALSE(hostedRecordMatchesIdentity(lower, "com.example.app", record));

    HostedCatalogLookupFailures::SupportDecision decision{
        "COM.EXAMPLE.APP", "ABCDE12345", "withdrawn", {"a", "b", "c", std::nullopt}};
    EXPECT_TRUE(applicationIdentityMatchesDecision(lower, decision));
    decision.source.sourceVariant = "beta";
    EXPECT_FALSE(applicationIdentityMatchesDecision(lower, decision));
    HostedCatalogApplicationIdentity variant = lower;
    variant.sourceVariant = "beta";
    EXPECT_TRUE(applicationIdentityMatchesDecision(variant, decision));
}

CatalogEntry fullEntry() {
    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::hosted;
    entry.evidenceProviderIdentifiers = {"hosted"};
    entry.bundleIdentifier = "com.example.app";
    entry.name = "Example";
    entry.latestVersion = "2.0";
    entry.latestBuild = "200";
    entry.updateDownloadURL = URL::fromString("https://example.com/x.zip");
    entry.expectedUpdateSHA256 = "abc";
    entry.requiresAssistedInstall = true;
    entry.homepageURL = URL::fromString("https://example.com/");
    entry.homebrewCaskToken = "example";
    entry.homebrewCaskVersion = "2.0";
    entry.homebrewCaskOutdated = true;
    entry.versionEquivalences = {{"1.0", "1.0.0"}};
    entry.expectedTeamIdentifier = "ABCDE12345";
    entry.catalogConfidence = 3;
    entry.hasLiveHomebrewCaskReceipt = true;
    entry.homebrewCaskApplicationArtifactPaths = {"/Applications/Example.app"};
    entry.sourceCheckedAt = TestClock::defaultStart;
    return makeCatalogEntry(std::move(entry));
}

TEST(HostedCatalogRecordChecksTest, StrippingKeepsIdentityAndPresentationAndDropsTheOffer) {
    const CatalogEntry stripped = strippingReleaseOffer(fullEntry());
    EXPECT_EQ(stripped.homepageURL, fullEntry().homepageURL);
    EXPECT_EQ(stripped.homebrewCaskToken, "example");
    EXPECT_EQ(stripped.expectedTeamIdentifier, "ABCDE12345");
    EXPECT_EQ(stripped.catalogConfidence, 3);
    EXPECT_EQ(stripped.name, "Example");
    EXPECT_FALSE(stripped.homebrewCaskVersion);
    EXPECT_FALSE(stripped.latestVersion);
    EXPECT_FALSE(stripped.latestBuild);
    EXPECT_FALSE(stripped.updateDownloadURL);
    EXPECT_FALSE(stripped.expectedUpdateSHA256);
    EXPECT_FALSE(stripped.sourceCheckedAt);
    EXPECT_FALSE(stripped.requiresAssistedInstall);
    EXPECT_FALSE(stripped.homebrewCaskOutdated);
    EXPECT_FALSE(stripped.hasLiveHomebrewCaskReceipt);
    EXPECT_TRUE(stripped.evidenceProviderIdentifiers.empty());
    EXPECT_TRUE(stripped.homebrewCaskApplicationArtifactPaths.empty());
    // The entry's own equivalences give way to the reviewed ones of its identifier.
    EXPECT_EQ(stripped.versionEquivalences,
              mergeReviewedVersionEquivalences({}, "com.example.app"));
}

TEST(HostedCatalogRecordChecksTest, StampingFindsTheEntryIgnoringCaseAndReadsTheCheckTime) {
    const std::map<std::string, CatalogEntry> entries = {{"com.example.app", fullEntry()}};
    const auto freshness = [](std::optional<std::string> at) {
        return std::map<std::string, CatalogSourceFreshness>{
            {"com.example.app",
             CatalogSourceFreshness{"com.example.app", "fresh", std::move(at), 300}}};
    };
    const auto stamped =
        stampSourceCheckedAt("Com.Example.App", entries, {}, freshness("2024-01-01T00:00:10.5Z"));
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->first, "Com.Example.App");
    EXPECT_EQ(stamped->second.sourceCheckedAt,
              TestClock::defaultStart + std::chrono::milliseconds(10500));
    EXPECT_EQ(stamped->second.latestVersion, "2.0");

    // No freshness, or a date in another form, leaves no check time (never the entry's old one).
    EXPECT_FALSE(stampSourceCheckedAt("com.example.app", entries, {}, {})->second.sourceCheckedAt);
    EXPECT_FALSE(stampSourceCheckedAt("com.example.app", entries, {}, freshness("yesterday"))
                     ->second.sourceCheckedAt);
    EXPECT_FALSE(stampSourceCheckedAt("com.other", entries, {}, {}));

    const auto stripped = stampSourceCheckedAt("COM.EXAMPLE.APP", entries, {"com.example.app"},
                                               freshness("2024-01-01T00:00:10Z"));
    EXPECT_EQ(stripped->second, strippingReleaseOffer(fullEntry()));
}

} // namespace
} // namespace veltrane
