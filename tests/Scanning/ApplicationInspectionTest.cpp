#include <atomic>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogEntryOffer.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Scanning/ApplicationInspection.h"

#include "tests/Scanning/InspectionTestSupport.h"
#include "tests/support/LogCapture.h"

namespace veltrane {
namespace {

using testing::folderURL;
using testing::LogCapture;
using testing::makeApplicationBundle;
using testing::Sandbox;
using Dictionary = PropertyListValue::Dictionary;
using Reason = ApplicationInspectionRejectionReason;
using Status = AppInventoryItem::SigningStatus;

class ApplicationInspectionTest : public ::testing::Test {
protected:
    ApplicationInspectionResult inspect(const URL& url, bool bypass = false) {
        return inspector.inspectApplicationBundle(url, {}, {}, {}, bypass);
    }
    AppInventoryItem inspectAccepted(const URL& url) {
        auto result = inspect(url);
        EXPECT_TRUE(result.isAccepted()) << url.absoluteString();
        return result.item() ? *result.item() : AppInventoryItem{};
    }
    void signAs(SigningInfo info) {
        inspector.signingInfoEvaluator = [info](const URL&) { return info; };
        // Earlier answers of the old evaluator stay cached for unchanged bundles.
        inspector.caches = InspectionCaches{};
    }

