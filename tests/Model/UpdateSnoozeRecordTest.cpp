#include "Veltrane/Model/UpdateSnoozeRecord.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Model/NotificationNames.h"

namespace veltrane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

Date utc(year_month_day day, hours hour = 0h) {
    return Date{sys_days{day} + hour};
}

struct SnoozeFixture {
    SnoozeFixture() {
        center.observe(std::string(updateSnoozesDidChangeNotification), [this] { ++posts; });
        center.observe(std::string(ignoredApplicationsDidChangeNotification),
                       [this] { ++ignorePosts; });
    }

    [[nodiscard]] std::vector<std::string> storedIDs() const {
        std::vector<std::string> ids;
        for (const auto& record : store.loadRecords()) {
            ids.push_back(record.applicationID);
        }
        return ids;
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    NotificationCenter center;
    TestClock clock{utc(2024y / 1 / 25, 9h)};
    AppUpdateSnoozeStore store{*defaults, center, clock, CalendarArithmetic("Europe/Berlin")};
    int posts = 0;
    int ignorePosts = 0;
};

UpdateOfferFacts offer(std::optional<std::string> version, std::optional<std::string> build,
                       std::optional<std::string> url = std::nullopt,
                       std::string status = "Update Available") {
    return {.latestVersion = std::move(version),
            .latestBuild = std::move(build),
            .updateDownloadURL = url ? URL::fromString(*url) : std::nullopt,
            .updateStatusLabel = std::move(status)};
}

AppUpdateSnoozeRecord snoozed(std::string id, std::string bundle, Date expiresAt) {
    return {.applicationID = std::move(id),
            .bundleIdentifier = std::move(bundle),
            .updateSignature = "2.0|200||Update Available",
            .createdAt = utc(2024y / 1 / 1),
            .expiresAt = expiresAt};
}

AppUpdateSnoozeItemFacts item(std::string id, std::string bundle, UpdateOfferFacts current) {
    return {.identity = {.applicationID = std::move(id), .bundleIdentifier = std::move(bundle)},
            .name = "Example",
            .comparableInstalledVersion = "1.0",
            .offer = std::move(current)};
}

TEST(AppUpdateSnoozeRecord, JSONUsesTheFieldNamesAndRoundTrips) {
    const AppUpdateSnoozeRecord full{
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .updateSignature = "2.0|200|https://example.com/e.zip|Update Available",
        .createdAt = referenceDate + 2500ms,
        .expiresAt = referenceDate + 3600s,
        .applicationName = "Example",
        .installedVersion = "1.0",
        .latestVersion = "2.0",
        .latestBuild = "200",
        .durationRawValue = "untilVersionChanges",
    };
    EXPECT_EQ(
        encodeToString(full, {.withoutEscapingSlashes = true}),
        R"({"applicationID":"/Applications/Example.app","bundleIdentifier":"com.example.app",)"
        R"("updateSignature":"2.0|200|https://example.com/e.zip|Update Available",)"
        R"("createdAt":2.5,"expiresAt":3600,"applicationName":"Example",)"
        R"("installedVersion":"1.0","latestVersion":"2.0","latestBuild":"200",)"
        R"("durationRawValue":"untilVersionChanges"})");
    const auto bare = snoozed("id", "b", referenceDate);
    EXPECT_EQ(encodeToString(bare), R"({"applicationID":"id","bundleIdentifier":"b",)"
                                    R"("updateSignature":"2.0|200||Update Available",)"
                                    R"("createdAt":725760000,"expiresAt":0})");

    SnoozeFixture f;
    const std::vector<AppUpdateSnoozeRecord> list{full, bare};
    f.store.save(list);
    const auto stored = f.defaults->dataForKey("updateSnoozeRecords");
    ASSERT_TRUE(stored);
    EXPECT_EQ(decodeFromData<std::vector<AppUpdateSnoozeRecord>>(*stored), list);
    EXPECT_EQ(f.store.loadRecords(), list);
}

TEST(AppUpdateSnoozeStore, UndecodableListsReadAsEmptyAndUnknownDurationsAreKept) {
    SnoozeFixture f;
    const std::string good = R"({"applicationID":"a","bundleIdentifier":"b",)"
                             R"("updateSignature":"|||Current","createdAt":0,"expiresAt":1,)"
                             R"("latestBuild":null,"durationRawValue":"fortnight"})";
    f.defaults->set(AppUpdateSnoozeStore::standardKey,
                    PropertyListValue(dataFromString("[" + good + "]")));
    const auto records = f.store.loadRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].durationRawValue, "fortnight");
    EXPECT_EQ(records[0].latestBuild, std::nullopt);

    // Without "updateSignature" one element spoils the whole list.
    f.defaults->set(AppUpdateSnoozeStore::standardKey,
                    PropertyListValue(dataFromString(
                        "[" + good + R"(,{"applicationID":"a","bundleIdentifier":"b",)" +
                        R"("createdAt":0,"expiresAt":1}])")));
    EXPECT_TRUE(f.store.loadRecords().empty());
    f.defaults->set(AppUpdateSnoozeStore::standardKey, PropertyListValue(std::int64_t{3}));
    EXPECT_TRUE(f.store.loadRecords().empty());

    // The next write replaces it, keeping the unreadable value aside.
    f.store.recordSnooze(item("/Applications/A.app", "a", offer("2.0", std::nullopt)),
                         AppUpdateSnoozeDuration::oneDay);
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"/Applications/A.app"}));
    EXPECT_EQ(f.defaults->integerForKey("updateSnoozeRecords.unreadable"), 3);
}

