#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Scanning/LateEvidenceReconciliation.h"
#include "Veltrane/Services/DebugLogTypes.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using CheckResult = MacOSSoftwareUpdateCheckResult;
using EvidenceKind = LateMacOSSystemUpdateEvidence::Kind;

class NamedProvider final : public CatalogProvider {
public:
    explicit NamedProvider(std::string typeName, Entries entries = {})
        : typeName_(std::move(typeName))
        , entries_(std::move(entries)) {}

    [[nodiscard]] std::string displayName() const override { return typeName_ + " Source"; }
    [[nodiscard]] CatalogProviderAutomaticNetworkScope automaticNetworkScope() const override {
        return CatalogProviderAutomaticNetworkScope::directPublisher;
    }
    [[nodiscard]] Entries entries(const std::vector<AppInventoryItem>& /*items*/,
                                  std::stop_token /*stop*/) const override {
        return entries_;
    }
    [[nodiscard]] std::string_view typeName() const override { return typeName_; }

private:
    std::string typeName_;
    Entries entries_;
};

CatalogEntry entry(std::string bundleIdentifier, std::string latestVersion) {
    CatalogEntry value;
    value.bundleIdentifier = std::move(bundleIdentifier);
    value.latestVersion = std::move(latestVersion);
    return value;
}

struct RecordedLine {
    VeltraneDebugLogLevel level;
    std::string category;
    std::string message;
};

// Appends every line written to it to `lines`, at the debug log's level.
class LineLog final : public LogSink {
public:
    explicit LineLog(std::vector<RecordedLine>& lines)
        : lines_(lines) {}
    void write(const LogEntry& entry) override {
        lines_.push_back({veltraneDebugLogLevel(entry.level), entry.category, entry.message});
    }

private:
    std::vector<RecordedLine>& lines_;
};

// Records the order of the collaborator calls and the debug-log lines.
struct InstalledSourcesHarness {
    TestClock clock;
    std::stop_source stop;
    std::vector<std::string> calls;
    std::vector<RecordedLine> lines;
    LineLog log{lines};
    CatalogProviderLookupSummary lookupResult;
    std::function<void()> duringLookup = [] {};
    std::function<void()> duringCapture = [] {};
    std::string lookupTitle;
    std::optional<CatalogMetadataRefreshPolicy> lookupPolicy;
    InstalledSourcesCheckContext context;

    InstalledSourcesHarness() {
        context.clock = clock;
        context.log = &log;
        context.githubDownloadedArtifactProvenanceCapturer = [this] {
            calls.emplace_back("capture");
            duringCapture();
        };
        context.runLookup = [this](const CatalogProviderList&, const std::vector<AppInventoryItem>&,
                                   CatalogMetadataRefreshPolicy policy, std::string_view title,
                                   std::stop_token) {
            calls.emplace_back("lookup");
            lookupTitle = title;
            lookupPolicy = policy;
            duringLookup();
            return lookupResult;
        };
    }

    std::optional<LateUpdateEvidenceReconciliation>
    run(const CatalogProviderList& providers, const std::vector<AppInventoryItem>& applications,
        const CatalogEntriesByKey& existing = {}) {
        return checkInstalledSources(context, providers, applications,
                                     CatalogMetadataRefreshPolicy::reloadIgnoringCache, existing,
                                     stop.get_token());
    }
};

TEST(InstalledSourcesCheck, CapturesGitHubDownloadsOnlyWithTheProvenanceProvider) {
    const CatalogProviderList plain = {std::make_shared<NamedProvider>("ZoomUpdateProvider")};
    const CatalogProviderList withProvenance = {
        std::make_shared<NamedProvider>("ZoomUpdateProvider"),
        std::make_shared<NamedProvider>("GitHubProvenanceCatalogProvider")};

    InstalledSourcesHarness withoutIt;
    ASSERT_TRUE(withoutIt.run(plain, {makeTestItem()}));
    EXPECT_EQ(withoutIt.calls, std::vector<std::string>{"lookup"});

    InstalledSourcesHarness withIt;
    ASSERT_TRUE(withIt.run(withProvenance, {makeTestItem()}));
    EXPECT_EQ(withIt.calls, (std::vector<std::string>{"capture", "lookup"}));
    EXPECT_EQ(withIt.lookupTitle, "Installed Sources Checked");
    EXPECT_EQ(withIt.lookupPolicy, CatalogMetadataRefreshPolicy::reloadIgnoringCache);

    InstalledSourcesHarness noCapturer;
    noCapturer.context.githubDownloadedArtifactProvenanceCapturer = nullptr;
    EXPECT_TRUE(noCapturer.run(withProvenance, {makeTestItem()}));
}

