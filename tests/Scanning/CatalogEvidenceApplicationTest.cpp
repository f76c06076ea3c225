#include "Veltrane/Scanning/CatalogEvidenceApplication.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Scanning/CatalogEvidenceChecks.h"
#include "Veltrane/Scanning/ScannerDefaults.h"

namespace veltrane {
namespace {

namespace ce = catalog_evidence;
using Status = AppInventoryItem::UpdateStatus;
using Source = AppInventoryItem::Source;
using Channel = AppInventoryItem::UpdateChannel;

URL url(const std::string& text) {
    if (text.starts_with("/")) {
        return URL::fileURL(text, false);
    }
    return *URL::fromString(text);
}

const Date checkTime = fromReferenceSeconds(800'000'000);
const Date earlierCheck = fromReferenceSeconds(700'000'000);

AppInventoryItem directItem() {
    AppInventoryItem item;
    item.id = "/Applications/Tool.app";
    item.name = "Tool";
    item.bundleIdentifier = "com.example.tool";
    item.version = "1.0";
    item.build = "100";
    item.source = Source::direct;
    item.path = "/Applications/Tool.app";
    item.architectures = {"arm64"};
    item.signingStatus = AppInventoryItem::SigningStatus::valid;
    item.teamIdentifier = "ABCDE12345";
    item.updateChannel = Channel::direct;
    item.updateCheckedAt = earlierCheck;
    return item;
}

UpdateEvidence evidence(UpdateEvidence::Claim claim, Status status) {
    UpdateEvidence e;
    e.claim = claim;
    e.authority = UpdateEvidence::Authority::reviewedSource;
    e.updateStatus = status;
    return e;
}

CatalogEntry offerEntry(const std::string& version, const std::string& download) {
    CatalogEntry entry;
    entry.provider = CatalogEntry::Provider::curated;
    entry.bundleIdentifier = "com.example.tool";
    entry.updateChannel = Channel::direct;
    entry.latestVersion = version;
    entry.updateDownloadURL = url(download);
    entry.expectedUpdateSHA256 = std::string(64, 'a');
    return entry;
}

// A context whose resolution chooses the first entry under the bundle identifier with the given
// decision, and remembers what it was asked.
struct Fixture {
    TestClock clock{checkTime};
    CatalogEvidenceApplicationContext context;
    int resolutions = 0;
    std::vector<CatalogEntry> resolvedEntries;
    std::optional<UpdateEvidence> selected;
    Status fallback = Status::unknown;

    Fixture() {
        context.clock = clock;
        context.runtimeArchitecture = VeltraneArchitecture::arm64;
        context.ruleEnvironment.hostArchitecture = VeltraneArchitecture::arm64;
        context.rules.resolveCatalogUpdate =
            [this](const InstalledArtifact&, Source, const std::string& bundleIdentifier,
                   const std::optional<std::string>&, const std::string&,
                   const std::optional<std::string>&, const std::optional<URL>&,
                   const CatalogEntriesByKey& entries) {
                ++resolutions;
                CatalogUpdateResolution resolution;
                resolution.updateChannel = Channel::direct;
                resolution.fallbackUpdateStatus = fallback;
                resolution.updateDecision.selectedEvidence = selected;
                resolvedEntries.clear();
                if (auto found = entries.find(bundleIdentifier); found != entries.end()) {
                    resolvedEntries = found->second;
                    if (!found->second.empty()) {
                        resolution.catalogEntry = found->second.front();
                    }
                }
                return resolution;
            };
    }

