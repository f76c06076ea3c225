#include "Veltrane/Model/IgnoredApplicationRecord.h"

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

// A store on an in-memory domain with a test clock, counting the change notifications.
struct IgnoreFixture {
    IgnoreFixture() {
        center.observe(std::string(ignoredApplicationsDidChangeNotification), [this] { ++posts; });
    }

    [[nodiscard]] std::vector<std::string> storedIDs() const {
        std::vector<std::string> ids;
        for (const auto& record : store.loadRecords()) {
            ids.push_back(record.applicationID);
        }
        return ids;
    }

    void storeText(std::string_view json) {
        defaults->set(AppIgnoreStore::standardKey, PropertyListValue(dataFromString(json)));
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    NotificationCenter center;
    TestClock clock{utc(2024y / 3 / 15, 9h)};
    AppIgnoreStore store{*defaults, center, clock, CalendarArithmetic("Europe/Berlin")};
    int posts = 0;
};

AppIgnoreRecord record(std::string id, std::string bundle, Date expiresAt,
                       std::optional<AppIgnoreCategory> category = std::nullopt) {
    return {.applicationID = std::move(id),
            .bundleIdentifier = std::move(bundle),
            .createdAt = utc(2024y / 1 / 1),
            .expiresAt = expiresAt,
            .assetCategory = category};
}

AppIgnoreItemFacts item(std::string id, std::string bundle,
                        AppIgnoreCategory category = AppIgnoreCategory::applications) {
    return {.identity = {.applicationID = std::move(id), .bundleIdentifier = std::move(bundle)},
            .name = "Example",
            .comparableInstalledVersion = "1.2",
            .category = category};
}

TEST(AppIgnoreRecord, JSONUsesTheFieldNamesAndOmitsAbsentFields) {
    const AppIgnoreRecord full{
        .applicationID = "/Applications/Example.app",
        .bundleIdentifier = "com.example.app",
        .createdAt = referenceDate + 1500ms,
        .expiresAt = referenceDate + 86400s,
        .applicationName = "Example",
        .installedVersion = "1.2",
        .durationRawValue = "oneDay",
        .assetCategory = AppIgnoreCategory::components,
    };
    EXPECT_EQ(
        encodeToString(full, {.withoutEscapingSlashes = true}),
        R"({"applicationID":"/Applications/Example.app","bundleIdentifier":"com.example.app",)"
        R"("createdAt":1.5,"expiresAt":86400,"applicationName":"Example",)"
        R"("installedVersion":"1.2","durationRawValue":"oneDay","assetCategory":"components"})");
    const auto bare = record("id", "b", referenceDate);
    EXPECT_EQ(
        encodeToString(bare),
        R"({"applicationID":"id","bundleIdentifier":"b","createdAt":725760000,"expiresAt":0})");

    const std::vector<AppIgnoreRecord> list{full, bare};
    EXPECT_EQ(decodeFromString<std::vector<AppIgnoreRecord>>(encodeToString(list)), list);
}

TEST(AppIgnoreStore, KeepsTheListAsJSONDataUnderItsKey) {
    IgnoreFixture f;
    const std::vector<AppIgnoreRecord> list{
        record("/Applications/A.app", "com.example.a", utc(2025y / 1 / 1)),
        record("homebrew-formula:wget", "wget", utc(2025y / 1 / 1), AppIgnoreCategory::packages)};
    f.store.save(list);

    const auto stored = f.defaults->objectForKey("ignoredApplicationRecords");
    ASSERT_TRUE(stored && stored->isData());
    EXPECT_EQ(decodeFromData<std::vector<AppIgnoreRecord>>(*stored->asData()), list);
    EXPECT_EQ(f.store.loadRecords(), list);
    EXPECT_EQ(f.posts, 1);
}

TEST(AppIgnoreStore, StoredValuesThatDoNotDecodeReadAsEmpty) {
    const std::string good =
        R"({"applicationID":"a","bundleIdentifier":"b","createdAt":0,"expiresAt":10})";
    struct Case {
        const char* name;
        std::optional<std::string> json; // absent: store a text value instead of data
        std::size_t count;
    };
    const Case cases[] = {
        {"empty array", "[]", 0},
        {"good list", "[" + good + "," + good + "]", 2},
        {"not JSON", "[{", 0},
        {"not an array", good, 0},
        {"one element without createdAt",
         "[" + good + R"(,{"applicationID":"a","bundleIdentifier":"b","expiresAt":1}])", 0},
        {"unknown category",
         R"([{"applicationID":"a","bundleIdentifier":"b","createdAt":0,"expiresAt":1,)"
         R"("assetCategory":"games"}])",
         0},
        {"date as text",
         R"([{"applicationID":"a","bundleIdentifier":"b","createdAt":"0","expiresAt":1}])", 0},
        {"text instead of data", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        IgnoreFixture f;
        if (c.json) {
            f.storeText(*c.json);
        } else {
            f.defaults->set(AppIgnoreStore::standardKey, PropertyListValue("[]"));
        }
        EXPECT_EQ(f.store.loadRecords().size(), c.count) << c.name;
    }
    IgnoreFixture missing;
    EXPECT_TRUE(missing.store.loadRecords().empty());
}

TEST(AppIgnoreStore, AnUnreadableListIsKeptAsideWhenANewListReplacesIt) {
    IgnoreFixture f;
    const std::string unreadable = R"([{"applicationID":"a","bundleIdentifier":"b",)"
                                   R"("createdAt":0,"expiresAt":1,"assetCategory":"games"}])";
    f.storeText(unreadable);
    f.store.ignore(item("/Applications/A.app", "com.example.a"), AppIgnoreDuration::oneDay);

    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"/Applications/A.app"}));
    const auto kept = f.defaults->dataForKey("ignoredApplicationRecords.unreadable");
    ASSERT_TRUE(kept);
    EXPECT_EQ(stringFromData(*kept), unreadable);

    // Later saves of a readable list leave the kept copy alone.
    f.store.resumeItem(
        {.applicationID = "/Applications/A.app", .bundleIdentifier = "com.example.a"});
    EXPECT_TRUE(f.store.loadRecords().empty());
    EXPECT_EQ(f.defaults->dataForKey("ignoredApplicationRecords.unreadable"), kept);

    // A value of another type is kept as it was.
    f.defaults->set(AppIgnoreStore::standardKey, PropertyListValue("not a list"));
    f.store.save({});
    EXPECT_EQ(f.defaults->stringForKey("ignoredApplicationRecords.unreadable"), "not a list");
}

