#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Support/ManualMainExecutor.h"
#include "Veltrane/Support/TaskGroup.h"

#include "tests/Scanning/CatalogProviderTestSupport.h"
#include "tests/support/BundleFixtures.h"
#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::answering;
using testing::catalogEntryFor;
using testing::ScriptedCatalogProvider;

constexpr auto hangGuard = std::chrono::seconds(30);

AppInventoryItem itemWith(const std::string& bundleIdentifier) {
    return testing::makeTestItem([&](AppInventoryItem& item) {
        item.bundleIdentifier = bundleIdentifier;
        item.id = "/Applications/" + bundleIdentifier + ".app";
        item.path = item.id;
    });
}

std::shared_ptr<const CatalogProvider> scripted(const std::string& name,
                                                const std::string& typeName) {
    return std::make_shared<ScriptedCatalogProvider>(name, answering({}), typeName);
}

std::map<std::string, CatalogEntry> entriesFor(std::initializer_list<std::string> keys,
                                               const std::string& version = "2.0") {
    std::map<std::string, CatalogEntry> entries;
    for (const auto& key : keys) {
        entries.emplace(key, catalogEntryFor(key, version));
    }
    return entries;
}

CatalogProviderLookupResult completed(const CatalogProviderLookupDescriptor& descriptor,
                                      std::map<std::string, CatalogEntry> entries,
                                      std::optional<std::string> failure = std::nullopt,
                                      std::set<std::string> failed = {},
                                      std::map<std::string, std::string> messages = {}) {
    CatalogLookupOutcome outcome;
    outcome.entries = std::move(entries);
    if (failure) {
        outcome.failure = ScanProviderFailure{descriptor.displayName, *failure, false, false};
    }
    outcome.failedBundleIdentifiers = std::move(failed);
    outcome.failureMessagesByBundleIdentifier = std::move(messages);
    return CatalogProviderLookupResult::completed(descriptor, std::move(outcome));
}

TEST(CatalogProviderLookupMerge, EntriesByKeyInProviderOrderStampedWithTheirProvider) {
    const auto descriptors = makeCatalogProviderLookupDescriptors(
        {scripted("Curated", "CuratedCatalogProvider"), scripted("Casks", "HomebrewProvider"),
         scripted("Late", "LateProvider")});
    // Arrival order differs from provider order; the cancelled result counts for nothing.
    auto cancelled = CatalogProviderLookupResult::cancelled(descriptors[2]);
    const auto summary = mergeCatalogProviderLookupResults(
        {completed(descriptors[1], entriesFor({"com.a", "com.b"}, "2.0"), "casks partial"),
         cancelled, CatalogProviderLookupResult::timedOut(descriptors[2], 30),
         completed(descriptors[0], entriesFor({"com.a"}, "1.0"), "curated partial")},
        descriptors, {});

    ASSERT_EQ(summary.catalogEntriesByBundleIdentifier.size(), 2U);
    const auto& both = summary.catalogEntriesByBundleIdentifier.at("com.a");
    ASSERT_EQ(both.size(), 2U);
    EXPECT_EQ(both[0].latestVersion, "1.0");
    EXPECT_EQ(both[0].evidenceProviderIdentifiers,
              (std::set<std::string>{"Veltrane.CuratedCatalogProvider:Curated"}));
    EXPECT_EQ(both[1].evidenceProviderIdentifiers,
              (std::set<std::string>{"Veltrane.HomebrewProvider:Casks"}));
    ASSERT_EQ(summary.providerFailures.size(), 3U);
    EXPECT_EQ(summary.providerFailures[0].errorDescription, "curated partial");
    EXPECT_EQ(summary.providerFailures[1].errorDescription, "casks partial");
    EXPECT_EQ(summary.providerFailures[2].errorDescription,
              "The update source did not respond within 30 seconds.");
}

TEST(CatalogProviderLookupMerge, FailureMessagesPerBundleAndProvider) {
    const auto descriptors = makeCatalogProviderLookupDescriptors(
        {scripted("Feed", "FeedProvider"), scripted("Feed", "FeedProvider"),
         scripted("Other", "OtherProvider"), scripted("Gone", "GoneProvider")});
    const std::string feed = "Veltrane.FeedProvider:Feed";
    const std::string other = "Veltrane.OtherProvider:Other";
    const auto eligible = std::vector{itemWith("com.Example.A"), itemWith("com.example.b")};

    struct Case {
        const char* name;
        std::vector<CatalogProviderLookupResult> results;
        std::map<std::string, std::map<std::string, std::string>> expected;
    };
    const std::string unavailable(updateSourceUnavailableMessage);
    const Case cases[] = {
        {"a failure without failed identifiers covers every eligible item without an entry",
         {completed(descriptors[2], entriesFor({"COM.EXAMPLE.B"}), "offline")},
         {{"com.example.a", {{other, "offline"}}}}},
        {"failed identifiers narrow the set, even against an entry of the same item",
         {completed(descriptors[2], entriesFor({"com.example.b"}), "offline", {"com.example.B"})},
         {{"com.example.b", {{other, "offline"}}}}},
        {"a provider that completed without failure records nothing",
         {completed(descriptors[2], {}, std::nullopt, {"com.example.a"})},
         {}},
        {"one group: the same text once, different texts sorted and joined",
         {completed(descriptors[0], {}, "zeta", {}, {{"com.example.a", "beta"}}),
          completed(descriptors[1], {}, "beta")},
         {{"com.example.a", {{feed, "beta"}}}, {"com.example.b", {{feed, "beta zeta"}}}}},
        {"a cancelled result empties its group's failed set",
         {completed(descriptors[0], {}, "offline"),
          CatalogProviderLookupResult::cancelled(descriptors[1])},
         {}},
        {"unavailable source without an entry of its group",
         {completed(descriptors[2], {}, std::nullopt, {}, {{"com.example.b", unavailable}})},
         {{"com.example.b", {{other, unavailable}}}}},
        {"unavailable source with an entry of its group (keys compared lower-cased)",
         {completed(descriptors[2], entriesFor({"COM.example.B"}), std::nullopt, {},
                    {{"com.example.b", unavailable}})},
         {}},
        {"unavailable source for an item that is not eligible",
         {completed(descriptors[2], {}, std::nullopt, {}, {{"com.other", unavailable}})},
         {}},
    };
    for (const auto& c : cases) {
        const auto summary = mergeCatalogProviderLookupResults(c.results, descriptors, eligible);
        EXPECT_EQ(summary.lookupFailuresByBundleAndProvider, c.expected) << c.name;
    }
}

