#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/LateUpdateEvidenceMerge.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::testURL;
using Status = AppInventoryItem::UpdateStatus;
using Channel = AppInventoryItem::UpdateChannel;
using Source = AppInventoryItem::Source;
using CheckResult = MacOSSoftwareUpdateCheckResult;

constexpr std::string_view catalogMark = "catalog evidence";
constexpr std::string_view commandLineToolsMark = "command line tools check";

AppInventoryItem application(std::string name, Status status = Status::unknown) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.id = item.path = "/Applications/" + name + ".app";
        item.bundleIdentifier = "com.example." + text::lowercased(name);
        item.name = std::move(name);
        item.updateStatus = status;
    });
}

AppInventoryItem macOSRow(std::string latestVersion = "15.1") {
    return makeTestItem([&](AppInventoryItem& item) {
        item.id = "com.apple.macOS";
        item.name = "macOS Sequoia";
        item.bundleIdentifier = "com.apple.macOS";
        item.path = std::string(systemVersionPropertyListPath);
        item.source = Source::system;
        item.updateChannel = Channel::system;
        item.updateStatus = Status::updateAvailable;
        item.latestVersion = std::move(latestVersion);
    });
}

// A Software Update listing component; a system row through its path.
AppInventoryItem componentRow(std::string name, std::string id) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.id = std::move(id);
        item.name = std::move(name);
        item.bundleIdentifier = "com.apple.softwareupdate.component." + item.id;
        item.path = std::string(softwareUpdateApplicationPath);
        item.source = Source::system;
        item.updateStatus = Status::updateAvailable;
        item.latestVersion = "16.4";
    });
}

struct Harness {
    std::vector<std::pair<std::string, LateUpdateEvidenceMergeContext::ProviderFailures>>
        catalogCalls;
    std::vector<std::string> commandLineToolsCalls;
    int categoryRequests = 0;
    UpdateScanCategories categories;
    TestClock clock;
    LateUpdateEvidenceMergeContext context;

    Harness() {
        context.updateScanCategories = [this] {
            ++categoryRequests;
            return categories;
        };
        context.includesBetaUpdates = [] { return false; };
        context.clock = clock;
        context.applyCatalogEvidence =
            [this](const AppInventoryItem& item, const CatalogEntriesByKey& entries,
                   const LateUpdateEvidenceMergeContext::ProviderFailures& failures) {
                catalogCalls.emplace_back(item.id, failures);
                AppInventoryItem applied = item;
                applied.updateCheckError =
                    std::string(catalogMark) + " " + std::to_string(entries.size());
                return applied;
            };
        context.applyCommandLineToolsUpdateCheck =
            [this](const CheckResult&, const AppInventoryItem& item, bool, Date now) {
                commandLineToolsCalls.push_back(item.id);
                // Like the real rule, only the Command Line Tools row changes.
                if (item.bundleIdentifier != commandLineToolsPackageIdentifier) {
                    return item;
                }
                AppInventoryItem applied = item;
                applied.updateCheckError = std::string(commandLineToolsMark);
                applied.updateCheckedAt = now;
                return applied;
            };
    }

    std::vector<AppInventoryItem> merge(const LateUpdateEvidenceReconciliation& reconciliation,
                                        const std::vector<AppInventoryItem>& items) {
        return applyLateUpdateEvidence(reconciliation, items, context);
    }
};

LateUpdateEvidenceReconciliation
installedSourcesReconciliation(std::vector<AppInventoryItem> baseline) {
    LateUpdateEvidenceReconciliation reconciliation;
    reconciliation.baselineApplications = std::move(baseline);
    reconciliation.catalogEntriesByBundleIdentifier["com.example.alpha"] = {CatalogEntry{}};
    return reconciliation;
}