TEST(AppUpdateSnoozeRecord, SignatureJoinsTheOfferWithoutTrimming) {
    EXPECT_EQ(AppUpdateSnoozeRecord::makeUpdateSignature(
                  offer(std::nullopt, std::nullopt, std::nullopt, "Current")),
              "|||Current");
    EXPECT_EQ(AppUpdateSnoozeRecord::makeUpdateSignature(
                  offer(" 2.0", "200", "https://example.com/a%20b.zip", "Downloaded")),
              " 2.0|200|https://example.com/a%20b.zip|Downloaded");
}

TEST(AppUpdateSnoozeRecord, AppliesToOffer) {
    const auto withOffer = [](std::optional<std::string> duration, const UpdateOfferFacts& at) {
        AppUpdateSnoozeRecord r = snoozed("a", "b", referenceDate);
        r.updateSignature = AppUpdateSnoozeRecord::makeUpdateSignature(at);
        r.latestVersion = at.latestVersion;
        r.latestBuild = at.latestBuild;
        r.durationRawValue = std::move(duration);
        return r;
    };
    const auto v2 = offer("2.0", "200", "https://example.com/e.zip");
    const auto buildOnly = offer(std::nullopt, "1234", "https://example.com/e.zip");
    const auto noVersion = offer(std::nullopt, std::nullopt, "https://example.com/e.zip");
    const auto until = std::optional<std::string>("untilVersionChanges");
    struct Case {
        const char* name;
        AppUpdateSnoozeRecord record;
        UpdateOfferFacts now;
        bool expected;
    };
    const Case cases[] = {
        {"until: same offer", withOffer(until, v2), v2, true},
        {"until: new download location and status", withOffer(until, v2),
         offer("2.0", "200", "https://mirror.example.com/e.zip", "Downloaded"), true},
        {"until: newer version", withOffer(until, v2), offer("2.0.1", "200"), false},
        {"until: version gone", withOffer(until, v2), offer(std::nullopt, "200"), false},
        {"until: other build", withOffer(until, v2), offer("2.0", "201"), false},
        {"until: build gone", withOffer(until, v2), offer("2.0", std::nullopt), false},
        {"until build only: same build", withOffer(until, buildOnly),
         offer(std::nullopt, "1234", std::nullopt, "Downloaded"), true},
        {"until build only: any version", withOffer(until, buildOnly), offer("1.0", "1234"), false},
        {"until build only: other build", withOffer(until, buildOnly), offer(std::nullopt, "1235"),
         false},
        {"until without version or build: same signature", withOffer(until, noVersion), noVersion,
         true},
        {"until without version or build: other location", withOffer(until, noVersion),
         offer(std::nullopt, std::nullopt, "https://example.com/f.zip"), false},
        {"timed: same offer", withOffer("oneWeek", v2), v2, true},
        {"timed: downloaded", withOffer("oneWeek", v2),
         offer("2.0", "200", "https://example.com/e.zip", "Downloaded"), false},
        {"unknown duration is timed", withOffer("UntilVersionChanges", v2),
         offer("2.0", "200", "https://mirror.example.com/e.zip"), false},
        {"absent duration is timed", withOffer(std::nullopt, v2), v2, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppUpdateSnoozeRecord::appliesToOffer(c.record, c.now), c.expected) << c.name;
    }

    // An "until the version changes" snooze covers the offer again once it comes back.
    const auto record = withOffer(until, v2);
    EXPECT_FALSE(AppUpdateSnoozeRecord::appliesToOffer(record, offer("2.0.1", "201")));
    EXPECT_TRUE(AppUpdateSnoozeRecord::appliesToOffer(record, v2));
}

