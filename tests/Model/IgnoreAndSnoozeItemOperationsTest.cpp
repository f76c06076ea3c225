// The ignore and snooze operations given inventory items: what they take of the item.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/IgnoredApplicationRecord.h"
#include "Veltrane/Model/UpdateSnoozeRecord.h"

#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::makeTestItem;
using testing::makeTestItemOfferingUpdate;
using testing::makeTestPackageRow;
using testing::TestPackageKind;
using testing::testURL;
using Item = AppInventoryItem;

const Date now = Date{sys_days{2024y / 3 / 15} + 9h};

struct StoresFixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    NotificationCenter center;
    TestClock clock{now};
    AppIgnoreStore ignores{*defaults, center, clock, CalendarArithmetic("Europe/Berlin")};
    AppUpdateSnoozeStore snoozes{*defaults, center, clock, CalendarArithmetic("Europe/Berlin")};
    InventoryRuleEnvironment environment;
};

TEST(IgnoreCategoryForItem, PlacesEachKindOfRowUnderItsPage) {
    const struct {
        const char* name;
        Item item;
        AppIgnoreCategory category;
    } cases[] = {
        {"application", makeTestItem(), AppIgnoreCategory::applications},
        {"audio plug-in id",
         makeTestItem([](Item& i) { i.id = "audio-plugin:/Library/Audio/Synth.vst3"; }),
         AppIgnoreCategory::plugins},
        {"plug-in extension in any case", makeTestItem([](Item& i) {
             i.path = "/Library/Audio/Plug-Ins/Components/Synth.COMPONENT";
         }),
         AppIgnoreCategory::plugins},
        {"Homebrew formula", makeTestItem([](Item& i) {
             i.path = "homebrew-formula:wget";
             i.updateChannel = Item::UpdateChannel::homebrewFormula;
         }),
         AppIgnoreCategory::packages},
        {"npm package", makeTestPackageRow(TestPackageKind::npm), AppIgnoreCategory::packages},
        {"Adobe component", makeTestItem([](Item& i) { i.path = "adobe-component:camera-raw-x"; }),
         AppIgnoreCategory::components},
        {"macOS row", makeTestItem([](Item& i) {
             i.source = Item::Source::system;
             i.updateChannel = Item::UpdateChannel::system;
         }),
         AppIgnoreCategory::components},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ignoreCategoryFor(testCase.item), testCase.category) << testCase.name;
    }
}

TEST(IgnoreStoreWithItems, IgnoreRecordsTheItemAndResumeRemovesIt) {
    StoresFixture f;
    const auto app = makeTestItem();
    const auto formula = makeTestItem([](Item& i) {
        i.id = i.path = "homebrew-formula:wget";
        i.bundleIdentifier = "wget";
        i.name = "wget";
        i.updateChannel = Item::UpdateChannel::homebrewFormula;
    });
    f.ignores.ignore(app, AppIgnoreDuration::oneWeek);
    f.ignores.ignore(formula, AppIgnoreDuration::forever);

    const auto records = f.ignores.loadRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].applicationID, "/Applications/Example.app");
    EXPECT_EQ(records[0].bundleIdentifier, "com.example.app");
    EXPECT_EQ(records[0].applicationName, "Example");
    EXPECT_EQ(records[0].installedVersion, app.comparableInstalledVersion());
    EXPECT_EQ(records[0].durationRawValue, "oneWeek");
    EXPECT_EQ(records[0].assetCategory, AppIgnoreCategory::applications);
    EXPECT_EQ(records[0].createdAt, now);
    EXPECT_EQ(records[1].assetCategory, AppIgnoreCategory::packages);

    // A record stored under another letter case of the bundle identifier is the item's too.
    f.ignores.resumeItem(makeTestItem([](Item& i) { i.bundleIdentifier = " COM.Example.App "; }));
    ASSERT_EQ(f.ignores.loadRecords().size(), 1u);
    EXPECT_EQ(f.ignores.loadRecords()[0].applicationID, "homebrew-formula:wget");
}