TEST(InstalledSourcesCheck, CancellationAtEitherCheckpointGivesNothingAndNoLogLine) {
    const CatalogProviderList providers = {
        std::make_shared<NamedProvider>("GitHubProvenanceCatalogProvider")};

    InstalledSourcesHarness duringCapture;
    duringCapture.duringCapture = [&] { duringCapture.stop.request_stop(); };
    EXPECT_FALSE(duringCapture.run(providers, {makeTestItem()}));
    EXPECT_EQ(duringCapture.calls, std::vector<std::string>{"capture"});
    EXPECT_TRUE(duringCapture.lines.empty());

    InstalledSourcesHarness duringLookup;
    duringLookup.lookupResult.catalogEntriesByBundleIdentifier["com.example.app"] = {
        entry("com.example.app", "2.0")};
    duringLookup.duringLookup = [&] { duringLookup.stop.request_stop(); };
    EXPECT_FALSE(duringLookup.run(providers, {makeTestItem()}));
    EXPECT_TRUE(duringLookup.lines.empty());
}

TEST(InstalledSourcesCheck, WithoutAnInjectedLookupTheRealRunAsksTheProviders) {
    const CatalogProviderList providers = {std::make_shared<NamedProvider>(
        "ExampleProvider", CatalogProvider::Entries{{"com.example.app", entry("", "2.0")}})};
    InstalledSourcesHarness harness;
    harness.context.runLookup = nullptr;
    const auto result = harness.run(providers, {makeTestItem()});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->catalogEntriesByBundleIdentifier.count("com.example.app"), 1U);
    const auto& found = result->catalogEntriesByBundleIdentifier.at("com.example.app");
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].latestVersion, "2.0");
    EXPECT_TRUE(result->providerFailures.empty());
}

TEST(InstalledSourcesCheck, AppendsFoundEntriesAndLogsOnlyWhatTheLookupFound) {
    InstalledSourcesHarness harness;
    CatalogEntriesByKey existing;
    for (int index = 0; index < 40; ++index) {
        existing["com.example.existing" + std::to_string(index)] = {
            entry("com.example.existing" + std::to_string(index), "1.0")};
    }
    existing["com.example.shared"] = {entry("com.example.shared", "old")};

    auto& found = harness.lookupResult.catalogEntriesByBundleIdentifier;
    found["com.example.shared"] = {entry("com.example.shared", "new-1"),
                                   entry("com.example.shared", "new-2")};
    for (int index = 0; index < 4; ++index) {
        found["com.example.found" + std::to_string(index)] = {
            entry("com.example.found" + std::to_string(index), "3.0")};
    }
    harness.lookupResult.providerFailures = {{"Zoom", "Timed out.", true, false},
                                             {"Tauri Updater", "Bad feed.", false, false}};
    harness.lookupResult.lookupFailuresByBundleAndProvider["com.example.app"] = {
        {"TauriUpdateProvider:Tauri Updater", "Bad feed."}};
    harness.duringLookup = [&] { harness.clock.advance(std::chrono::milliseconds(1500)); };

    const std::vector<AppInventoryItem> applications = {makeTestItem()};
    const auto result = harness.run({}, applications, existing);
    ASSERT_TRUE(result);

    EXPECT_EQ(result->baselineApplications, applications);
    EXPECT_EQ(result->catalogEntriesByBundleIdentifier.size(), 45U);
    std::vector<std::string> shared;
    for (const auto& value : result->catalogEntriesByBundleIdentifier.at("com.example.shared")) {
        shared.push_back(*value.latestVersion);
    }
    EXPECT_EQ(shared, (std::vector<std::string>{"old", "new-1", "new-2"}));
    EXPECT_EQ(result->catalogEntriesByBundleIdentifier.at("com.example.found2"),
              found.at("com.example.found2"));
    EXPECT_EQ(result->macOSSystemUpdateEvidence, LateMacOSSystemUpdateEvidence::notChecked());
    EXPECT_EQ(result->providerFailures, harness.lookupResult.providerFailures);
    EXPECT_EQ(result->lookupFailuresByBundleAndProvider,
              harness.lookupResult.lookupFailuresByBundleAndProvider);
    EXPECT_FALSE(result->commandLineToolsCheckResult.has_value());

    ASSERT_EQ(harness.lines.size(), 1U);
    EXPECT_EQ(harness.lines[0].level, VeltraneDebugLogLevel::info);
    EXPECT_EQ(harness.lines[0].category, "scan-late-reconciliation");
    EXPECT_EQ(harness.lines[0].message,
              "Application source discovery completed; matchedBundleIdentifiers=5; failures=2; "
              "durationSeconds=1.500.");
}