TEST(AppIgnoreStore, OptionalFieldsMayBeMissingOrNull) {
    IgnoreFixture f;
    f.storeText(R"([{"applicationID":"a","bundleIdentifier":"b","createdAt":0,"expiresAt":1,)"
                R"("assetCategory":null,"applicationName":null,"extra":true}])");
    const auto records = f.store.loadRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].assetCategory, std::nullopt);
    EXPECT_EQ(records[0].applicationName, std::nullopt);
    EXPECT_EQ(records[0].expiresAt, referenceDate + 1s);
}

TEST(AppIgnoreStore, ActiveRecordsEndStrictlyAtTheirExpiry) {
    IgnoreFixture f;
    const Date now = f.clock.now();
    f.store.save({record("a", "a", now), record("b", "b", now + 1us), record("c", "c", now - 1s)});
    const auto active = f.store.activeRecords(now);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].applicationID, "b");
    EXPECT_EQ(f.store.loadRecords().size(), 3u);
}

TEST(AppIgnoreStore, IgnoreRecordsEveryFieldAndReplacesTheItemsEarlierRecord) {
    IgnoreFixture f;
    const Date now = f.clock.now();
    f.store.save({record("/Applications/A.app", "com.example.a", now + days(365)),
                  record("/Applications/B.app", "com.example.b", now + days(1))});
    f.posts = 0;

    f.store.ignore(item("/Applications/A.app", " COM.example.A ", AppIgnoreCategory::plugins),
                   AppIgnoreDuration::forever);

    const auto records = f.store.loadRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].applicationID, "/Applications/B.app");
    const AppIgnoreRecord expected{
        .applicationID = "/Applications/A.app",
        .bundleIdentifier = " COM.example.A ",
        .createdAt = now,
        // 15 March 2024 10:00 in Berlin, twenty calendar years on.
        .expiresAt = utc(2044y / 3 / 15, 9h),
        .applicationName = "Example",
        .installedVersion = "1.2",
        .durationRawValue = "forever",
        .assetCategory = AppIgnoreCategory::plugins,
    };
    EXPECT_EQ(records[1], expected);
    EXPECT_EQ(f.posts, 1);

    // Ignoring again for a shorter time replaces the record, earlier expiry and all.
    f.store.ignore(item("/Applications/A.app", "com.example.a"), AppIgnoreDuration::twoWeeks);
    const auto again = f.store.loadRecords();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].expiresAt, utc(2024y / 3 / 29, 9h));
    EXPECT_EQ(again[1].durationRawValue, "twoWeeks");
}

