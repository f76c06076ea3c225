// A curated record becomes its catalog entry: the curated rules, then the extra rules that only
// records of the hosted catalog go through.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Catalog/CuratedHostedRecordReader.h"
#include "Veltrane/Catalog/CuratedRecordReviews.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

using enum VeltraneArchitecture;
using SourceType = CuratedCatalogUpdateSource::SourceType;
using Provider = CatalogEntry::Provider;
using Evidence = UpdateArtifactEvidence;

URL url(std::string_view text) {
    return *URL::fromString(text);
}

const std::string digest(64, 'a');
const std::string team = "ABCDE12345";
constexpr std::string_view bundle = "com.example.app";

CatalogEntry convert(const CuratedCatalogRecord& record, Provider provider = Provider::curated,
                     VeltraneArchitecture architecture = arm64,
                     const std::optional<ResolvedCatalogMetadata>& metadata = std::nullopt,
                     const CuratedRecordReviews& reviews = unreviewedCuratedRecordReviews()) {
    return record.catalogEntry(provider, bundle, architecture, "15.2", metadata, reviews);
}

CuratedCatalogRecord recordWithSource(SourceType type) {
    CuratedCatalogRecord record;
    record.bundleIdentifier = std::string(bundle);
    record.latestVersion = "2.0";
    record.updateSource = CuratedCatalogUpdateSource{};
    record.updateSource->type = type;
    return record;
}

// A hosted GitHub record whose release is reviewed, notarized and pinned.
CuratedCatalogRecord reviewedGitHubRecord() {
    auto record = recordWithSource(SourceType::githubReleases);
    record.updateSource->owner = "Owner";
    record.updateSource->repo = "Repo";
    record.updateSource->githubRepositoryID = 42;
    record.updateSource->automaticUpdateEligible = true;
    record.downloadURL = url("https://github.com/owner/repo/releases/download/v2.0/App-2.0.dmg");
    record.expectedSHA256 = "sha256:" + digest;
    record.artifactVerificationStatus = "Verified";
    record.artifactNotarizationStatus = "notarized";
    record.teamIdentifier = team;
    return record;
}

// A hosted publisher download, reviewed and notarized, with a team identifier.
CuratedCatalogRecord reviewedVendorRecord(std::string_view address) {
    auto record = recordWithSource(SourceType::vendorDownloadArtifact);
    record.updateSource->reviewFirstEligible = true;
    record.downloadURL = url(address);
    record.expectedSHA256 = digest;
    record.artifactVerificationStatus = "verified";
    record.artifactNotarizationStatus = "notarized";
    record.teamIdentifier = team;
    return record;
}

TEST(CuratedRecordConversion, DownloadAndDigestForThisMac) {
    CuratedCatalogRecord record;
    record.downloadURL = url("https://example.com/App.zip");
    record.downloadURLsByArchitecture = {{"arm64", url("https://example.com/App-arm64.zip")},
                                         {"universal", url("https://example.com/App-universal.zip")}};
    record.downloadSHA256ByArchitecture = {{"arm64", "SHA256:" + std::string(64, 'B')},
                                           {"universal", "not a digest"}};

    const auto silicon = convert(record, Provider::curated, arm64);
    EXPECT_EQ(silicon.updateDownloadURL, url("https://example.com/App-arm64.zip"));
    EXPECT_EQ(silicon.expectedUpdateSHA256, std::string(64, 'b'));
    // A malformed digest leaves the download without one.
    const auto intel = convert(record, Provider::curated, x86_64);
    EXPECT_EQ(intel.updateDownloadURL, url("https://example.com/App-universal.zip"));
    EXPECT_EQ(intel.expectedUpdateSHA256, std::nullopt);
    record.downloadURLsByArchitecture.clear();
    EXPECT_EQ(convert(record, Provider::curated, x86_64).updateDownloadURL,
              url("https://example.com/App.zip"));

    // Metadata's own download wins when its file name suits this Mac, otherwise the record's.
    ResolvedCatalogMetadata metadata;
    metadata.downloadURL = url("https://example.com/App-3.0-arm64.zip");
    metadata.expectedSHA256 = "sha256:feed";
    auto chosen = convert(record, Provider::curated, arm64, metadata);
    EXPECT_EQ(chosen.updateDownloadURL, metadata.downloadURL);
    EXPECT_EQ(chosen.expectedUpdateSHA256, "sha256:feed"); // taken as the source gave it
    metadata.downloadURL = url("https://example.com/App-3.0-x86_64.zip");
    EXPECT_EQ(convert(record, Provider::curated, arm64, metadata).updateDownloadURL,
              url("https://example.com/App.zip"));
}