MacOSSoftwareUpdate offer(std::string title, std::string label = "label") {
    MacOSSoftwareUpdate value;
    value.title = std::move(title);
    value.label = std::move(label);
    return value;
}

TEST(MacOSReconciliation, MacOSOffersAreToldByTheirTitlePrefix) {
    const std::tuple<MacOSSoftwareUpdate, bool> cases[] = {
        {offer("macOS Sequoia 15.2"), true},
        {offer("MACOS Sequoia 15.2"), true},
        {offer("m\u00e1cOS Tahoe 26"), true},
        {offer("", "macOS Sequoia 15.2-24C101"), true},
        {offer("macOSX 10.6"), false},
        {offer("Command Line Tools for Xcode 16.4", "Command Line Tools for Xcode-16.4"), false},
        {offer("Safari 18.2", "macOS Safari"), false},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.title + " / " + value.label);
        EXPECT_EQ(isMacOSSoftwareUpdateOffer(value), expected);
    }
}

struct MacOSHarness {
    TestClock clock;
    std::stop_source stop;
    std::optional<CheckResult> check = CheckResult::noUpdate();
    int feedRequests = 0;
    std::shared_ptr<int> feedOwner = std::make_shared<int>(0);
    // The feed is opaque here: a non-null handle whose identity the builder can compare.
    std::shared_ptr<const SOFAMacOSSecurityFeed> feed{
        feedOwner, reinterpret_cast<const SOFAMacOSSecurityFeed*>(feedOwner.get())};
    std::vector<std::vector<MacOSSoftwareUpdate>> builtFromOffers;
    std::vector<bool> builtWithFeed;
    std::vector<AppInventoryItem> builtItems;
    std::function<void()> afterCheck = [] {};
    std::vector<RecordedLine> lines;
    LineLog log{lines};
    MacOSReconciliationContext context;

    MacOSHarness() {
        context.clock = clock;
        context.log = &log;
        context.checkMacOSSoftwareUpdates = [this](std::stop_token) {
            clock.advance(std::chrono::milliseconds(250));
            afterCheck();
            return *check;
        };
        context.fetchSOFAMacOSSecurityFeed = [this](std::stop_token) {
            ++feedRequests;
            return feed;
        };
        context.mergeMacOSSoftwareUpdateItems =
            [this](const std::vector<AppInventoryItem>& existing,
                   const std::vector<MacOSSoftwareUpdate>& offers,
                   const std::shared_ptr<const SOFAMacOSSecurityFeed>& given) {
                EXPECT_TRUE(existing.empty());
                builtFromOffers.push_back(offers);
                builtWithFeed.push_back(given != nullptr && given == feed);
                return builtItems;
            };
    }

    std::optional<LateUpdateEvidenceReconciliation>
    run(const std::vector<AppInventoryItem>& applications = {}) {
        return reconcileMacOSUpdates(context, applications, stop.get_token());
    }
};