TEST(AppIgnoreStore, IgnoreDropsExpiredRecordsOfOtherItemsButResumingDoesNot) {
    IgnoreFixture f;
    const Date now = f.clock.now();
    const std::vector<AppIgnoreRecord> stored{record("expired", "x", now),
                                              record("kept", "k", now + 1s)};

    f.store.save(stored);
    f.store.resumeItem({.applicationID = "unrelated", .bundleIdentifier = "u"});
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"expired", "kept"}));
    f.store.resumeRecord(record("unrelated", "u", now));
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"expired", "kept"}));

    f.store.ignore(item("new", "n"), AppIgnoreDuration::oneDay);
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"kept", "new"}));
}

TEST(AppIgnoreStore, EverySavedChangePostsOnceAndOnlySavedChangesPost) {
    IgnoreFixture f;
    const Date later = f.clock.now() + days(30);
    f.store.save({record("a", "a", later), record("b", "b", later, AppIgnoreCategory::plugins)});
    f.store.resumeItem({.applicationID = "nothing", .bundleIdentifier = "n"});
    f.store.resumeRecord(record("nothing", "n", later));
    f.store.removeRecords(AppIgnoreCategory::components);
    f.store.ignore(item("c", "c"), AppIgnoreDuration::oneDay);
    EXPECT_EQ(f.posts, 5);
    EXPECT_EQ(f.storedIDs().size(), 3u);

    // Reading and finding nothing to categorise write nothing.
    (void)f.store.loadRecords();
    (void)f.store.activeRecords(f.clock.now());
    EXPECT_FALSE(f.store.assignMissingCategories({}));
    const std::vector<CategorizedInventoryIdentity> unrelated{
        {.applicationID = "z", .bundleIdentifier = "z", .category = AppIgnoreCategory::plugins}};
    EXPECT_FALSE(f.store.assignMissingCategories(unrelated));
    EXPECT_EQ(f.posts, 5);
}

TEST(AppIgnoreStore, ResumeRecordComparesBundleIdentifiersLooselyAndPathsExactly) {
    IgnoreFixture f;
    const Date later = f.clock.now() + days(30);
    f.store.save({record("/Applications/Example.app", "com.example.app", later),
                  record("/Applications/example.app", "com.example.app", later),
                  record("/Applications/Other.app", "com.example.app", later)});

    f.store.resumeRecord(record("/Applications/Example.app", "  COM.Example.APP\n", later));
    EXPECT_EQ(f.storedIDs(),
              (std::vector<std::string>{"/Applications/example.app", "/Applications/Other.app"}));
}