TEST(CuratedRecordConversion, IncompatibleAndMetadataOnlyRecordsOfferNothing) {
    auto record = recordWithSource(SourceType::sparkleAppcast);
    record.downloadURL = url("https://example.com/App.zip");
    record.expectedSHA256 = digest;
    record.releaseNotesSummary = "<p>Fixes</p>";
    record.artifactNotarizationStatus = "NOT_NOTARIZED";
    ResolvedCatalogMetadata metadata;
    metadata.latestVersion = "2.1";
    metadata.updateArtifacts = {UpdateArtifact::make({.downloadURL = record.downloadURL})};

    record.updateSource->minimumSystemVersion = "16.0";
    const auto incompatible = convert(record, Provider::curated, arm64, metadata);
    EXPECT_EQ(incompatible.updateDownloadURL, std::nullopt);
    EXPECT_EQ(incompatible.expectedUpdateSHA256, std::nullopt);
    EXPECT_TRUE(incompatible.updateArtifacts.empty());
    EXPECT_EQ(incompatible.latestVersion, "2.1");
    EXPECT_EQ(incompatible.releaseNotesSummary, "Fixes");
    EXPECT_EQ(incompatible.artifactNotarizationStatus, ArtifactNotarizationStatus::notNotarized);

    record.updateSource->minimumSystemVersion.reset();
    record.requiresAssistedInstall = true;
    EXPECT_FALSE(convert(record, Provider::curated, arm64, metadata).updateArtifacts.empty());
    record.updatePolicy = CatalogUpdatePolicy{};
    record.updatePolicy->management = CatalogUpdatePolicy::Management::metadataOnly;
    const auto metadataOnly = convert(record, Provider::curated, arm64, metadata);
    EXPECT_EQ(metadataOnly.updateDownloadURL, std::nullopt);
    EXPECT_EQ(metadataOnly.expectedUpdateSHA256, std::nullopt);
    EXPECT_TRUE(metadataOnly.updateArtifacts.empty());
    EXPECT_EQ(metadataOnly.artifactNotarizationStatus, std::nullopt);
    EXPECT_FALSE(metadataOnly.requiresAssistedInstall);
    EXPECT_FALSE(metadataOnly.isGitHubReleaseSource);
}

TEST(CuratedRecordConversion, RecordValuesAndTheirPrecedence) {
    const struct {
        const char* caskVersion;
        const char* shown;
    } versions[] = {{"1.2.3,456", "1.2.3"}, {"2.0-beta1", "2.0-beta1"}, {"2.0-1", "2.0"}};
    for (const auto& item : versions) {
        auto record = recordWithSource(SourceType::homebrewCask);
        record.updateChannel = AppInventoryItem::UpdateChannel::homebrewCask;
        record.latestVersion = item.caskVersion;
        EXPECT_EQ(convert(record).latestVersion, item.shown) << item.caskVersion;
    }

    auto record = recordWithSource(SourceType::tauriUpdater);
    record.homepageURL = url("https://example.com/");
    record.name = "App";
    ResolvedCatalogMetadata metadata;
    metadata.homepageURL = url("https://other.example.com/");
    metadata.homebrewCaskOutdated = true;
    const auto entry = convert(record, Provider::curated, arm64, metadata);
    EXPECT_EQ(entry.homepageURL, url("https://example.com/"));
    EXPECT_TRUE(entry.homebrewCaskOutdated);
    EXPECT_TRUE(entry.suppressesAppcastChecks);
    EXPECT_EQ(entry.bundleIdentifier, bundle);
    EXPECT_EQ(entry.expectedBundleIdentifier, std::string(bundle));
    EXPECT_EQ(entry.name, "App");
    EXPECT_FALSE(entry.requiresTeamIdentifierConfirmation);
}

TEST(CuratedRecordConversion, GitHubPublisherIdentityOnlyForTheRepositorysArchives) {
    auto record = reviewedGitHubRecord();
    const auto identity = convert(record).updatePublisherIdentity;
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->githubRepositoryFullName, "Owner/Repo");
    EXPECT_EQ(identity->teamIdentifier, team);
    EXPECT_EQ(identity->githubRepositoryID, 42);

    record.downloadURL = url("https://github.com/owner/repo/releases/download/v2.0/App-2.0.pkg");
    EXPECT_EQ(convert(record).updatePublisherIdentity, std::nullopt);
    record.downloadURL = url("https://github.com/other/repo/releases/download/v2.0/App-2.0.dmg");
    EXPECT_EQ(convert(record).updatePublisherIdentity, std::nullopt);
}

