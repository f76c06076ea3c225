#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/ObsidianPluginInstallationIdentity.h"
#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Support/CalendarArithmetic.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSON.h"
#include "Veltrane/Support/NotificationCenter.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// The groups under which ignored items are listed, each with its own Ignored page.
enum class AppIgnoreCategory { applications, packages, plugins, components };

inline constexpr auto appIgnoreCategoryRawValues = makeRawValueTable<AppIgnoreCategory>({
    {AppIgnoreCategory::applications, "applications"},
    {AppIgnoreCategory::packages, "packages"},
    {AppIgnoreCategory::plugins, "plugins"},
    {AppIgnoreCategory::components, "components"},
});
inline std::string_view toRawValue(AppIgnoreCategory value) {
    return appIgnoreCategoryRawValues.toRaw(value);
}
inline std::optional<AppIgnoreCategory> fromRawValue(std::string_view raw,
                                                     std::type_identity<AppIgnoreCategory>) {
    return appIgnoreCategoryRawValues.fromRaw(raw);
}

inline constexpr std::array<AppIgnoreCategory, 4> allAppIgnoreCategories{
    AppIgnoreCategory::applications, AppIgnoreCategory::packages, AppIgnoreCategory::plugins,
    AppIgnoreCategory::components};

// "Apps", "Packages", "Plugins", "Software Components" (localized).
[[nodiscard]] std::string title(AppIgnoreCategory category);
// "ignored.apps", "ignored.packages", "ignored.plugins", "ignored.components".
[[nodiscard]] std::string sectionIdentifier(AppIgnoreCategory category);

// What placing an inventory item under an ignore category reads of it: its `id` and `path`, and
// in which update categories the update-category rule places it.
struct IgnoreCategoryFacts {
    std::string id;
    std::string path;
    bool inPluginsUpdateCategory = false;
    bool inComponentsUpdateCategory = false;
    bool inMacOSUpdateCategory = false;
    bool inFormulaeUpdateCategory = false;
    bool inPackagesUpdateCategory = false;
};

// The category of an item that is being ignored (first rule that applies): an "audio-plugin:" id,
// the plug-ins update category or a plug-in file extension of its path give `plugins`; the
// components or macOS update categories `components`; the formulae or packages update categories
// `packages`; anything else `applications`.
[[nodiscard]] AppIgnoreCategory ignoreCategoryFor(const IgnoreCategoryFacts& item);

// A length of time a calendar step describes, with the fixed number of seconds used when the
// calendar cannot take the step.
struct CalendarStep {
    CalendarUnit unit = CalendarUnit::day;
    int amount = 0;
    std::chrono::seconds fallback{0};
};

// `step` taken from `start` in `calendar`; start plus the fallback seconds when the calendar
// cannot produce the date.
[[nodiscard]] Date dateAfterCalendarStep(const CalendarStep& step, Date start,
                                         const CalendarArithmetic& calendar);

// The lengths of time the user can ignore an item for. `forever` is 20 calendar years, not an
// open end, so its records still expire.
enum class AppIgnoreDuration {
    oneDay,
    twoDays,
    fourDays,
    oneWeek,
    twoWeeks,
    oneMonth,
    twoMonths,
    threeMonths,
    sixMonths,
    forever,
};

inline constexpr auto appIgnoreDurationRawValues = makeRawValueTable<AppIgnoreDuration>({
    {AppIgnoreDuration::oneDay, "oneDay"},
    {AppIgnoreDuration::twoDays, "twoDays"},
    {AppIgnoreDuration::fourDays, "fourDays"},
    {AppIgnoreDuration::oneWeek, "oneWeek"},
    {AppIgnoreDuration::twoWeeks, "twoWeeks"},
    {AppIgnoreDuration::oneMonth, "oneMonth"},
    {AppIgnoreDuration::twoMonths, "twoMonths"},
    {AppIgnoreDuration::threeMonths, "threeMonths"},
    {AppIgnoreDuration::sixMonths, "sixMonths"},
    {AppIgnoreDuration::forever, "forever"},
});
inline std::string_view toRawValue(AppIgnoreDuration value) {
    return appIgnoreDurationRawValues.toRaw(value);
}
inline std::optional<AppIgnoreDuration> fromRawValue(std::string_view raw,
                                                     std::type_identity<AppIgnoreDuration>) {
    return appIgnoreDurationRawValues.fromRaw(raw);
}

inline constexpr std::array<AppIgnoreDuration, 10> allAppIgnoreDurations{
    AppIgnoreDuration::oneDay,    AppIgnoreDuration::twoDays,     AppIgnoreDuration::fourDays,
    AppIgnoreDuration::oneWeek,   AppIgnoreDuration::twoWeeks,    AppIgnoreDuration::oneMonth,
    AppIgnoreDuration::twoMonths, AppIgnoreDuration::threeMonths, AppIgnoreDuration::sixMonths,
    AppIgnoreDuration::forever};