TEST(IgnoreStoreWithItems, AssignMissingCategoriesTakesTheCategoryOfTheMatchingItem) {
    StoresFixture f;
    const auto adobe = makeTestItem([](Item& i) {
        i.id = i.path = "adobe-component:camera-raw";
        i.bundleIdentifier = "com.adobe.cameraraw";
    });
    f.ignores.save({AppIgnoreRecord{.applicationID = "adobe-component:camera-raw",
                                    .bundleIdentifier = "COM.ADOBE.CAMERARAW",
                                    .createdAt = now,
                                    .expiresAt = now + 24h},
                    AppIgnoreRecord{.applicationID = "/Applications/Gone.app",
                                    .bundleIdentifier = "com.example.gone",
                                    .createdAt = now,
                                    .expiresAt = now + 24h}});

    const std::vector<Item> inventory{makeTestItem(), adobe};
    EXPECT_TRUE(f.ignores.assignMissingCategories(inventory));
    const auto records = f.ignores.loadRecords();
    EXPECT_EQ(records[0].assetCategory, AppIgnoreCategory::components);
    EXPECT_EQ(records[1].assetCategory, std::nullopt);
    EXPECT_FALSE(f.ignores.assignMissingCategories(inventory));
}

TEST(SnoozeWithItems, SignatureReadsTheOfferTheItemShowsNow) {
    EXPECT_EQ(AppUpdateSnoozeRecord::makeUpdateSignature(makeTestItem()), "|||Current");
    auto item = makeTestItemOfferingUpdate("2.0");
    item.latestBuild = "200";
    EXPECT_EQ(AppUpdateSnoozeRecord::makeUpdateSignature(item),
              "2.0|200|https://example.com/downloads/Example-2.0.zip|Update Available");
}

TEST(SnoozeWithItems, UntilVersionChangesOutlivesOfferDetailsButATimedSnoozeDoesNot) {
    StoresFixture f;
    auto item = makeTestItemOfferingUpdate("2.0");
    item.latestBuild = "200";
    f.snoozes.recordSnooze(item, AppUpdateSnoozeDuration::untilVersionChanges);
    const auto untilChanged = f.snoozes.loadRecords().at(0);
    f.snoozes.recordSnooze(item, AppUpdateSnoozeDuration::oneWeek);
    const auto timed = f.snoozes.loadRecords().at(0);
    EXPECT_EQ(f.snoozes.loadRecords().size(), 1u); // snoozing again replaces the record
    EXPECT_EQ(timed.latestVersion, "2.0");
    EXPECT_EQ(timed.installedVersion, item.comparableInstalledVersion());

    auto downloaded = item;
    downloaded.updateStatus = Item::UpdateStatus::downloaded;
    downloaded.updateDownloadURL = testURL("https://example.com/mirror/Example-2.0.zip");
    EXPECT_TRUE(AppUpdateSnoozeRecord::appliesToOffer(untilChanged, downloaded));
    EXPECT_FALSE(AppUpdateSnoozeRecord::appliesToOffer(timed, downloaded));
    EXPECT_TRUE(AppUpdateSnoozeRecord::appliesToOffer(timed, item));

    auto newer = item;
    newer.latestVersion = "2.0.1";
    EXPECT_FALSE(AppUpdateSnoozeRecord::appliesToOffer(untilChanged, newer));
}

TEST(SnoozeWithItems, ActiveSnoozeCoversOnlyAnItemThatOffersAnUpdate) {
    StoresFixture f;
    const auto item = makeTestItemOfferingUpdate("2.0");
    ASSERT_TRUE(item.hasAvailableUpdate(f.environment));
    // Until the version changes, so that only the missing update can end the cover.
    f.snoozes.recordSnooze(item, AppUpdateSnoozeDuration::untilVersionChanges);
    const auto records = f.snoozes.activeRecords(now);

    const auto covering = activeSnooze(records, now, item, f.environment);
    ASSERT_TRUE(covering);
    EXPECT_EQ(covering->applicationID, item.id);

    auto current = item;
    current.updateStatus = Item::UpdateStatus::current;
    ASSERT_TRUE(AppUpdateSnoozeRecord::appliesToOffer(*covering, current));
    EXPECT_FALSE(activeSnooze(records, now, current, f.environment));
    EXPECT_FALSE(activeSnooze(records, covering->expiresAt, item, f.environment));

    f.snoozes.resumeItem(item);
    EXPECT_TRUE(f.snoozes.loadRecords().empty());
}

} // namespace
} // namespace veltrane