TEST(HostedReviewedEntryRules, AppStoreRecordsKeepTheirProviderOnlyForMacPlatforms) {
    const struct {
        std::optional<std::string> platform;
        bool withMetadata;
        Provider expected;
    } cases[] = {
        {"MAC-SOFTWARE", false, Provider::appStore},
        {"ios-on-mac", false, Provider::appStore},
        {"ios-software", false, Provider::hosted},
        {std::nullopt, false, Provider::hosted},
        {"mac-software", true, Provider::hosted},
    };
    for (const auto& item : cases) {
        auto record = recordWithSource(SourceType::appStoreLookup);
        record.updateChannel = AppInventoryItem::UpdateChannel::appStore;
        record.updateSource->platform = item.platform;
        const auto metadata =
            item.withMetadata ? std::optional(ResolvedCatalogMetadata{}) : std::nullopt;
        EXPECT_EQ(convert(record, Provider::hosted, arm64, metadata).provider, item.expected)
            << item.platform.value_or("none");
        EXPECT_EQ(convert(record, Provider::curated, arm64, metadata).provider, Provider::curated);
    }
}

TEST(HostedReviewedEntryRules, GitHubReleasesNeedAReviewedRepository) {
    const auto entry = convert(reviewedGitHubRecord(), Provider::hosted);
    ASSERT_TRUE(entry.updateDownloadURL);
    EXPECT_EQ(entry.expectedUpdateSHA256, digest);
    ASSERT_EQ(entry.updateArtifacts.size(), 1U);
    const UpdateArtifact& artifact = entry.updateArtifacts[0];
    EXPECT_EQ(artifact.disposition, UpdateArtifactDisposition::automatic);
    EXPECT_TRUE(artifact.isGitHubReleaseSource);
    EXPECT_FALSE(artifact.requiresAssistedInstall);
    EXPECT_EQ(artifact.evidence,
              (std::set{Evidence::reviewedCatalog, Evidence::githubPublishedDigest,
                        Evidence::immutableRepositoryIdentity, Evidence::notarizationAssessment}));
    EXPECT_TRUE(entry.updatePublisherIdentity);

    // Everything reviewed but the repository ID: nothing is offered.
    auto unidentified = reviewedGitHubRecord();
    unidentified.updateSource->githubRepositoryID = 0;
    const auto refused = convert(unidentified, Provider::hosted);
    EXPECT_EQ(refused.updateDownloadURL, std::nullopt);
    EXPECT_TRUE(refused.updateArtifacts.empty());
    EXPECT_EQ(refused.updatePublisherIdentity, std::nullopt);
    // The curated catalog offers the same record's download.
    EXPECT_TRUE(convert(unidentified, Provider::curated).updateDownloadURL);

    // A review-first, not notarized release without a team identifier: only for the repository
    // the user trusted, then for review and with the user's help.
    auto reviewFirst = reviewedGitHubRecord();
    reviewFirst.updateSource->automaticUpdateEligible = false;
    reviewFirst.updateSource->reviewFirstEligible = true;
    reviewFirst.artifactNotarizationStatus = "not_notarized";
    reviewFirst.teamIdentifier.reset();
    const auto untrusted = convert(reviewFirst, Provider::hosted);
    EXPECT_EQ(untrusted.updateDownloadURL, std::nullopt);
    EXPECT_TRUE(untrusted.requiresTeamIdentifierConfirmation);
    reviewFirst.updatePolicy = CatalogUpdatePolicy{};
    reviewFirst.updatePolicy->userTrustedUnsignedGitHubRepository = " owner/REPO ";
    const auto trusted = convert(reviewFirst, Provider::hosted);
    ASSERT_TRUE(trusted.updateDownloadURL);
    EXPECT_TRUE(trusted.requiresAssistedInstall);
    EXPECT_FALSE(trusted.requiresTeamIdentifierConfirmation);
    ASSERT_EQ(trusted.updateArtifacts.size(), 1U);
    EXPECT_EQ(trusted.updateArtifacts[0].disposition, UpdateArtifactDisposition::reviewFirst);
    EXPECT_TRUE(trusted.updateArtifacts[0].requiresAssistedInstall);
    EXPECT_EQ(trusted.updatePublisherIdentity, std::nullopt);
}

TEST(HostedReviewedEntryRules, PublisherDownloadsNeedAPinnedDigest) {
    auto record = reviewedVendorRecord("https://downloads.example.com/App-2.0-arm64.dmg");
    ResolvedCatalogMetadata metadata;
    metadata.updateArtifacts = {UpdateArtifact::make({.version = std::string("from-source")})};

    // Review first, no stated architecture: the file name names Apple silicon.
    auto reviewed = convert(record, Provider::hosted);
    ASSERT_EQ(reviewed.updateArtifacts.size(), 1U);
    EXPECT_EQ(reviewed.updateArtifacts[0].architecture, UpdateArtifactArchitecture::arm64);
    EXPECT_EQ(reviewed.updateArtifacts[0].disposition, UpdateArtifactDisposition::reviewFirst);
    EXPECT_TRUE(reviewed.updateArtifacts[0].requiresAssistedInstall);

    // The digest chosen for this Mac differs from the record's: the source's artifacts remain.
    auto unpinned = record;
    unpinned.downloadSHA256ByArchitecture = {{"arm64", std::string(64, 'c')}};
    const auto fallback = convert(unpinned, Provider::hosted, arm64, metadata);
    ASSERT_EQ(fallback.updateArtifacts.size(), 1U);
    EXPECT_EQ(fallback.updateArtifacts[0].version, "from-source");

    // Automatic downloads need a stated single architecture.
    record.updateSource->automaticUpdateEligible = true;
    EXPECT_TRUE(convert(record, Provider::hosted).updateArtifacts.empty());
    record.downloadArchitecture = UpdateArtifactArchitecture::arm64;
    const auto automatic = convert(record, Provider::hosted);
    ASSERT_EQ(automatic.updateArtifacts.size(), 1U);
    EXPECT_EQ(automatic.updateArtifacts[0].disposition, UpdateArtifactDisposition::automatic);
    EXPECT_FALSE(automatic.updateArtifacts[0].requiresAssistedInstall);
}