TEST(AppIgnoreStore, RemoveRecordsUsesTheResolvedCategory) {
    IgnoreFixture f;
    const Date later = f.clock.now() + days(30);
    f.store.save({record("audio-plugin:synth", "s", later),
                  record("/Applications/A.app", "a", later, AppIgnoreCategory::plugins),
                  record("/Applications/B.app", "b", later),
                  record("homebrew-cask:c", "c", later, AppIgnoreCategory::applications)});
    f.store.removeRecords(AppIgnoreCategory::plugins);
    EXPECT_EQ(f.storedIDs(), (std::vector<std::string>{"/Applications/B.app", "homebrew-cask:c"}));
}

TEST(AppIgnoreStore, AssignMissingCategoriesTakesTheFirstItemWithTheSameIdentity) {
    IgnoreFixture f;
    const Date past = f.clock.now() - days(1);
    const Date later = f.clock.now() + days(30);
    f.store.save({record("/Applications/A.app", "com.example.a", past),
                  record("/Applications/B.app", "com.example.b", later, AppIgnoreCategory::plugins),
                  record("/Applications/C.app", "com.example.c", later)});
    f.posts = 0;
    const std::vector<CategorizedInventoryIdentity> inventory{
        {"/Applications/B.app", "com.example.b", AppIgnoreCategory::components},
        {"/Applications/A.app", "COM.EXAMPLE.A", AppIgnoreCategory::packages},
        {"/Applications/A.app", "com.example.a", AppIgnoreCategory::components},
    };

    EXPECT_TRUE(f.store.assignMissingCategories(inventory));
    EXPECT_EQ(f.posts, 1);
    const auto records = f.store.loadRecords();
    ASSERT_EQ(records.size(), 3u); // the expired record stays
    EXPECT_EQ(records[0].assetCategory, AppIgnoreCategory::packages);
    EXPECT_EQ(records[1].assetCategory, AppIgnoreCategory::plugins); // never overwritten
    EXPECT_EQ(records[2].assetCategory, std::nullopt);               // no matching item

    EXPECT_FALSE(f.store.assignMissingCategories(inventory));
    EXPECT_EQ(f.posts, 1);
}

TEST(AppIgnoreRecord, ResolvedCategoryFromIdentifiers) {
    struct Case {
        const char* id;
        const char* bundle;
        std::optional<AppIgnoreCategory> stored;
        AppIgnoreCategory expected;
    };
    using C = AppIgnoreCategory;
    const Case cases[] = {
        {"homebrew-formula:wget", "x", C::components, C::components},
        {"audio-plugin:x", "com.apple.softwareupdate.component.x", std::nullopt, C::plugins},
        {"/Library/Audio/Plug-Ins/Components/Synth.COMPONENT", "x", std::nullopt, C::plugins},
        {"/Library/Audio/Plug-Ins/VST3/Synth.vst3", "x", std::nullopt, C::plugins},
        {"/Plug-Ins/Synth.aaxplugin/", "x", std::nullopt, C::plugins},
        {"homebrew-formula:wget", "x", std::nullopt, C::packages},
        {"homebrew-cask:firefox", "x", std::nullopt, C::packages},
        {"Homebrew-formula:wget", "x", std::nullopt, C::applications},
        {"adobe-component:acrobat", "x", std::nullopt, C::components},
        {"android-component:platform-tools", "x", std::nullopt, C::components},
        {"/System/x", "com.apple.softwareupdate.component.safari", std::nullopt, C::components},
        {"/Applications/Example.app", "com.example.app", std::nullopt, C::applications},
    };
    for (const auto& c : cases) {
        auto r = record(c.id, c.bundle, referenceDate, c.stored);
        EXPECT_EQ(r.resolvedCategory(), c.expected) << c.id;
    }
}