// "1 Day" ... "6 Months", "Until I Resume It" (localized).
[[nodiscard]] std::string title(AppIgnoreDuration duration);
// "For " and the title ("For 2 Weeks"); "Until I resume it" for `forever` (localized).
[[nodiscard]] std::string menuTitle(AppIgnoreDuration duration);
[[nodiscard]] CalendarStep calendarStep(AppIgnoreDuration duration);
// When an ignore of this length that starts at `start` ends in `calendar`.
[[nodiscard]] Date expirationDate(AppIgnoreDuration duration, Date start,
                                  const CalendarArithmetic& calendar);

// One ignored item. Active while `expiresAt` lies strictly after the moment asked about; a list
// identifies a record by `applicationID`.
struct AppIgnoreRecord {
    std::string applicationID;
    std::string bundleIdentifier;
    Date createdAt{};
    Date expiresAt{};
    std::optional<std::string> applicationName{};
    std::optional<std::string> installedVersion{};
    std::optional<std::string> durationRawValue{};
    std::optional<AppIgnoreCategory> assetCategory{};

    bool operator==(const AppIgnoreRecord&) const = default;

    [[nodiscard]] bool isActive(Date at) const { return expiresAt > at; }
    // The name shown for the record (see recordDisplayName).
    [[nodiscard]] std::string displayName() const;
    // The stored category, or one derived from the identifiers of a record stored without it.
    [[nodiscard]] AppIgnoreCategory resolvedCategory() const;
};

void encodeJSON(JSONWriter& writer, const AppIgnoreRecord& record);
[[nodiscard]] AppIgnoreRecord decodeJSON(const JSONReader& reader,
                                         std::type_identity<AppIgnoreRecord>);

// The name shown for a stored ignore or snooze: the application name when present and not empty
// (not trimmed); else the last path component of the application id with its extension removed,
// when not empty ("/Applications/Example.app" gives "Example"); else the bundle identifier.
[[nodiscard]] std::string recordDisplayName(const std::optional<std::string>& applicationName,
                                            std::string_view applicationID,
                                            std::string_view bundleIdentifier);

// Whether a search query finds a record among its texts: true for a query that is blank after
// trimming; otherwise true when a present text contains the trimmed query, ignoring case and
// diacritics. Absent texts are skipped.
[[nodiscard]] bool
recordSearchMatches(std::string_view query,
                    std::initializer_list<std::optional<std::string_view>> texts);

// Whether two stored identities are the same by plain identity: equal texts after
// `normalizedApplicationBundleURL` of the application ids (exact comparison) and equal bundle
// identifiers after trimming and lower-casing. Unlike ObsidianPluginInstallationIdentity::matches
// it knows no older-form ids.
[[nodiscard]] bool hasSamePlainIdentity(std::string_view applicationID,
                                        std::string_view bundleIdentifier,
                                        std::string_view otherApplicationID,
                                        std::string_view otherBundleIdentifier);

// What an ignore records of the inventory item being ignored.
struct AppIgnoreItemFacts {
    InstallationMatchSubject identity; // the item's id and bundle identifier, for matching
    std::optional<std::string> name{};
    std::optional<std::string> comparableInstalledVersion{};
    AppIgnoreCategory category = AppIgnoreCategory::applications;
};

// An inventory item as `assignMissingCategories` sees it: its identity and its ignore category.
struct CategorizedInventoryIdentity {
    std::string applicationID; // the item's `id`
    std::string bundleIdentifier;
    AppIgnoreCategory category = AppIgnoreCategory::applications;
};

// The same facts read from an inventory item (AppInventoryItemJudgement.cpp).

// What matching a stored ignore or snooze to `item` reads of it.
[[nodiscard]] InstallationMatchSubject installationMatchSubject(const AppInventoryItem& item);
// The item's id, path and update categories.
[[nodiscard]] IgnoreCategoryFacts ignoreCategoryFacts(const AppInventoryItem& item);
// The category an ignore of `item` is listed under.
[[nodiscard]] AppIgnoreCategory ignoreCategoryFor(const AppInventoryItem& item);
// What an ignore of `item` records: its identity, name, comparable installed version, category.
[[nodiscard]] AppIgnoreItemFacts ignoreItemFacts(const AppInventoryItem& item);
// The item's id, bundle identifier and ignore category.
[[nodiscard]] CategorizedInventoryIdentity
categorizedInventoryIdentity(const AppInventoryItem& item);