TEST(HostedReviewedEntryRules, TeamIdentifierConfirmationUnlessTrusted) {
    auto record = reviewedVendorRecord("https://Downloads.Example.com/App-2.0.dmg");
    record.teamIdentifier.reset();
    record.artifactNotarizationStatus = "not_notarized";
    EXPECT_TRUE(convert(record, Provider::hosted).requiresTeamIdentifierConfirmation);
    EXPECT_FALSE(convert(record, Provider::curated).requiresTeamIdentifierConfirmation);

    record.updatePolicy = CatalogUpdatePolicy{};
    record.updatePolicy->userTrustedInvalidSignatureSourceHost = "downloads.EXAMPLE.com";
    EXPECT_FALSE(convert(record, Provider::hosted).requiresTeamIdentifierConfirmation);
    // The trust needs a pinned download to hold.
    record.expectedSHA256 = "not a digest";
    EXPECT_TRUE(convert(record, Provider::hosted).requiresTeamIdentifierConfirmation);

    // Reviewed vendor tables that are not configured never vouch for a record.
    auto tune = reviewedVendorRecord("https://download.example.com/LogiTune.dmg");
    tune.bundleIdentifier = "com.logitech.logitune";
    tune.updateSource->reviewFirstEligible = false;
    tune.downloadArchitecture = UpdateArtifactArchitecture::universal;
    EXPECT_TRUE(convert(tune, Provider::hosted).updateArtifacts.empty());
    auto reviews = unreviewedCuratedRecordReviews();
    reviews.hostedVendors.logitechTeamIdentifier = team;
    reviews.hostedVendors.logiTuneInstallerURL = tune.downloadURL;
    const auto reviewedTune = convert(tune, Provider::hosted, arm64, std::nullopt, reviews);
    ASSERT_EQ(reviewedTune.updateArtifacts.size(), 1U);
    EXPECT_EQ(reviewedTune.updateArtifacts[0].architecture, UpdateArtifactArchitecture::universal);
}

TEST(CuratedHostedRecordReader, ReadsFactsAndConvertsUnderTheAnsweredIdentifier) {
    const JSON record = parseJSON(R"({
        "bundleIdentifier": "com.Example.App", "latestVersion": "2.0", "latestBuild": "200",
        "latestBuildByArchitecture": {"arm64": "201"}, "teamIdentifier": "ABCDE12345",
        "updateSource": {"type": "sparkle", "url": "https://example.com/appcast.xml",
                         "automaticUpdateEligible": true},
        "homebrewAdoptionCandidate": "not a candidate"})");
    const auto reader =
        curatedHostedRecordReader({}, unreviewedCuratedRecordReviews());
    ASSERT_TRUE(reader.isAvailable());
    auto facts = reader.facts(record);
    EXPECT_EQ(facts.bundleIdentifier, "com.Example.App");
    ASSERT_TRUE(facts.updateSource);
    EXPECT_EQ(facts.updateSource->type, HostedRecordFacts::UpdateSource::Type::sparkleAppcast);
    EXPECT_TRUE(facts.updateSource->automaticUpdateEligible);
    EXPECT_EQ(facts.latestBuildByArchitecture->at("arm64"), "201");

    facts.latestBuild = "201";
    const HostedRecordConversionContext context{.architecture = arm64,
                                                .systemVersion = "15.2.0",
                                                .metadataFetcher = {}};
    const auto entry = reader.convert(record, "com.example.app", facts, context, {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->provider, Provider::hosted);
    EXPECT_EQ(entry->bundleIdentifier, "com.example.app");
    EXPECT_EQ(entry->latestBuild, "201");
    EXPECT_EQ(entry->expectedTeamIdentifier, "ABCDE12345");

    EXPECT_THROW((void)reader.facts(JSON::array()), JSONDecodingError);
}

} // namespace
} // namespace veltrane