TEST(MacOSReconciliation, NoUpdateAsksNoFeedAndCarriesTheCheck) {
    MacOSHarness harness;
    const std::vector<AppInventoryItem> applications = {makeTestItem()};
    const auto result = harness.run(applications);
    ASSERT_TRUE(result);
    EXPECT_EQ(harness.feedRequests, 0);
    EXPECT_EQ(result->macOSSystemUpdateEvidence, LateMacOSSystemUpdateEvidence::noUpdate());
    EXPECT_EQ(result->commandLineToolsCheckResult, CheckResult::noUpdate());
    EXPECT_EQ(result->baselineApplications, applications);
    EXPECT_TRUE(result->catalogEntriesByBundleIdentifier.empty());
    EXPECT_TRUE(result->providerFailures.empty());
    EXPECT_TRUE(result->lookupFailuresByBundleAndProvider.empty());
    ASSERT_EQ(harness.lines.size(), 1U);
    EXPECT_EQ(harness.lines[0].category, "scan-late-reconciliation");
    EXPECT_EQ(harness.lines[0].message,
              "macOS update reconciliation completed; macOSUpdateAvailable=false; "
              "durationSeconds=0.250.");
}

TEST(MacOSReconciliation, OffersBecomeEvidenceWithTheFeedOnlyForMacOSOffers) {
    const AppInventoryItem built = makeTestItem(
        [](AppInventoryItem& item) { item.id = item.bundleIdentifier = "com.apple.macOS"; });
    const auto tools = offer("Command Line Tools for Xcode 16.4", "Command Line Tools-16.4");
    const auto mac = offer("macOS Sequoia 15.2", "macOS Sequoia 15.2-24C101");
    struct Case {
        const char* label;
        CheckResult check;
        std::vector<AppInventoryItem> built;
        bool feedAsked;
        EvidenceKind evidence;
        const char* available;
    };
    const Case cases[] = {
        {"macOS offer",
         CheckResult::updates({tools, mac}),
         {built},
         true,
         EvidenceKind::updates,
         "true"},
        {"tools only", CheckResult::updates({tools}), {}, false, EvidenceKind::updates, "false"},
        {"partial",
         CheckResult::partialUpdates({mac}, 3),
         {built},
         true,
         EvidenceKind::partialUpdates,
         "true"},
        {"unavailable", CheckResult::unavailable(), {}, false, EvidenceKind::unavailable, "false"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        MacOSHarness harness;
        harness.check = test.check;
        harness.builtItems = test.built;
        const auto result = harness.run();
        ASSERT_TRUE(result);
        EXPECT_EQ(harness.feedRequests, test.feedAsked ? 1 : 0);
        ASSERT_EQ(harness.builtFromOffers.size(), 1U);
        EXPECT_EQ(harness.builtFromOffers[0], test.check.offers);
        EXPECT_EQ(harness.builtWithFeed[0], test.feedAsked);
        EXPECT_EQ(result->macOSSystemUpdateEvidence.kind, test.evidence);
        EXPECT_EQ(result->macOSSystemUpdateEvidence.items, test.built);
        EXPECT_EQ(result->commandLineToolsCheckResult, test.check);
        ASSERT_EQ(harness.lines.size(), 1U);
        EXPECT_NE(harness.lines[0].message.find(std::string("macOSUpdateAvailable=") +
                                                test.available + ";"),
                  std::string::npos);
    }
}

TEST(MacOSReconciliation, MissingCheckerReadsAsUnavailable) {
    MacOSHarness harness;
    harness.context.checkMacOSSoftwareUpdates = nullptr;
    const auto result = harness.run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->macOSSystemUpdateEvidence, LateMacOSSystemUpdateEvidence::unavailable());
    EXPECT_EQ(result->commandLineToolsCheckResult, CheckResult::unavailable());
}

TEST(MacOSReconciliation, CancellationOrAMissingBuilderGivesNothing) {
    MacOSHarness cancelled;
    cancelled.check = CheckResult::updates({offer("macOS Sequoia 15.2")});
    cancelled.afterCheck = [&] { cancelled.stop.request_stop(); };
    EXPECT_FALSE(cancelled.run());
    EXPECT_TRUE(cancelled.builtFromOffers.empty());
    EXPECT_TRUE(cancelled.lines.empty());

    MacOSHarness noBuilder;
    noBuilder.context.mergeMacOSSoftwareUpdateItems = nullptr;
    EXPECT_FALSE(noBuilder.run());
    EXPECT_TRUE(noBuilder.lines.empty());
}

} // namespace
} // namespace veltrane