namespace record_list_detail {

// A list of records kept as the UTF-8 bytes of one JSON array, stored as a data value. A missing
// value, a value of another type or bytes that do not decode (any bad element) read as an empty
// list, with nothing logged: the next write replaces it (see save).
template <class Record>
[[nodiscard]] std::vector<Record> load(const UserDefaults& userDefaults, std::string_view key) {
    const auto data = userDefaults.dataForKey(key);
    if (!data) {
        return {};
    }
    try {
        return decodeFromData<std::vector<Record>>(*data);
    } catch (const JSONDecodingError&) {
        return {};
    }
}

// Where a stored value that could not be read is kept when a new list replaces it.
[[nodiscard]] inline std::string unreadableCopyKey(std::string_view key) {
    return std::string(key) + ".unreadable";
}

// Replaces the stored list and then posts `notification`. A list that cannot be encoded is not
// written and nothing is posted.
//
// A stored value that does not read as a list (written by a newer version, say) reads as empty,
// but is not thrown away unseen: before the new list replaces it, it is kept under
// unreadableCopyKey(key), replacing an older copy.
template <class Record>
void save(UserDefaults& userDefaults, std::string_view key, const std::vector<Record>& records,
          const NotificationCenter& notifications, std::string_view notification) {
    Data bytes;
    try {
        bytes = encodeToData(records);
    } catch (const JSONEncodingError&) {
        return;
    }
    if (auto stored = userDefaults.objectForKey(key)) {
        bool readable = false;
        if (const Data* data = stored->asData()) {
            try {
                (void)decodeFromData<std::vector<Record>>(*data);
                readable = true;
            } catch (const JSONDecodingError&) {
            }
        }
        if (!readable) {
            userDefaults.set(unreadableCopyKey(key), std::move(*stored));
        }
    }
    userDefaults.set(key, PropertyListValue(std::move(bytes)));
    notifications.post(notification);
}

} // namespace record_list_detail

// The ignore list in a user-defaults domain. It keeps nothing in memory: every operation reads
// the stored list afresh and writes the whole list back, then posts
// ignoredApplicationsDidChangeNotification. Writers of one key must be serialised (the
// application writes from the main thread); readers on other threads only call activeRecords.
class AppIgnoreStore {
public:
    // The key the application keeps its ignore list under in its standard domain.
    static constexpr std::string_view standardKey = "ignoredApplicationRecords";

    // `clock` gives the moment of a new ignore; `calendar` the user's calendar for its expiry.
    AppIgnoreStore(UserDefaults& userDefaults, NotificationCenter& notifications,
                   const Clock& clock, CalendarArithmetic calendar,
                   std::string key = std::string(standardKey));

    [[nodiscard]] UserDefaults& userDefaults() const { return *userDefaults_; }
    [[nodiscard]] const std::string& key() const { return key_; }

    // Every stored record, expired ones included, in stored order.
    [[nodiscard]] std::vector<AppIgnoreRecord> loadRecords() const;
    // The stored records whose `expiresAt` lies strictly after `at`, in stored order.
    [[nodiscard]] std::vector<AppIgnoreRecord> activeRecords(Date at) const;
    // Replaces the stored list and announces the change.
    void save(const std::vector<AppIgnoreRecord>& records) const;

    // Ignores the item from now for `duration`: drops every record that has expired by now (of
    // any item) and every record of this item, then appends the new one and saves.
    void ignore(const AppIgnoreItemFacts& item, AppIgnoreDuration duration) const;
    // Removes every record (expired ones too) that belongs to the item, and saves.
    void resumeItem(const InstallationMatchSubject& item) const;
    // Removes every record with the same plain identity as `record`, and saves.
    void resumeRecord(const AppIgnoreRecord& record) const;
    // Removes every record whose resolved category is `category`, and saves.
    void removeRecords(AppIgnoreCategory category) const;
    // Gives each record stored without a category the category of the first inventory item with
    // the same plain identity. Saves and answers true only when a record received one.
    bool assignMissingCategories(std::span<const CategorizedInventoryIdentity> inventory) const;

    // The same operations given inventory items.
    void ignore(const AppInventoryItem& item, AppIgnoreDuration duration) const;
    void resumeItem(const AppInventoryItem& item) const;
    // Takes any range of items (a braced list still means the identities above).
    template <std::ranges::input_range Inventory>
    requires std::same_as<std::ranges::range_value_t<Inventory>, AppInventoryItem>
    bool assignMissingCategories(const Inventory& inventory) const {
        std::vector<CategorizedInventoryIdentity> identities;
        for (const auto& item : inventory) {
            identities.push_back(categorizedInventoryIdentity(item));
        }
        return assignMissingCategories(std::span<const CategorizedInventoryIdentity>(identities));
    }

private:
    UserDefaults* userDefaults_;
    NotificationCenter* notifications_;
    const Clock* clock_;
    CalendarArithmetic calendar_;
    std::string key_;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::AppIgnoreRecord> {
    std::size_t operator()(const veltrane::AppIgnoreRecord& r) const {
        return veltrane::hashFields(r.applicationID, r.bundleIdentifier, r.createdAt, r.expiresAt,
                                    r.applicationName, r.installedVersion, r.durationRawValue,
                                    r.assetCategory);
    }
};