    AppInventoryItem apply(const AppInventoryItem& item, const CatalogEntriesByKey& entries = {},
                           const CatalogProviderFailureMessages& failures = {}) const {
        return applyCatalogEvidence(context, item, entries, failures);
    }
};

TEST(CatalogEvidenceApplicationTest, InstallerVerificationHoldKeepsTheOfferedVersionOnly) {
    auto item = directItem();
    item.updateStatus = Status::updateAvailable;
    item.latestVersion = "2.0";
    item.updateDownloadURL = url("https://example.com/Tool-2.0.zip");
    item.expectedUpdateSHA256 = std::string(64, 'b');
    item.sparkleArchiveSignature = "sig";
    item.sparkleArchiveLength = 42;
    item.availableUpdateArtifacts = {UpdateArtifact{}};
    item.selectedArtifactArchitecture = UpdateArtifactArchitecture::arm64;
    item.releaseNotesSummary = "Fixes.";

    const auto held = holdForInstallerVerification(item);
    EXPECT_EQ(held.updateStatus, Status::unknown);
    EXPECT_EQ(held.updateCheckError, std::string(ce::installerVerificationMessage));
    EXPECT_EQ(held.latestVersion, "2.0");
    EXPECT_EQ(held.releaseNotesSummary, "Fixes.");
    EXPECT_FALSE(held.updateDownloadURL || held.expectedUpdateSHA256 ||
                 held.sparkleArchiveSignature || held.sparkleArchiveLength ||
                 held.selectedArtifactArchitecture);
    EXPECT_TRUE(held.availableUpdateArtifacts.empty());
}

TEST(CatalogEvidenceApplicationTest, UnavailableSourceHoldsOnlyDirectItemsOnTheExactText) {
    Fixture fixture;
    auto item = directItem();
    item.latestVersion = "2.0";
    item.updateDownloadURL = url("https://example.com/Tool-2.0.zip");
    const CatalogEntriesByKey entries{
        {"com.example.tool", {offerEntry("2.0", "https://example.com/Tool-2.0.zip")}}};
    const CatalogProviderFailureMessages failures{
        {"Hosted", std::string(ce::updateSourceUnavailableMessage)}};

    const auto held = fixture.apply(item, entries, failures);
    EXPECT_EQ(fixture.resolutions, 0);
    EXPECT_EQ(held.updateCheckError, std::string(ce::updateSourceUnavailableMessage));
    EXPECT_FALSE(held.latestVersion || held.updateDownloadURL);
    EXPECT_EQ(held.updateCheckedAt, checkTime);

    // Another apostrophe, or a Homebrew item, goes on to resolution.
    const CatalogProviderFailureMessages nearMiss{
        {"Hosted", "Update source unavailable. Downloads remain blocked until the publisher's "
                   "source is verified again."}};
    (void)fixture.apply(item, entries, nearMiss);
    EXPECT_EQ(fixture.resolutions, 1);
    auto brewed = item;
    brewed.source = Source::homebrew;
    (void)fixture.apply(brewed, entries, failures);
    EXPECT_EQ(fixture.resolutions, 2);
}

TEST(CatalogEvidenceApplicationTest, EarlyOutcomesOfFixedIdentities) {
    Fixture fixture;
    const CatalogEntriesByKey entries{
        {"com.example.tool", {offerEntry("2.0", "https://example.com/a.zip")}}};

    auto testFlight = directItem();
    testFlight.source = Source::testFlight;
    testFlight.latestVersion = "9";
    const auto flown = fixture.apply(testFlight, entries);
    EXPECT_EQ(fixture.resolutions, 0);
    EXPECT_EQ(flown.updateStatus, Status::selfManaged);
    EXPECT_FALSE(flown.latestVersion);

    auto staging = directItem();
    staging.bundleIdentifier = "com.Zantiva-Technologies.Veltrane.Staging";
    EXPECT_EQ(fixture.apply(staging).updateStatus, Status::selfManaged);
    EXPECT_EQ(fixture.resolutions, 0);

    const CatalogProviderFailureMessages cascadeurFailure{
        {std::string(ce::cascadeurProviderIdentifier), "Feed timed out."}};
    auto cascadeur = directItem();
    cascadeur.bundleIdentifier = "com.nekki.cascadeur";
    cascadeur.latestVersion = "2024.1";
    const auto held = fixture.apply(cascadeur, {}, cascadeurFailure);
    EXPECT_EQ(held.updateCheckError, "Cascadeur's release could not be verified. Feed timed out.");
    EXPECT_FALSE(held.latestVersion);
    EXPECT_EQ(fixture.resolutions, 0);

    cascadeur.bundleIdentifier = "COM.NEKKI.CASCADEUR";
    (void)fixture.apply(cascadeur, {}, cascadeurFailure);
    EXPECT_EQ(fixture.resolutions, 1);
}

TEST(CatalogEvidenceApplicationTest, BlackmagicFailureHoldsAnInstallationWithTheProviderText) {
    Fixture fixture;
    fixture.context.rules.isBlackmagicDirectInstallation = [](const AppInventoryItem&) {
        return true;
    };
    const CatalogProviderFailureMessages failures{
        {std::string(ce::blackmagicProviderIdentifier), "Blackmagic did not answer."}};
    const auto held = fixture.apply(directItem(), {}, failures);
    EXPECT_EQ(held.updateCheckError, "Blackmagic did not answer.");
    EXPECT_EQ(fixture.resolutions, 0);

    // A Blackmagic entry for this very copy whose installer ownership matches it drops the
    // provider's failure; one whose ownership does not match is held with the ownership's text.
    CatalogEntry perCopy = offerEntry("2.0", "https://example.com/a.zip");
    perCopy.provider = CatalogEntry::Provider::blackmagic;
    CatalogUpdatePolicy policy;
    policy.blackmagicInstaller = BlackmagicInstallerOwnership{};
    policy.blackmagicInstaller->checkError = "Receipts belong to another copy.";
    perCopy.updatePolicy = policy;
    bool matches = false;
    fixture.context.rules.blackmagicOwnershipMatchesInstallation =
        [&matches](const BlackmagicInstallerOwnership&, const AppInventoryItem&) {
            return matches;
        };
    {
        const auto item = directItem();
        const CatalogEntriesByKey entries{
            {installationEvidenceKey(item.bundleIdentifier, item.path), {perCopy}}};
        EXPECT_EQ(fixture.apply(item, entries, failures).updateCheckError,
                  "Receipts belong to another copy.");
        EXPECT_EQ(fixture.resolutions, 0);
    }
    matches = true;
    const auto item = directItem();
    const CatalogEntriesByKey entries{
        {installationEvidenceKey(item.bundleIdentifier, item.path), {perCopy}}};
    (void)fixture.apply(item, entries, failures);
    EXPECT_EQ(fixture.resolutions, 1);
}

TEST(CatalogEvidenceApplicationTest,
     StablePreferenceRemovesBetaEntriesButAnInstalledBetaKeepsThem) {
    Fixture fixture;
    auto defaults = UserDefaults::inMemory();
    fixture.context.ruleEnvironment.defaults = defaults.get();
    auto stable = offerEntry("2.0", "https://example.com/a.zip");
    auto beta = offerEntry("2.1b1", "https://example.com/b.zip");
    CatalogUpdatePolicy policy;
    policy.releaseChannelsByVersion = std::map<std::string, AppReleaseChannel>{
        {"2.0", AppReleaseChannel::stable}, {"2.1b1", AppReleaseChannel::beta}};
    beta.updatePolicy = policy;
    const CatalogEntriesByKey entries{{"com.example.tool", {beta, stable}}};

    // Automatic preference, global choice off, installed beta: betas stay.
    auto item = directItem();
    item.installedVersionMetadata = AppVersionMetadata{};
    item.installedVersionMetadata->marketingVersion = "1.0b2";
    item.installedVersionMetadata->releaseChannel = AppReleaseChannel::beta;
    (void)fixture.apply(item, entries);
    EXPECT_EQ(fixture.resolvedEntries.size(), 2U);

    setStoredApplicationReleasePreference(ApplicationReleasePreference::stable, item, *defaults);
    (void)fixture.apply(item, entries);
    ASSERT_EQ(fixture.resolvedEntries.size(), 1U);
    EXPECT_EQ(fixture.resolvedEntries.front().latestVersion, "2.0");
}

TEST(CatalogEvidenceApplicationTest, ResolutionIsWrittenBackUnlessTheEntryIsMetadataOnly) {
    Fixture fixture;
    fixture.selected = evidence(UpdateEvidence::Claim::updateAvailable, Status::updateAvailable);
    auto entry = offerEntry("2.0", "https://example.com/Tool-2.0.zip");
    entry.releaseNotesSummary = "New things.";
    auto item = directItem();
    item.updateCheckError = "Old failure.";

    const auto offered = fixture.apply(item, {{"com.example.tool", {entry}}});
    EXPECT_EQ(offered.updateStatus, Status::updateAvailable);
    EXPECT_EQ(offered.latestVersion, "2.0");
    EXPECT_EQ(offered.updateDownloadURL, entry.updateDownloadURL);
    EXPECT_EQ(offered.releaseNotesSummary, "New things.");
    EXPECT_FALSE(offered.updateCheckError);

    CatalogUpdatePolicy metadataOnly;
    metadataOnly.management = CatalogUpdatePolicy::Management::metadataOnly;
    entry.updatePolicy = metadataOnly;
    const auto listed = fixture.apply(item, {{"com.example.tool", {entry}}});
    EXPECT_EQ(listed.updateStatus, Status::updateAvailable);
    EXPECT_EQ(listed.latestVersion, "2.0");
    EXPECT_FALSE(listed.updateDownloadURL || listed.expectedUpdateSHA256);
}

TEST(CatalogEvidenceApplicationTest, DownloadedFileSurvivesOnlyAnUnchangedOffer) {
    Fixture fixture;
    fixture.selected = evidence(UpdateEvidence::Claim::updateAvailable, Status::updateAvailable);
    const auto entry = offerEntry("2.0", "https://example.com/Tool-2.0.zip");
    const CatalogEntriesByKey entries{{"com.example.tool", {entry}}};

    // The row as the previous scan left it, with its download finished.
    auto previous = fixture.apply(directItem(), entries);
    previous.downloadedUpdateURL = url("/tmp/Tool-2.0.zip");
    previous.updateDownloadedAt = earlierCheck;

    const auto same = fixture.apply(previous, entries);
    EXPECT_EQ(same.downloadedUpdateURL, previous.downloadedUpdateURL);
    EXPECT_EQ(same.updateDownloadedAt, earlierCheck);

    const CatalogEntriesByKey newer{
        {"com.example.tool", {offerEntry("2.1", "https://example.com/Tool-2.1.zip")}}};
    const auto moved = fixture.apply(previous, newer);
    EXPECT_EQ(moved.latestVersion, "2.1");
    EXPECT_FALSE(moved.downloadedUpdateURL || moved.updateDownloadedAt);
}

// A row that shows a verified offer whose origin names this copy and the given providers.
AppInventoryItem verifiedRow(const std::set<std::string>& providers) {
    auto row = directItem();
    row.updateStatus = Status::current;
    row.latestVersion = "1.0";
    row.latestVersionMetadata = AppVersionMetadata{};
    row.latestVersionMetadata->marketingVersion = "1.0";
    row.latestVersionMetadata->catalogEvidenceOrigin = evidenceOrigin(row, providers);
    return row;
}

TEST(CatalogEvidenceApplicationTest, FailedSourcesKeepTheLastVerifiedOfferWithTheirMessages) {
    Fixture fixture;
    const auto row = verifiedRow({"B-provider", "A-provider", "C-provider"});
    const CatalogProviderFailureMessages failures{
        {"B-provider", "B failed."}, {"A-provider", "A failed."}, {"Other", "Not ours."}};

    const auto kept = fixture.apply(row, {}, failures);
    EXPECT_EQ(kept.updateCheckError, std::string(ce::notRefreshedPrefix) + "A failed. B failed.");
    EXPECT_EQ(kept.latestVersion, "1.0");
    EXPECT_EQ(kept.updateStatus, Status::current);

    // The installer-verification text among them holds the row.
    const CatalogProviderFailureMessages verifying{
        {"A-provider", std::string(ce::installerVerificationMessage)}};
    const auto held = fixture.apply(row, {}, verifying);
    EXPECT_EQ(held.updateCheckError, std::string(ce::installerVerificationMessage));
    EXPECT_EQ(held.updateStatus, Status::unknown);

    // A Sparkle row, or an origin that names another copy, is resolved afresh.
    auto sparkle = row;
    sparkle.updateChannel = Channel::sparkle;
    EXPECT_NE(fixture.apply(sparkle, {}, failures).updateCheckError, kept.updateCheckError);
    auto moved = row;
    moved.path = "/Applications/Other/Tool.app";
    EXPECT_EQ(fixture.apply(moved, {}, failures).latestVersion, std::nullopt);
}

TEST(CatalogEvidenceApplicationTest, GenericSourceFailureNamesEachMessageOnce) {
    Fixture fixture;
    const CatalogProviderFailureMessages failures{
        {"A", "Timed out."}, {"B", "Timed out."}, {"C", "Refused."}};
    const auto row = fixture.apply(directItem(), {}, failures);
    EXPECT_EQ(row.updateStatus, Status::unknown);
    EXPECT_EQ(row.updateCheckError, "The update source could not be checked. Refused. Timed out.");

    // A definite status is not explained as a failure.
    fixture.fallback = Status::current;
    EXPECT_FALSE(fixture.apply(directItem(), {}, failures).updateCheckError);
}

TEST(CatalogEvidenceApplicationTest, ReceiptConflictEndsAsAnAppStoreSourceConflict) {
    Fixture fixture;
    fixture.selected = evidence(UpdateEvidence::Claim::updateAvailable, Status::updateAvailable);
    fixture.context.rules.resolveInstallationSource = [](const AppInventoryItem&,
                                                         const CatalogEntriesByKey&) {
        return InstallationSourceDecision{Source::appStore, true};
    };
    auto cask = offerEntry("2.0", "https://example.com/Tool-2.0.zip");
    cask.provider = CatalogEntry::Provider::homebrewCask;
    const auto row = fixture.apply(directItem(), {{"com.example.tool", {cask}}});
    EXPECT_EQ(row.source, Source::appStore);
    EXPECT_EQ(row.updateChannel, Channel::appStore);
    EXPECT_EQ(row.updateStatus, Status::sourceConflict);
    EXPECT_FALSE(row.updateDownloadURL);
    EXPECT_EQ(row.updateCheckError, std::string(ce::sourceConflictMessage));
}

// Without an injected source rule the copy's source comes from the Homebrew cask evidence.
TEST(CatalogEvidenceApplicationTest, CaskReceiptsDecideTheSourceOfTheCopy) {
    Fixture fixture;
    fixture.selected = evidence(UpdateEvidence::Claim::updateAvailable, Status::updateAvailable);
    fixture.context.applicableCatalogEntries = [](const std::string& bundleIdentifier,
                                                  const std::optional<std::string>&,
                                                  const CatalogEntriesByKey& entries) {
        const auto found = entries.find(bundleIdentifier);
        return found == entries.end() ? std::vector<CatalogEntry>{} : found->second;
    };
    auto cask = offerEntry("2.0", "https://example.com/Tool-2.0.zip");
    cask.provider = CatalogEntry::Provider::homebrewCask;
    cask.updateChannel = Channel::homebrewCask;
    cask.homebrewCaskToken = "tool";
    cask.hasLiveHomebrewCaskReceipt = true;
    cask.expectedBundleIdentifier = "com.example.tool";
    cask.expectedTeamIdentifier = "ABCDE12345";
    cask.homebrewCaskVersion = "9.0";

    AppInventoryItem appStore = directItem();
    appStore.source = Source::appStore;
    const auto kept = fixture.apply(appStore, {{"com.example.tool", {cask}}});
    EXPECT_EQ(kept.source, Source::appStore);
    EXPECT_EQ(kept.updateStatus, Status::sourceConflict);

    // The receipt records the installed version of this signed copy: Homebrew owns it.
    cask.homebrewCaskVersion = "1.0";
    EXPECT_EQ(fixture.apply(appStore, {{"com.example.tool", {cask}}}).source, Source::homebrew);
}

TEST(CatalogEvidenceApplicationTest, HomebrewReceiptWithoutAReleaseIsUnknownWithItsOldCheckTime) {
    Fixture fixture;
    fixture.selected = evidence(UpdateEvidence::Claim::current, Status::current);
    CatalogEntry receipt;
    receipt.provider = CatalogEntry::Provider::homebrewCask;
    receipt.bundleIdentifier = "com.example.tool";
    receipt.hasLiveHomebrewCaskReceipt = true;
    receipt.confirmsHomebrewCaskInstallation = true;
    const auto row = fixture.apply(directItem(), {{"com.example.tool", {receipt}}});
    EXPECT_EQ(row.updateStatus, Status::unknown);
    EXPECT_EQ(row.updateCheckError, std::string(ce::homebrewOwnershipWithoutReleaseMessage));
    EXPECT_EQ(row.updateCheckedAt, earlierCheck);
}

TEST(CatalogEvidenceApplicationTest, ReviewedReleaseIdentityWithoutAMatchLosesTheDownload) {
    Fixture fixture;
    fixture.selected = evidence(UpdateEvidence::Claim::updateAvailable, Status::updateAvailable);
    auto entry = offerEntry("2.0", "https://example.com/Tool-2.0.zip");
    CatalogUpdatePolicy policy;
    const ReviewedReleaseIdentityPolicy identityPolicy{
        .bundleIdentifier = "com.example.tool",
        .repository = "example/tool",
        .repositoryID = 1,
        .allowedPreviousTeamIdentifier = std::nullopt,
        .targetReleaseVersion = "2.0",
        .targetBundleVersion = "2.0",
        .targetBundleBuild = "200",
        .targetArchiveSHA256 = std::string(64, 'a'),
        .targetDownloadURL = url("https://example.com/Tool-2.0.zip"),
        .releases = {},
    };
    policy.reviewedReleaseIdentity = identityPolicy;
    entry.updatePolicy = policy;
    const auto row = fixture.apply(directItem(), {{"com.example.tool", {entry}}});
    EXPECT_EQ(row.updateStatus, Status::unknown);
    EXPECT_FALSE(row.updateDownloadURL || row.expectedUpdateSHA256);

    fixture.context.rules.reviewedReleaseIdentityOfInstallation =
        [](const ReviewedReleaseIdentityPolicy&, const AppInventoryItem&, const auto&) {
            ReviewedReleaseIdentity identity;
            identity.releaseVersion = "1.0";
            identity.bundleVersion = "1.0";
            identity.bundleBuild = "100";
            return std::optional(identity);
        };
    EXPECT_EQ(fixture.apply(directItem(), {{"com.example.tool", {entry}}}).updateStatus,
              Status::updateAvailable);
}

TEST(CatalogEvidenceApplicationTest, ArtifactContinuityRules) {
    using A = UpdateArtifactArchitecture;
    struct Case {
        A architecture;
        VeltraneArchitecture runtime;
        bool runs;
    };
    for (const auto& c : std::vector<Case>{{A::arm64, VeltraneArchitecture::arm64, true},
                                           {A::universalX86_64, VeltraneArchitecture::arm64, false},
                                           {A::universal, VeltraneArchitecture::x86_64, true},
                                           {A::unspecified, VeltraneArchitecture::arm64, false},
                                           {A::universal, VeltraneArchitecture::unknown, false}}) {
        EXPECT_EQ(artifactArchitectureRuns(c.architecture, c.runtime), c.runs);
    }

    UpdateArtifact artifact;
    artifact.architecture = A::arm64;
    artifact.downloadURL = url("https://example.com/a.zip");
    artifact.version = "2.0";
    AppInventoryItem previous;
    previous.updateDownloadURL = artifact.downloadURL;
    const auto recorded = [&](const std::optional<std::string>& offeredVersion) {
        return isRecordedUpdateArtifact(artifact, VeltraneArchitecture::arm64, previous, A::arm64,
                                        false, offeredVersion, std::nullopt);
    };
    EXPECT_TRUE(recorded("2.0"));
    EXPECT_FALSE(recorded("2.1"));
    artifact.disposition = UpdateArtifactDisposition::reviewFirst;
    EXPECT_FALSE(recorded("2.0"));
}

// The failures are read under the identifiers the providers themselves report.
TEST(CatalogEvidenceApplicationTest, ReadsFailuresUnderTheProvidersOwnIdentifiers) {
    EXPECT_EQ(ce::blackmagicProviderIdentifier, blackmagicUpdateProviderIdentifier());
    EXPECT_EQ(ce::tauriProviderIdentifier, tauriUpdateProviderIdentifier());
    EXPECT_EQ(ce::electronProviderIdentifier, electronUpdateProviderIdentifier());
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// A publisher module for the test's tool that records where the evidence application asked it.
class RecordingToolPublisher final : public PublisherRules {
public:
    explicit RecordingToolPublisher(std::vector<std::string>& calls) : calls_(calls) {}
    std::string_view name() const override { return "Tool"; }
    std::vector<std::string> bundleIdentifiers() const override { return {"com.example.tool"}; }
    AppInventoryItem adjustInstalledVersion(AppInventoryItem row) const override {
        calls_.push_back("installed");
        return row;
    }
    std::optional<std::string_view>
    homebrewEvidenceBundleIdentifier(const AppInventoryItem&) const override {
        return "com.example.tool";
    }
    bool isHomebrewEntry(const CatalogEntry& entry) const override {
        return entry.homebrewCaskToken == "tool-cask";
    }
    AppInventoryItem correctClosingRow(AppInventoryItem row) const override {
        calls_.push_back("closing after " + row.releaseNotesSummary.value_or("-"));
        row.releaseNotesSummary = "publisher";
        return row;
    }

private:
    std::vector<std::string>& calls_;
};

TEST(CatalogEvidenceApplicationTest, PublisherModuleIsAskedAtItsPointsInTheOrder) {
    std::vector<std::string> calls;
    Fixture fixture;
    auto registry = std::make_shared<PublisherRuleRegistry>();
    registry->add(std::make_shared<RecordingToolPublisher>(calls));
    fixture.context.publishers = registry;
    auto& rules = fixture.context.rules;
    const auto resolve = rules.resolveCatalogUpdate;
    rules.resolveCatalogUpdate = [&calls, resolve](auto&&... arguments) {
        calls.push_back("resolve");
        return resolve(arguments...);
    };
    rules.resolveInstallationSource = [](const AppInventoryItem&, const CatalogEntriesByKey&) {
        return InstallationSourceDecision{Source::homebrew, false};
    };
    rules.applyIOSAppStoreVersionRule = [&calls](AppInventoryItem row) {
        calls.push_back("app store");
        row.releaseNotesSummary = "app store";
        return row;
    };
    rules.applyBlackmagicInstallerOwnership = [&calls](const AppInventoryItem& row) {
        calls.push_back("ownership after " + row.releaseNotesSummary.value_or("-"));
        return row;
    };

    CatalogEntry cask = offerEntry("2.0", "https://example.com/Tool-2.0.zip");
    cask.homebrewCaskToken = "tool-cask";
    cask.homebrewCaskVersion = "2.0";
    CatalogEntry other = cask;
    other.homebrewCaskToken = "other-cask";
    const CatalogEntriesByKey entries = {
        {"com.example.tool", {offerEntry("2.0", "https://example.com/Tool-2.0.zip")}},
        {"com.example.tool/Applications/Tool.app", {other, cask}},
    };
    const auto row = fixture.apply(directItem(), entries);
    EXPECT_EQ(calls, (std::vector<std::string>{"installed", "resolve", "app store",
                                               "closing after app store",
                                               "ownership after publisher"}));
    EXPECT_EQ(row.homebrewCaskToken, "tool-cask");
    EXPECT_EQ(row.homebrewCaskVersion, "2.0");
    EXPECT_TRUE(row.confirmsHomebrewCaskInstallation);

    // A row of another bundle never reaches the module.
    calls.clear();
    auto otherRow = directItem();
    otherRow.bundleIdentifier = "com.example.elsewhere";
    (void)fixture.apply(otherRow, entries);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "installed"), 0);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("closing"); }),
              0);
}

} // namespace
} // namespace veltrane