const AppInventoryItem* findRow(const std::vector<AppInventoryItem>& rows, std::string_view id) {
    for (const AppInventoryItem& row : rows) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

TEST(LateUpdateEvidenceMerge, CatalogEvidenceReachesOnlyUnchangedUnresolvedRows) {
    const AppInventoryItem alpha = application("Alpha");
    const AppInventoryItem resolved = application("Bravo", Status::current);
    const AppInventoryItem duplicated = application("Charlie");
    const AppInventoryItem withoutBaseline = application("Delta");
    const AppInventoryItem echo = application("Echo");
    AppInventoryItem echoChecked = echo; // a check made after the late step began
    echoChecked.latestVersion = "3.0";

    Harness harness;
    const auto reconciliation =
        installedSourcesReconciliation({alpha, resolved, duplicated, duplicated, echo});
    const auto merged =
        harness.merge(reconciliation, {echoChecked, withoutBaseline, duplicated, resolved, alpha});

    ASSERT_EQ(harness.catalogCalls.size(), 1U);
    EXPECT_EQ(harness.catalogCalls[0].first, alpha.id);
    EXPECT_EQ(findRow(merged, alpha.id)->updateCheckError, std::string(catalogMark) + " 1");
    EXPECT_EQ(*findRow(merged, resolved.id), resolved);
    EXPECT_EQ(*findRow(merged, duplicated.id), duplicated);
    EXPECT_EQ(*findRow(merged, withoutBaseline.id), withoutBaseline);
    EXPECT_EQ(*findRow(merged, echo.id), echoChecked);

    std::vector<std::string> names;
    for (const auto& row : merged) {
        names.push_back(row.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
}

TEST(LateUpdateEvidenceMerge, ProviderFailuresGoOnlyToRowsOfAnAcceptingNativeDiscoveryPolicy) {
    HomebrewNativeDiscoveryPolicy policy{
        .version = 1,
        .kind = HomebrewNativeDiscoveryPolicy::Kind::tauri,
        .bundleIdentifier = "com.example.Alpha",
        .teamIdentifier = "ABCDE12345",
        .caskToken = "alpha",
        .feedURLs = {"https://updates.example.com/{{target}}"},
        .reviewedAt = "2025-01-01T00:00:00Z",
    };
    AppInventoryItem accepted = application("Alpha", Status::current);
    accepted.bundleIdentifier = "com.example.Alpha";
    accepted.source = Source::homebrew;
    accepted.homebrewCaskToken = "alpha";
    accepted.catalogUpdatePolicy = CatalogUpdatePolicy{};
    accepted.catalogUpdatePolicy->homebrewNativeDiscovery = policy;
    // Same failures on record, but no policy: an ordinary unresolved row.
    AppInventoryItem plain = application("Bravo");
    plain.bundleIdentifier = "com.example.Alpha";

    auto reconciliation = installedSourcesReconciliation({accepted, plain});
    reconciliation.lookupFailuresByBundleAndProvider["com.example.alpha"] = {
        {"TauriUpdateProvider:Tauri Updater", "The feed could not be read."}};

    Harness harness;
    (void)harness.merge(reconciliation, {accepted, plain});
    ASSERT_EQ(harness.catalogCalls.size(), 2U);
    EXPECT_EQ(harness.catalogCalls[0].first, accepted.id);
    EXPECT_EQ(harness.catalogCalls[0].second,
              reconciliation.lookupFailuresByBundleAndProvider["com.example.alpha"]);
    EXPECT_EQ(harness.catalogCalls[1].first, plain.id);
    EXPECT_TRUE(harness.catalogCalls[1].second.empty());
}

TEST(LateUpdateEvidenceMerge, InstalledSourcesStepKeepsSystemRowsButHoldsSwitchedOffCategories) {
    const AppInventoryItem mac = macOSRow();
    const AppInventoryItem safari = componentRow("Safari", "safari");
    Harness harness;
    harness.categories.components = false;

    const auto merged = harness.merge(installedSourcesReconciliation({mac, safari}), {safari, mac});
    EXPECT_EQ(harness.categoryRequests, 1);
    ASSERT_EQ(merged.size(), 2U);
    EXPECT_EQ(merged[0], mac);
    EXPECT_EQ(merged[1].id, safari.id);
    EXPECT_EQ(merged[1].updateStatus, Status::unknown);
    EXPECT_FALSE(merged[1].latestVersion.has_value());
    EXPECT_EQ(merged[1].updateCheckError, std::string(disabledUpdateScanCategoryMessage));
}

TEST(LateUpdateEvidenceMerge, MacOSEvidenceReplacesSystemRowsWithoutCatalogEvidence) {
    const AppInventoryItem alpha = application("Alpha");
    const AppInventoryItem mac = macOSRow("15.1");
    const AppInventoryItem newerMac = macOSRow("15.2");
    Harness harness;

    LateUpdateEvidenceReconciliation reconciliation;
    reconciliation.baselineApplications = {alpha, mac};
    reconciliation.catalogEntriesByBundleIdentifier["com.example.alpha"] = {CatalogEntry{}};
    reconciliation.macOSSystemUpdateEvidence = LateMacOSSystemUpdateEvidence::updates({newerMac});
    reconciliation.commandLineToolsCheckResult = CheckResult::updates({});

    const auto merged = harness.merge(reconciliation, {alpha, mac});
    EXPECT_TRUE(harness.catalogCalls.empty());
    ASSERT_NE(findRow(merged, mac.id), nullptr);
    EXPECT_EQ(findRow(merged, mac.id)->latestVersion, "15.2");
    EXPECT_EQ(findRow(merged, alpha.id)->updateCheckError, alpha.updateCheckError);
}

TEST(LateUpdateEvidenceMerge, WithNoItemsOnlyOfferedEvidenceOfEnabledCategoriesRemains) {
    const AppInventoryItem mac = macOSRow();
    const AppInventoryItem safari = componentRow("Safari", "safari");
    struct Case {
        const char* label;
        LateMacOSSystemUpdateEvidence evidence;
        bool componentsOn;
        std::vector<std::string> expectedIDs;
    };
    const Case cases[] = {
        {"updates",
         LateMacOSSystemUpdateEvidence::updates({mac, safari}),
         true,
         {"com.apple.macOS", "safari"}},
        {"partial",
         LateMacOSSystemUpdateEvidence::partialUpdates({mac, safari}),
         true,
         {"com.apple.macOS", "safari"}},
        {"components off",
         LateMacOSSystemUpdateEvidence::updates({mac, safari}),
         false,
         {"com.apple.macOS"}},
        {"not checked", LateMacOSSystemUpdateEvidence::notChecked(), true, {}},
        {"unavailable", LateMacOSSystemUpdateEvidence::unavailable(), true, {}},
        {"no update", LateMacOSSystemUpdateEvidence::noUpdate(), true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Harness harness;
        harness.categories.components = test.componentsOn;
        LateUpdateEvidenceReconciliation reconciliation;
        reconciliation.macOSSystemUpdateEvidence = test.evidence;
        std::vector<std::string> ids;
        for (const auto& row : harness.merge(reconciliation, {})) {
            ids.push_back(row.id);
        }
        EXPECT_EQ(ids, test.expectedIDs);
    }
}

// A Command Line Tools row of the inventory: an ordinary row the check applies to.
AppInventoryItem commandLineToolsRow() {
    return makeTestItem([](AppInventoryItem& item) {
        item.id = item.path = "catalog-item:command-line-tools";
        item.name = "Command Line Tools";
        item.bundleIdentifier = "com.apple.pkg.CLTools_Executables";
        item.updateCheckedAt = Date{} + std::chrono::hours(1);
    });
}

LateUpdateEvidenceReconciliation macOSReconciliation(std::vector<AppInventoryItem> baseline,
                                                     CheckResult check,
                                                     LateMacOSSystemUpdateEvidence evidence) {
    LateUpdateEvidenceReconciliation reconciliation;
    reconciliation.baselineApplications = std::move(baseline);
    reconciliation.macOSSystemUpdateEvidence = std::move(evidence);
    reconciliation.commandLineToolsCheckResult = std::move(check);
    return reconciliation;
}

TEST(LateUpdateEvidenceMerge, CommandLineToolsCheckAppliesToRowsUnchangedSinceTheBaseline) {
    const AppInventoryItem tools = commandLineToolsRow();
    const AppInventoryItem checkedAgain = [] {
        auto row = application("Alpha");
        row.updateCheckedAt = Date{} + std::chrono::hours(1);
        return row;
    }();
    auto checkedAgainNow = checkedAgain;
    checkedAgainNow.updateCheckedAt = Date{} + std::chrono::hours(2);
    const AppInventoryItem never = application("Bravo"); // both check dates absent
    auto neverNow = never;
    neverNow.updateCheckedAt = Date{} + std::chrono::hours(2); // one absent: differs

    // Two baseline rows with the tools' id: the later one counts.
    auto staleTools = tools;
    staleTools.version = "0.9";

    Harness harness;
    const auto reconciliation = macOSReconciliation(
        {staleTools, tools, checkedAgain, never}, CheckResult::partialUpdates({}, 1),
        LateMacOSSystemUpdateEvidence::partialUpdates({}));
    const auto merged = harness.merge(reconciliation, {checkedAgainNow, neverNow, tools});

    EXPECT_EQ(harness.commandLineToolsCalls, std::vector<std::string>{tools.id});
    EXPECT_EQ(findRow(merged, tools.id)->updateCheckError, std::string(commandLineToolsMark));
    EXPECT_EQ(findRow(merged, tools.id)->updateCheckedAt, harness.clock.now());
    EXPECT_EQ(*findRow(merged, checkedAgain.id), checkedAgainNow);
    EXPECT_EQ(*findRow(merged, never.id), neverNow);

    // With the baseline order reversed the stale row is the baseline: nothing applies.
    Harness reversed;
    (void)reversed.merge(macOSReconciliation({tools, staleTools}, CheckResult::noUpdate(),
                                             LateMacOSSystemUpdateEvidence::noUpdate()),
                         {tools});
    EXPECT_TRUE(reversed.commandLineToolsCalls.empty());
}

TEST(LateUpdateEvidenceMerge, ConclusiveCommandLineToolsChecksDropTheListingsToolsRows) {
    const AppInventoryItem tools = commandLineToolsRow();
    const AppInventoryItem listed = componentRow("Command Line Tools for Xcode 16.4", "clt");
    const AppInventoryItem safari = componentRow("Safari", "safari");
    using Evidence = LateMacOSSystemUpdateEvidence;
    struct Case {
        const char* label;
        CheckResult check;
        Evidence evidence;
        std::vector<AppInventoryItem> baseline;
        bool componentsOn;
        bool listedStays;
        bool checkApplied;
    };
    const Case cases[] = {
        {"updates",
         CheckResult::updates({}),
         Evidence::updates({listed, safari}),
         {tools},
         true,
         false,
         true},
        {"partial",
         CheckResult::partialUpdates({}, 2),
         Evidence::partialUpdates({listed, safari}),
         {tools},
         true,
         true,
         true},
        {"unavailable",
         CheckResult::unavailable(),
         Evidence::unavailable(),
         {tools},
         true,
         true,
         true},
        {"no update, empty baseline",
         CheckResult::noUpdate(),
         Evidence::partialUpdates({listed}),
         {},
         true,
         true,
         false},
        {"components off",
         CheckResult::updates({}),
         Evidence::partialUpdates({listed, safari}),
         {tools},
         false,
         false,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Harness harness;
        harness.categories.components = test.componentsOn;
        const auto merged = harness.merge(
            macOSReconciliation(test.baseline, test.check, test.evidence), {tools, listed, safari});
        const AppInventoryItem* listedRow = findRow(merged, listed.id);
        if (test.componentsOn) {
            EXPECT_EQ(listedRow != nullptr, test.listedStays);
            EXPECT_NE(findRow(merged, safari.id), nullptr);
        } else {
            // Held as a switched-off category, not removed.
            ASSERT_NE(listedRow, nullptr);
            EXPECT_EQ(listedRow->updateCheckError, std::string(disabledUpdateScanCategoryMessage));
        }
        EXPECT_EQ(!harness.commandLineToolsCalls.empty(), test.checkApplied);
    }
}

TEST(LateUpdateEvidenceMerge, UnresolvedApplicationRules) {
    const InventoryRuleEnvironment environment;
    HomebrewNativeDiscoveryPolicy policy{
        .version = 1,
        .kind = HomebrewNativeDiscoveryPolicy::Kind::electron,
        .bundleIdentifier = "com.example.app",
        .teamIdentifier = "ABCDE12345",
        .caskToken = "example",
        .feedURLs = {"https://updates.example.com/latest.yml"},
        .reviewedAt = "2025-01-01T00:00:00Z",
    };
    const auto withPolicy = [&policy](AppInventoryItem& item) {
        item.source = Source::homebrew;
        item.homebrewCaskToken = "example";
        item.latestVersion = "2.0";
        item.catalogUpdatePolicy = CatalogUpdatePolicy{};
        item.catalogUpdatePolicy->homebrewNativeDiscovery = policy;
    };
    const auto tauri = [](Status status) {
        return [status](AppInventoryItem& item) {
            item.updateChannel = Channel::tauri;
            item.updateStatus = status;
        };
    };
    // A self-updating publisher's bundle without a verified download lacks one.
    const auto lacksVerifiedDownload = [](AppInventoryItem& item) {
        item.bundleIdentifier = "com.logi.optionsplus";
    };

    struct Case {
        const char* label;
        std::function<void(AppInventoryItem&)> change;
        bool unresolved;
    };
    const Case cases[] = {
        {"accepted native discovery policy", withPolicy, true},
        {"held source beats the policy",
         [&](AppInventoryItem& item) {
             withPolicy(item);
             item.updateCheckError = std::string(catalog_evidence::updateSourceUnavailableMessage);
         },
         false},
        {"direct tauri, current", tauri(Status::current), true},
        {"direct tauri, self-managed", tauri(Status::selfManaged), true},
        {"direct tauri, current, lacking a verified download",
         [&](AppInventoryItem& item) {
             tauri(Status::current)(item);
             lacksVerifiedDownload(item);
         },
         false},
        {"direct tauri, unknown, lacking a verified download",
         [&](AppInventoryItem& item) {
             tauri(Status::unknown)(item);
             lacksVerifiedDownload(item);
         },
         true},
        {"homebrew tauri, current",
         [&](AppInventoryItem& item) {
             tauri(Status::current)(item);
             item.source = Source::homebrew;
         },
         false},
        {"latest build only", [](AppInventoryItem& item) { item.latestBuild = "200"; }, false},
        {"appcast", [](AppInventoryItem& item) { item.appcastURL = testURL("https://x.test/a"); },
         false},
        {"testflight", [](AppInventoryItem& item) { item.source = Source::testFlight; }, false},
        {"homebrew", [](AppInventoryItem& item) { item.source = Source::homebrew; }, false},
        {"system", [](AppInventoryItem& item) { item.source = Source::system; }, false},
        {"unknown", [](AppInventoryItem&) {}, true},
        {"app store managed",
         [](AppInventoryItem& item) { item.updateStatus = Status::appStoreManaged; }, true},
        {"self-managed", [](AppInventoryItem& item) { item.updateStatus = Status::selfManaged; },
         true},
        {"current", [](AppInventoryItem& item) { item.updateStatus = Status::current; }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        AppInventoryItem item = makeTestItem([](AppInventoryItem& row) {
            row.updateStatus = Status::unknown;
            row.updateChannel = Channel::unknown;
        });
        test.change(item);
        EXPECT_EQ(isUnresolvedApplication(item, environment), test.unresolved);
    }
}

TEST(LateUpdateEvidenceMerge, DirectFeedOfferWithoutDownloadIsUnresolved) {
    const InventoryRuleEnvironment environment;
    for (const Channel channel : {Channel::electron, Channel::tauri}) {
        AppInventoryItem item = makeTestItemOfferingUpdate("2.0");
        item.updateChannel = channel;
        item.updateDownloadURL.reset();
        ASSERT_TRUE(item.hasAvailableUpdate(environment));
        EXPECT_TRUE(isUnresolvedApplication(item, environment));

        item.updateDownloadURL = testURL("https://example.com/downloads/Example-2.0.zip");
        EXPECT_FALSE(isUnresolvedApplication(item, environment));
    }
}

} // namespace
} // namespace veltrane