    Sandbox sandbox;
    LogCapture log;
    ApplicationInspector inspector = [this] {
        ApplicationInspector value;
        value.debugLog = &log;
        return value;
    }();
};

TEST_F(ApplicationInspectionTest, DescribesAPlainBundle) {
    const URL url = makeApplicationBundle(sandbox, "Apps/Editor.app",
                                          {{"CFBundleIdentifier", "com.example.editor"},
                                           {"CFBundleName", "Editor"},
                                           {"CFBundleShortVersionString", "2.1"},
                                           {"CFBundleVersion", "210"},
                                           {"LSMinimumSystemVersion", "13.0"},
                                           {"SUFeedURL", "http://example.com/appcast.xml"},
                                           {"SUPublicEDKey", "  edkey  "}});
    inspector.calculatesFileSizes = true;
    const auto item = inspectAccepted(url);
    EXPECT_EQ(item.id, url.path());
    EXPECT_EQ(item.path, url.path());
    EXPECT_EQ(item.name, "Editor");
    EXPECT_EQ(item.bundleIdentifier, "com.example.editor");
    EXPECT_EQ(item.version, "2.1");
    EXPECT_EQ(item.build, "210");
    EXPECT_EQ(item.minimumSystemVersion, "13.0");
    EXPECT_EQ(item.source, AppInventoryItem::Source::direct);
    EXPECT_EQ(item.lastModified, contentModificationDate(url));
    EXPECT_EQ(item.architectures, std::vector<std::string>{"Intel 64-bit"});
    ASSERT_TRUE(item.fileSize);
    EXPECT_GT(*item.fileSize, 0);
    // Linux cannot read code signatures: nothing is claimed.
    EXPECT_EQ(item.signingStatus, Status::unknown);
    EXPECT_FALSE(item.teamIdentifier);
    EXPECT_EQ(item.appcastURL, URL::fromString("https://example.com/appcast.xml"));
    EXPECT_EQ(item.sparklePublicEDKey, "edkey");
    // Without catalog resolution nothing is claimed about updates.
    EXPECT_EQ(item.updateChannel, AppInventoryItem::UpdateChannel::unknown);
    EXPECT_EQ(item.updateStatus, AppInventoryItem::UpdateStatus::unknown);
    EXPECT_FALSE(item.latestVersion);
    ASSERT_TRUE(item.installedVersionMetadata);
    EXPECT_EQ(item.installedVersionMetadata->marketingVersion, "2.1");
    EXPECT_EQ(item.installedVersionMetadata->build, "210");
    EXPECT_EQ(item.installedVersionMetadata->rawSourceValue, "2.1");
    EXPECT_EQ(item.installedVersionMetadata->releaseChannel, AppReleaseChannel::stable);
    EXPECT_TRUE(item.installedVersionMetadata->isActionable);
    EXPECT_FALSE(item.installedVersionMetadata->componentVersion);
}

TEST_F(ApplicationInspectionTest, IdentityFallbacks) {
    struct Case {
        const char* folder;
        Dictionary info;
        std::string name, identifier, version, build;
    };
    const std::vector<Case> cases = {
        {"Nameless.app", {{"CFBundleIdentifier", "com.x"}}, "Nameless", "com.x", "", ""},
        {"NoIdentifier.app", {{"CFBundleName", "Thing"}}, "Thing", "Unknown", "", ""},
        {"BuildOnly.app",
         {{"CFBundleIdentifier", "com.y"},
          {"CFBundleShortVersionString", ""},
          {"CFBundleVersion", "1234"}},
         "BuildOnly",
         "com.y",
         "1234",
         "1234"},
        {"Code.app",
         {{"CFBundleIdentifier", "com.microsoft.VSCode"}, {"CFBundleName", "Code"}},
         "Visual Studio Code",
         "com.microsoft.VSCode",
         "",
         ""},
        {"Display.app",
         {{"CFBundleIdentifier", "com.z"},
          {"CFBundleName", "Plain"},
          {"CFBundleDisplayName", "Shown"}},
         "Shown",
         "com.z",
         "",
         ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.folder);
        const auto item =
            inspectAccepted(makeApplicationBundle(sandbox, testCase.folder, testCase.info));
        EXPECT_EQ(item.name, testCase.name);
        EXPECT_EQ(item.bundleIdentifier, testCase.identifier);
        EXPECT_EQ(item.version, testCase.version);
        EXPECT_EQ(item.build, testCase.build);
    }
}

TEST_F(ApplicationInspectionTest, Rejections) {
    sandbox.makeDirectory("NotABundle.app/Resources");
    EXPECT_EQ(inspect(folderURL(sandbox / "NotABundle.app")).rejectionReason(),
              Reason::invalidBundle);
    EXPECT_EQ(inspect(folderURL(sandbox / "Missing.app")).rejectionReason(), Reason::invalidBundle);

    const std::vector<std::pair<std::filesystem::path, std::string>> excluded = {
        {"Idle.app", "org.python.IDLE"},
        {"Crossover.app", "com.codeweavers.CrossOverHelper.x"},
        // A vendor helper only where its vendor installs it.
        {"Adobe Creative Cloud/Helper.app", "com.adobe.ccd.helper"},
        {"Maxon Cinema 4D 2024/Python.app", "net.maxon.python"},
    };
    for (const auto& [folder, identifier] : excluded) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(
            inspect(makeApplicationBundle(sandbox, folder, {{"CFBundleIdentifier", identifier}}))
                .rejectionReason(),
            Reason::excludedComponent);
    }
    EXPECT_TRUE(inspect(makeApplicationBundle(sandbox, "Elsewhere/Python.app",
                                              {{"CFBundleIdentifier", "net.maxon.python"}}))
                    .isAccepted());