TEST(AppUpdateSnoozeStore, RecordSnoozeReplacesTheItemsRecordAndDropsExpiredOnes) {
    SnoozeFixture f;
    const Date now = f.clock.now();
    f.store.save({snoozed("/Applications/A.app", "com.example.a", now + days(300)),
                  snoozed("/Applications/Expired.app", "com.example.x", now),
                  snoozed("/Applications/B.app", "com.example.b", now + 1s)});
    f.posts = 0;

    f.store.recordSnooze(
        item("/Applications/A.app", "COM.EXAMPLE.A", offer("2.0", std::nullopt, "https://e.com/a")),
        AppUpdateSnoozeDuration::twoWeeks);

    EXPECT_EQ(f.posts, 1);
    EXPECT_EQ(f.ignorePosts, 0);
    const auto records = f.store.loadRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].applicationID, "/Applications/B.app");
    const AppUpdateSnoozeRecord expected{
        .applicationID = "/Applications/A.app",
        .bundleIdentifier = "COM.EXAMPLE.A",
        .updateSignature = "2.0||https://e.com/a|Update Available",
        .createdAt = now,
        // 14 days after 25 January is 8 February.
        .expiresAt = utc(2024y / 2 / 8, 9h),
        .applicationName = "Example",
        .installedVersion = "1.0",
        .latestVersion = "2.0",
        .latestBuild = std::nullopt,
        .durationRawValue = "twoWeeks",
    };
    EXPECT_EQ(records[1], expected);

    f.store.recordSnooze(item("/Applications/A.app", "com.example.a", offer("2.0", "7")),
                         AppUpdateSnoozeDuration::untilVersionChanges);
    const auto again = f.store.loadRecords();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].durationRawValue, "untilVersionChanges");
    EXPECT_EQ(again[1].expiresAt, utc(2044y / 1 / 25, 9h));
    EXPECT_EQ(f.posts, 2);
}

TEST(AppUpdateSnoozeStore, ResumingRemovesMatchingRecordsExpiredOnesIncluded) {
    SnoozeFixture f;
    const Date now = f.clock.now();
    f.store.save({snoozed("/Applications/A.app", "com.example.a", now - days(1)),
                  snoozed("/Applications/A.app", " com.example.A", now + days(1)),
                  snoozed("/Applications/a.app", "com.example.a", now + days(1)),
                  snoozed("/Applications/B.app", "com.example.b", now - days(1))});
    f.posts = 0;

    f.store.resumeItem(
        {.applicationID = "/Applications/A.app", .bundleIdentifier = "com.example.a"});
    EXPECT_EQ(f.storedIDs(),
              (std::vector<std::string>{"/Applications/a.app", "/Applications/B.app"}));
    f.store.resumeRecord(snoozed("/Applications/a.app", "COM.example.a\t", now));
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"/Applications/B.app"}));
    f.store.resumeRecord(snoozed("/Applications/Nothing.app", "n", now));
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"/Applications/B.app"}));
    f.store.save({});
    EXPECT_TRUE(f.store.loadRecords().empty());
    EXPECT_EQ(f.posts, 4);
}