class CatalogProviderLookupRunTest : public ::testing::Test {
protected:
    CatalogProviderLookupRunTest() {
        settings.lookup.sleep = catalogProviderLookupSleep(clock);
        settings.lookup.clock = clock;
        settings.lookup.log = &log;
        settings.mainExecutor = &main;
    }
    ~CatalogProviderLookupRunTest() override { EXPECT_TRUE(LateChildren::drain(hangGuard)); }

    // Runs the lookup on a worker while this thread serves as the main thread.
    CatalogProviderLookupSummary run(const std::vector<AppInventoryItem>& items,
                                     const ApplicationScanProgressHandler& progress,
                                     const std::stop_token& stop = {}) {
        std::optional<CatalogProviderLookupSummary> summary;
        std::atomic<bool> done{false};
        std::jthread worker([&] {
            summary = checkCatalogs(items, CatalogMetadataRefreshPolicy::useCache, progress,
                                    settings, stop);
            done = true;
            main.wake();
        });
        EXPECT_TRUE(main.runUntil([&] { return done.load(); }, hangGuard));
        worker.join();
        return *summary;
    }

    TestClock clock;
    ManualMainExecutor main{clock};
    testing::LogCapture log;
    CatalogProviderLookupRunSettings settings;
};

TEST_F(CatalogProviderLookupRunTest, WithoutProvidersNothingRunsOrIsReported) {
    int reports = 0;
    const auto summary = run({itemWith("com.a")}, [&](const auto&) { ++reports; });
    EXPECT_EQ(summary, CatalogProviderLookupSummary{});
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(CatalogProviderLookupRunTest, ExcludedItemsNeverReachProvidersAndTheRunClosesWithAReport) {
    testing::Sandbox sandbox;
    testing::writeInfoPlist(
        sandbox, "Private.app/Contents/Info.plist",
        {{"CFBundleIdentifier", "com.private"}, {"SensitiveCompanyInternalApp", true}});
    auto excluded = itemWith("com.private");
    excluded.path = (sandbox.path() / "Private.app").string();

    const auto first = std::make_shared<ScriptedCatalogProvider>(
        "First",
        [](const std::vector<AppInventoryItem>& items, const auto&) {
            CatalogLookupOutcome outcome;
            for (const auto& item : items) {
                outcome.entries.emplace(item.bundleIdentifier,
                                        catalogEntryFor(item.bundleIdentifier));
            }
            return outcome;
        },
        "FirstProvider");
    const auto second =
        std::make_shared<ScriptedCatalogProvider>("Second", answering({}), "SecondProvider");
    settings.catalogProviders = {first, second};

    std::vector<ApplicationScanProgress> reports;
    const auto summary =
        run({excluded, itemWith("com.a")}, [&](const auto& report) { reports.push_back(report); });

    for (const auto& provider : {first, second}) {
        ASSERT_EQ(provider->lastItems.size(), 1U);
        EXPECT_EQ(provider->lastItems[0].bundleIdentifier, "com.a");
    }
    EXPECT_EQ(summary.catalogEntriesByBundleIdentifier.size(), 1U);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (ApplicationScanProgress{
                                  ApplicationScanPhase::loadingCatalog, "Catalogs Checked",
                                  "Matched metadata for 1 bundle IDs.", "checkmark.seal", 2, 2}));

    // With only the excluded item, every provider is still asked, with an empty list.
    reports.clear();
    (void)run({excluded}, [&](const auto& report) { reports.push_back(report); });
    EXPECT_TRUE(first->lastItems.empty());
    EXPECT_EQ(first->calls, 2);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().detail, "Matched metadata for 0 bundle IDs.");
}

TEST_F(CatalogProviderLookupRunTest, ACancelledRunMergesWhatItHasAndSkipsTheClosingReport) {
    settings.catalogProviders = {std::make_shared<ScriptedCatalogProvider>(
        "Slow", testing::answeringOnlyWhenStopped(), "SlowProvider")};
    std::stop_source scan;
    scan.request_stop();
    int reports = 0;
    const auto summary = run(
        {itemWith("com.a")}, [&](const auto&) { ++reports; }, scan.get_token());
    EXPECT_EQ(summary, CatalogProviderLookupSummary{});
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(log.contains(scanProviderLogCategory, "Provider cancelled; provider=Slow."));
}

} // namespace
} // namespace veltrane