    // The developer's own switch keeps the application out entirely.
    EXPECT_EQ(inspect(makeApplicationBundle(sandbox, "Private.app",
                                            {{"CFBundleIdentifier", "com.private"},
                                             {"SensitiveCompanyInternalApp", true}}))
                  .rejectionReason(),
              Reason::excludedComponent);
}

TEST_F(ApplicationInspectionTest, SparkleDSAKeyFromABareKeyFileOnly) {
    sandbox.writeFile("WithFile.app/Contents/Resources/dsa_pub.pem", "  KEYTEXT\n");
    EXPECT_EQ(inspectAccepted(makeApplicationBundle(sandbox, "WithFile.app",
                                                    {{"CFBundleIdentifier", "com.a"},
                                                     {"SUPublicDSAKeyFile", "dsa_pub.pem"}}))
                  .sparklePublicDSAKey,
              "KEYTEXT");
    sandbox.writeFile("Nested.app/Contents/Resources/keys/dsa_pub.pem", "KEYTEXT");
    EXPECT_FALSE(
        inspectAccepted(makeApplicationBundle(sandbox, "Nested.app",
                                              {{"CFBundleIdentifier", "com.b"},
                                               {"SUPublicDSAKeyFile", "keys/dsa_pub.pem"}}))
            .sparklePublicDSAKey);
    sandbox.writeFile("outside.pem", "SECRET");
    EXPECT_FALSE(
        inspectAccepted(makeApplicationBundle(sandbox, "Escape.app",
                                              {{"CFBundleIdentifier", "com.c"},
                                               {"SUPublicDSAKeyFile", "../../../outside.pem"}}))
            .sparklePublicDSAKey);
    EXPECT_EQ(inspectAccepted(makeApplicationBundle(sandbox, "Inline.app",
                                                    {{"CFBundleIdentifier", "com.d"},
                                                     {"SUPublicDSAKey", " INLINE "},
                                                     {"SUPublicDSAKeyFile", "dsa_pub.pem"}}))
                  .sparklePublicDSAKey,
              "INLINE");
}

TEST_F(ApplicationInspectionTest, InstallSource) {
    auto metadata = [&](const std::filesystem::path& folder, PropertyListValue itemID) {
        testing::writeInfoPlist(sandbox, folder / "Wrapper" / "iTunesMetadata.plist",
                                {{"softwareVersionBundleId", "COM.Store.App"}, {"itemId", itemID}});
    };
    const URL fourDigits =
        makeApplicationBundle(sandbox, "Four.app", {{"CFBundleIdentifier", "com.store.app"}});
    metadata("Four.app", 1234);
    EXPECT_EQ(inspectAccepted(fourDigits).source, AppInventoryItem::Source::direct);
    const URL fiveDigits =
        makeApplicationBundle(sandbox, "Five.app", {{"CFBundleIdentifier", "com.store.app"}});
    metadata("Five.app", "12345");
    EXPECT_EQ(inspectAccepted(fiveDigits).source, AppInventoryItem::Source::appStore);

    const URL receipt =
        makeApplicationBundle(sandbox, "Receipt.app", {{"CFBundleIdentifier", "com.r"}});
    sandbox.writeFile("Receipt.app/Contents/_MASReceipt/receipt", "r");
    EXPECT_EQ(inspectAccepted(receipt).source, AppInventoryItem::Source::appStore);
    // A validly signed TestFlight build wins over its App Store receipt.
    signAs({Status::valid, "TEAM000001", true});
    EXPECT_EQ(inspectAccepted(receipt).source, AppInventoryItem::Source::testFlight);

    inspector.systemApplicationRoots = {folderURL(sandbox / "System")};
    EXPECT_EQ(inspectAccepted(makeApplicationBundle(sandbox, "System/Tool.app",
                                                    {{"CFBundleIdentifier", "com.s"}}))
                  .source,
              AppInventoryItem::Source::system);
    EXPECT_EQ(inspectAccepted(makeApplicationBundle(sandbox, "SystemOther/Tool.app",
                                                    {{"CFBundleIdentifier", "com.s2"}}))
                  .source,
              AppInventoryItem::Source::testFlight);
}

TEST_F(ApplicationInspectionTest, GoogleSoftwareUpdateVersion) {
    struct Case {
        const char* folder;
        std::string shortVersion, ksVersion, productID, expected;
    };
    const std::vector<Case> cases = {
        {"More.app", "120.0", "120.0.6099.109", "com.google.Chrome", "120.0.6099.109"},
        {"Equal.app", "120.0.1", "120.0.6099", "com.google.Chrome", "120.0.1"},
        {"NotGoogle.app", "120.0", "120.0.6099.109", "org.other.product", "120.0"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.folder);
        const auto item = inspectAccepted(
            makeApplicationBundle(sandbox, testCase.folder,
                                  {{"CFBundleIdentifier", "com.google.Chrome"},
                                   {"CFBundleShortVersionString", testCase.shortVersion},
                                   {"KSVersion", testCase.ksVersion},
                                   {"KSProductID", testCase.productID}}));
        EXPECT_EQ(item.version, testCase.expected);
    }
}

TEST_F(ApplicationInspectionTest, UnverifiedFuseTServerShowsWhy) {
    signAs({Status::valid, "FUSETTEAM1", false});
    const URL url = makeApplicationBundle(
        sandbox, "fskit.app",
        {{"CFBundleIdentifier", "org.fuset.fskit-srv"}, {"CFBundleShortVersionString", "1.0"}});
    auto item = inspectAccepted(url);
    EXPECT_EQ(item.updateStatus, AppInventoryItem::UpdateStatus::unknown);
    EXPECT_EQ(item.updateCheckError,
              "The installed fuse-t release could not be verified from its installer receipt.");
    EXPECT_FALSE(item.updateDownloadURL);

    inspector.fuseTInstalledVersionProvider = [] { return std::optional<std::string>("1.2.3"); };
    item = inspectAccepted(url);
    EXPECT_EQ(item.version, "1.2.3");
    EXPECT_FALSE(item.updateCheckError);
}

TEST_F(ApplicationInspectionTest, CatalogResolutionFillsTheOffer) {
    const URL url = makeApplicationBundle(
        sandbox, "Offer.app",
        {{"CFBundleIdentifier", "com.offer"}, {"CFBundleShortVersionString", "1.0"}});
    CatalogEntry entry;
    entry.bundleIdentifier = "com.offer";
    entry.latestVersion = "2.0";
    entry.updateDownloadURL = URL::fromString("https://example.com/Offer-2.0.zip");
    entry.expectedUpdateSHA256 = std::string(64, 'a');
    entry.homepageURL = URL::fromString("https://example.com");
    CatalogEntriesByKey seenEntries;
    InstalledArtifact seenArtifact;
    auto resolveWith = [&](std::optional<CatalogEntry> presented) {
        inspector.resolveCatalogUpdate =
            [&, presented](const InstalledArtifact& artifact, AppInventoryItem::Source,
                           const std::string&, const std::optional<std::string>&,
                           const std::string&, const std::optional<std::string>&,
                           const std::optional<URL>&, const CatalogEntriesByKey& entries) {
                seenArtifact = artifact;
                seenEntries = entries;
                CatalogUpdateResolution resolution;
                resolution.catalogEntry = presented;
                resolution.updateChannel = AppInventoryItem::UpdateChannel::direct;
                resolution.fallbackUpdateStatus = AppInventoryItem::UpdateStatus::updateAvailable;
                return resolution;
            };
    };
    resolveWith(entry);
    const CatalogEntriesByKey entries = {{"com.offer", {entry}}};
    auto result = inspector.inspectApplicationBundle(url, {}, {}, entries, false);
    ASSERT_TRUE(result.item());
    auto item = *result.item();
    EXPECT_EQ(seenEntries, entries);
    EXPECT_EQ(seenArtifact.path, url.path());
    EXPECT_EQ(seenArtifact.applicationIdentity.bundleIdentifier, "com.offer");
    EXPECT_EQ(seenArtifact.applicationIdentity.source, "direct");
    EXPECT_EQ(item.updateChannel, AppInventoryItem::UpdateChannel::direct);
    EXPECT_EQ(item.updateStatus, AppInventoryItem::UpdateStatus::updateAvailable);
    EXPECT_EQ(item.latestVersion, "2.0");
    EXPECT_EQ(item.homepageURL, entry.homepageURL);
    EXPECT_EQ(item.updateDownloadURL, entry.updateDownloadURL);
    ASSERT_TRUE(item.latestVersionMetadata);
    EXPECT_EQ(item.latestVersionMetadata->marketingVersion, "2.0");
    // Not a GitHub release: no assistance needed.
    EXPECT_FALSE(item.requiresAssistedInstall);

    // An entry that only describes the release offers nothing to download.
    CatalogUpdatePolicy metadataOnly;
    metadataOnly.management = CatalogUpdatePolicy::Management::metadataOnly;
    entry.updatePolicy = metadataOnly;
    resolveWith(entry);
    item = inspectAccepted(url);
    EXPECT_EQ(item.latestVersion, "2.0");
    EXPECT_FALSE(item.updateDownloadURL);
    EXPECT_FALSE(item.expectedUpdateSHA256);
    EXPECT_EQ(item.catalogUpdatePolicy, metadataOnly);
}

TEST_F(ApplicationInspectionTest, CachesAreUsedUnlessBypassed) {
    const URL url = makeApplicationBundle(sandbox, "Cached.app", {{"CFBundleIdentifier", "com.c"}});
    std::atomic<int> evaluations = 0;
    inspector.signingInfoEvaluator = [&](const URL&) {
        ++evaluations;
        return SigningInfo{Status::valid, "TEAM000001", false};
    };
    (void)inspect(url);
    (void)inspect(url);
    EXPECT_EQ(evaluations, 1);
    (void)inspect(url, true);
    EXPECT_EQ(evaluations, 2);
    // Switching the validation depth never reuses the other depth's answer.
    inspector.signatureValidationMode = SignatureValidationMode::full;
    (void)inspect(url);
    EXPECT_EQ(evaluations, 3);
    // A copy of the inspector shares the caches.
    const ApplicationInspector copy = inspector;
    (void)copy.inspectApplicationBundle(url, {}, {}, {}, false);
    EXPECT_EQ(evaluations, 3);
}

TEST_F(ApplicationInspectionTest, RunningStateFollowsLinks) {
    const URL real =
        makeApplicationBundle(sandbox, "Real.app", {{"CFBundleIdentifier", "com.run"}});
    std::filesystem::create_directory_symlink(sandbox / "Real.app", sandbox / "Link.app");
    const std::set<std::string> runningPaths = {
        resolvedStandardizedPath(real.fileSystemPath()).native()};
    const auto viaLink =
        inspector.inspectSingleBundle(folderURL(sandbox / "Link.app"), {}, runningPaths, {}, false);
    ASSERT_TRUE(viaLink);
    EXPECT_TRUE(viaLink->isRunning);
    EXPECT_TRUE(isApplicationRunning("com.run", "/elsewhere/X.app", {"com.run"}, {}));
    EXPECT_FALSE(isApplicationRunning("com.other", "/elsewhere/X.app", {"com.run"}, runningPaths));
}

TEST_F(ApplicationInspectionTest, BatchMergesCountsAndReportsProgress) {
    std::vector<URL> candidates;
    for (int index = 0; index < 9; ++index) {
        candidates.push_back(
            makeApplicationBundle(sandbox, "Batch/App" + std::to_string(index) + ".app",
                                  {{"CFBundleIdentifier", "com.batch." + std::to_string(index)}}));
    }
    candidates.push_back(candidates.front()); // the same bundle reached twice
    sandbox.makeDirectory("Batch/Broken.app");
    candidates.push_back(folderURL(sandbox / "Batch/Broken.app"));
    candidates.push_back(makeApplicationBundle(sandbox, "Batch/Idle.app",
                                               {{"CFBundleIdentifier", "org.python.idle"}}));

    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    const auto batch = inspector.inspectCandidateBundles(
        candidates, {}, {}, {}, [&](std::int64_t processed, std::int64_t total) {
            reports.emplace_back(processed, total);
        });
    EXPECT_EQ(batch.itemsByPath.size(), 9u);
    EXPECT_EQ(batch.duplicatePathCount, 1);
    EXPECT_EQ(batch.processedCount, 12);
    EXPECT_EQ(batch.rejectionCounts,
              (std::map<Reason, std::int64_t>{{Reason::invalidBundle, 1},
                                              {Reason::excludedComponent, 1}}));
    EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 12}}));
    EXPECT_EQ(inspectionProgressDetail(10, 12), "Inspected 10 of 12 application bundles.");

    reports.clear();
    const std::vector<URL> nine(candidates.begin(), candidates.begin() + 9);
    (void)inspector.inspectCandidateBundles(nine, {}, {}, {},
                                            [&](std::int64_t processed, std::int64_t total) {
                                                reports.emplace_back(processed, total);
                                            });
    EXPECT_TRUE(reports.empty());

    // A batch asked to stop before it starts inspects nothing.
    std::stop_source stop;
    stop.request_stop();
    const auto stopped =
        inspector.inspectCandidateBundles(candidates, {}, {}, {}, {}, stop.get_token());
    EXPECT_EQ(stopped.processedCount, 0);
    EXPECT_TRUE(stopped.itemsByPath.empty());
}