TEST(AppUpdateSnoozeRecord, ActiveSnoozeIsTheFirstActiveMatchingRecordThatApplies) {
    const Date now = utc(2024y / 5 / 1);
    const auto current = offer("2.0", "200");
    const InstallationMatchSubject subject{.applicationID = "/Applications/A.app",
                                           .bundleIdentifier = "com.example.a"};
    auto expired = snoozed("/Applications/A.app", "com.example.a", now);
    auto otherItem = snoozed("/Applications/B.app", "com.example.b", now + days(1));
    auto otherOffer = snoozed("/Applications/A.app", "com.example.a", now + days(1));
    otherOffer.updateSignature = "1.9|190||Update Available";
    auto first = snoozed("/Applications/A.app", "COM.example.a", now + days(1));
    first.updateSignature = AppUpdateSnoozeRecord::makeUpdateSignature(current);
    auto second = first;
    second.createdAt = now;
    const std::vector<AppUpdateSnoozeRecord> records{expired, otherItem, otherOffer, first, second};

    EXPECT_EQ(activeSnooze(records, now, true, subject, current), first);
    EXPECT_EQ(activeSnooze(records, now, false, subject, current), std::nullopt);
    EXPECT_EQ(activeSnooze(records, now + days(1), true, subject, current), std::nullopt);
    EXPECT_EQ(activeSnooze(records, now, true, subject, offer("2.1", "210")), std::nullopt);
}

TEST(AppUpdateSnoozeRecord, SearchTextsAndOfferedVersion) {
    auto record = snoozed("/Applications/Éditeur.app", "com.example.editor", referenceDate);
    record.latestVersion = "";
    record.latestBuild = "4711";
    record.installedVersion = "3.2";
    EXPECT_EQ(record.offeredVersionText(), "4711");
    EXPECT_EQ(record.displayName(), "Éditeur");
    EXPECT_TRUE(record.matchesSearch("4711"));
    EXPECT_TRUE(record.matchesSearch("editeur"));
    EXPECT_TRUE(record.matchesSearch(" 3.2 "));
    EXPECT_FALSE(record.matchesSearch("9.9"));

    record.latestVersion = "2.0";
    EXPECT_EQ(record.offeredVersionText(), "2.0");
    record.latestVersion.reset();
    record.latestBuild = "";
    EXPECT_EQ(record.offeredVersionText(), std::nullopt);
}

TEST(AppUpdateSnoozeDuration, CasesAndTexts) {
    EXPECT_EQ(appUpdateSnoozeTemporaryCases.size(), 9u);
    EXPECT_EQ(allAppUpdateSnoozeDurations.back(), AppUpdateSnoozeDuration::untilVersionChanges);
    for (const auto duration : allAppUpdateSnoozeDurations) {
        EXPECT_EQ(enumFromRawValue<AppUpdateSnoozeDuration>(toRawValue(duration)), duration);
    }
    EXPECT_EQ(toRawValue(AppUpdateSnoozeDuration::untilVersionChanges), "untilVersionChanges");
    EXPECT_EQ(title(AppUpdateSnoozeDuration::untilVersionChanges), "Until Version Changes");
    EXPECT_EQ(menuTitle(AppUpdateSnoozeDuration::untilVersionChanges), "Until this update changes");
    EXPECT_EQ(menuTitle(AppUpdateSnoozeDuration::oneWeek), "For 1 Week");

    const CalendarArithmetic utcCalendar("UTC");
    EXPECT_EQ(
        expirationDate(AppUpdateSnoozeDuration::threeMonths, utc(2023y / 11 / 30), utcCalendar),
        utc(2024y / 2 / 29));
    const Date nearEnd = distantFuture - days(1);
    EXPECT_EQ(expirationDate(AppUpdateSnoozeDuration::untilVersionChanges, nearEnd, utcCalendar),
              nearEnd + seconds(630720000));
}

} // namespace
} // namespace veltrane