TEST(AppIgnoreCategory, ForItemFirstRuleWins) {
    struct Case {
        IgnoreCategoryFacts facts;
        AppIgnoreCategory expected;
    };
    using C = AppIgnoreCategory;
    const Case cases[] = {
        {{.id = "audio-plugin:x", .path = "/x", .inPackagesUpdateCategory = true}, C::plugins},
        {{.id = "x",
          .path = "/x",
          .inPluginsUpdateCategory = true,
          .inComponentsUpdateCategory = true},
         C::plugins},
        {{.id = "x", .path = "/P/Synth.CLAP", .inFormulaeUpdateCategory = true}, C::plugins},
        {{.id = "x", .path = "/x", .inMacOSUpdateCategory = true, .inFormulaeUpdateCategory = true},
         C::components},
        {{.id = "x", .path = "/x", .inComponentsUpdateCategory = true}, C::components},
        {{.id = "x", .path = "/x", .inFormulaeUpdateCategory = true}, C::packages},
        {{.id = "x", .path = "/x", .inPackagesUpdateCategory = true}, C::packages},
        {{.id = "x", .path = "/Applications/X.app"}, C::applications},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ignoreCategoryFor(c.facts), c.expected) << c.facts.id << " " << c.facts.path;
    }
}

TEST(AppIgnoreRecord, DisplayName) {
    struct Case {
        std::optional<std::string> name;
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {" Example ", "/Applications/Other.app", " Example "},
        {"", "/Applications/Example.app", "Example"},
        {std::nullopt, "/Applications/Example.app/", "Example"},
        {std::nullopt, "homebrew-formula:wget", "homebrew-formula:wget"},
        {std::nullopt, "/Applications/Archive.tar.gz", "Archive.tar"},
        {std::nullopt, "", "com.example.bundle"},
    };
    for (const auto& c : cases) {
        auto r = record(c.id, "com.example.bundle", referenceDate);
        r.applicationName = c.name;
        EXPECT_EQ(r.displayName(), c.expected) << c.id;
    }
}

TEST(RecordSearch, IgnoresCaseAndDiacriticsAndBlankQueries) {
    const std::optional<std::string_view> absent;
    EXPECT_TRUE(recordSearchMatches("   \n", {absent}));
    EXPECT_TRUE(recordSearchMatches("ÉXAMPLE", {"An example app"}));
    EXPECT_TRUE(recordSearchMatches("  resume ", {absent, "Résumé Builder"}));
    EXPECT_FALSE(recordSearchMatches("sample", {absent, "Example", "com.example"}));
}

TEST(AppIgnoreDuration, TextsAndExpiry) {
    EXPECT_EQ(title(AppIgnoreDuration::twoWeeks), "2 Weeks");
    EXPECT_EQ(menuTitle(AppIgnoreDuration::twoWeeks), "For 2 Weeks");
    EXPECT_EQ(title(AppIgnoreDuration::forever), "Until I Resume It");
    EXPECT_EQ(menuTitle(AppIgnoreDuration::forever), "Until I resume it");
    EXPECT_EQ(title(AppIgnoreCategory::components), "Software Components");
    EXPECT_EQ(sectionIdentifier(AppIgnoreCategory::applications), "ignored.apps");
    EXPECT_EQ(sectionIdentifier(AppIgnoreCategory::packages), "ignored.packages");
    for (const auto duration : allAppIgnoreDurations) {
        EXPECT_EQ(enumFromRawValue<AppIgnoreDuration>(toRawValue(duration)), duration);
    }
    EXPECT_EQ(enumFromRawValue<AppIgnoreDuration>(std::string_view("OneDay")), std::nullopt);

    const CalendarArithmetic berlin("Europe/Berlin");
    const Date start = utc(2024y / 1 / 25, 9h);
    EXPECT_EQ(expirationDate(AppIgnoreDuration::twoWeeks, start, berlin), utc(2024y / 2 / 8, 9h));
    EXPECT_EQ(expirationDate(AppIgnoreDuration::sixMonths, start, berlin),
              utc(2024y / 7 / 25, 8h)); // summer time
    // Where the calendar cannot go, the fixed number of seconds applies.
    const Date nearEnd = distantFuture - days(1);
    EXPECT_EQ(expirationDate(AppIgnoreDuration::forever, nearEnd, berlin),
              nearEnd + seconds(630720000));
}

} // namespace
} // namespace veltrane