TEST(SlowInspectionLogTest, ThresholdAndMessage) {
    LogCapture log;
    ApplicationInspectionTiming timing;
    timing.start = MonotonicTime{};
    timing.infoDictionarySeconds = 0.1;
    timing.signingSeconds = 0.05;
    timing.infoDictionaryCache = InspectionCacheStatus::miss;
    timing.signingCache = InspectionCacheStatus::hit;
    logSlowInspection(log, timing, timing.start + std::chrono::microseconds(249'000), "com.a",
                      "accepted");
    EXPECT_TRUE(log.entries().empty());
    logSlowInspection(log, timing, timing.start + std::chrono::microseconds(250'000), "com.a",
                      "accepted");
    ASSERT_EQ(log.entries().size(), 1u);
    const auto entry = log.entries().front();
    EXPECT_EQ(entry.category, "scan-inspection");
    EXPECT_EQ(entry.level, LogLevel::info);
    EXPECT_EQ(entry.message,
              "Slow application inspection; bundleIdentifier=com.a; outcome=accepted; "
              "durationSeconds=0.250; infoDictionarySeconds=0.100; signingSeconds=0.050; "
              "architecturesSeconds=0.000; fileSizeSeconds=0.000; otherSeconds=0.100; "
              "infoDictionaryCache=miss; signingCache=hit; architecturesCache=unknown; "
              "fileSizeCache=not_requested.");
}

TEST(ApplicationInspectionRulesTest, FeedURLsAndInfoStrings) {
    EXPECT_EQ(secureFeedURL(*URL::fromString("https://a.example/f")),
              URL::fromString("https://a.example/f"));
    EXPECT_EQ(secureFeedURL(*URL::fromString("HTTP://a.example/f?x=1")),
              URL::fromString("https://a.example/f?x=1"));
    EXPECT_FALSE(secureFeedURL(*URL::fromString("ftp://a.example/f")));
    EXPECT_FALSE(secureFeedURL(*URL::fromString("http:///f")));

    const Dictionary localized = {{"CFBundleName", "Lokal"}, {"CFBundleDisplayName", ""}};
    const Dictionary plain = {{"CFBundleDisplayName", "Plain"}, {"CFBundleName", "Name"}};
    EXPECT_EQ(firstNonEmptyInfoString({"CFBundleDisplayName", "CFBundleName"}, localized, plain),
              "Plain");
    EXPECT_EQ(firstNonEmptyInfoString({"CFBundleName"}, localized, plain), "Lokal");
    EXPECT_FALSE(firstNonEmptyInfoString({"Missing"}, localized, plain));
}

TEST(ApplicationInspectionRulesTest, AssistedInstallOfGitHubDownloads) {
    CatalogEntry entry;
    entry.isGitHubReleaseSource = true;
    entry.updateDownloadURL =
        URL::fromString("https://github.com/o/r/releases/download/v1/App.zip");
    entry.expectedUpdateSHA256 = std::string(64, 'b');
    EXPECT_TRUE(offeredUpdateRequiresAssistedInstall(entry, Status::valid, std::nullopt));
    EXPECT_FALSE(offeredUpdateRequiresAssistedInstall(entry, Status::valid, "TEAM000001"));
    EXPECT_TRUE(offeredUpdateRequiresAssistedInstall(entry, Status::unsigned_, "TEAM000001"));
    entry.updateDownloadURL =
        URL::fromString("https://github.com/o/r/releases/download/v1/App.pkg");
    EXPECT_TRUE(offeredUpdateRequiresAssistedInstall(entry, Status::valid, "TEAM000001"));

    CatalogEntry noVersions;
    noVersions.homebrewCaskVersion = "1.0,2";
    EXPECT_FALSE(offeredVersionMetadata(noVersions));
    CatalogEntry cask;
    cask.provider = CatalogEntry::Provider::homebrewCask;
    cask.latestVersion = "2.0";
    cask.homebrewCaskToken = "foo@beta";
    EXPECT_EQ(offeredVersionMetadata(cask)->releaseChannel, AppReleaseChannel::beta);
    cask.provider = CatalogEntry::Provider::curated;
    cask.updateChannel = AppInventoryItem::UpdateChannel::direct;
    EXPECT_EQ(offeredVersionMetadata(cask)->releaseChannel, AppReleaseChannel::stable);
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// A publisher module that records where the inspection asked it and marks what it changed.
class RecordingPublisher final : public PublisherRules {
public:
    explicit RecordingPublisher(std::vector<std::string>& calls) : calls_(calls) {}
    std::string_view name() const override { return "Recording"; }
    std::vector<std::string> bundleIdentifiers() const override { return {"com.example.own"}; }
    std::optional<std::string> productStateVersion(const InspectedBundleIdentity& bundle) const override {
        calls_.push_back("productState " + std::string(bundle.teamIdentifier.value_or("-")));
        return std::string("7.0");
    }
    AppInventoryItem adjustInspectedItem(AppInventoryItem item) const override {
        calls_.push_back("closing after " + item.updateCheckError.value_or("-"));
        item.updateCheckError = "publisher";
        return item;
    }

private:
    std::vector<std::string>& calls_;
};

TEST_F(ApplicationInspectionTest, PublisherModuleIsAskedAtItsPointsForItsOwnBundlesOnly) {
    std::vector<std::string> calls;
    auto registry = std::make_shared<PublisherRuleRegistry>();
    registry->add(std::make_shared<RecordingPublisher>(calls));
    inspector.publishers = registry;
    signAs({Status::valid, "OWNTEAM123", false});
    // The closing policy before the module's hook leaves a trace the module must see.
    inspector.publisherRules.applyTestFlightManualUpdatePolicy = [&calls](AppInventoryItem item) {
        calls.push_back("testflight");
        item.updateCheckError = "testflight";
        return item;
    };

    const URL own = makeApplicationBundle(
        sandbox, "Own.app",
        {{"CFBundleIdentifier", "COM.example.Own"}, {"CFBundleShortVersionString", "1.0"}});
    const auto item = inspectAccepted(own);
    EXPECT_EQ(calls, (std::vector<std::string>{"productState OWNTEAM123", "testflight",
                                               "closing after testflight"}));
    EXPECT_EQ(item.version, "7.0");
    EXPECT_EQ(item.updateCheckError, "publisher");

    calls.clear();
    const URL other = makeApplicationBundle(
        sandbox, "Other.app",
        {{"CFBundleIdentifier", "com.example.other"}, {"CFBundleShortVersionString", "1.0"}});
    const auto otherItem = inspectAccepted(other);
    EXPECT_EQ(calls, std::vector<std::string>{"testflight"});
    EXPECT_EQ(otherItem.version, "1.0");
    EXPECT_EQ(otherItem.updateCheckError, "testflight");
}

} // namespace
} // namespace veltrane
