#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/IgnoredApplicationRecord.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// How long the user postpones one update offer. The nine timed lengths are the choices of
// "Ignore Update Temporarily"; `untilVersionChanges` is what "Ignore This Update" records. It
// still expires after 20 calendar years, but normally ends earlier because the offer changes.
enum class AppUpdateSnoozeDuration {
    oneDay,
    twoDays,
    fourDays,
    oneWeek,
    twoWeeks,
    oneMonth,
    twoMonths,
    threeMonths,
    sixMonths,
    untilVersionChanges,
};

inline constexpr auto appUpdateSnoozeDurationRawValues =
    makeRawValueTable<AppUpdateSnoozeDuration>({
        {AppUpdateSnoozeDuration::oneDay, "oneDay"},
        {AppUpdateSnoozeDuration::twoDays, "twoDays"},
        {AppUpdateSnoozeDuration::fourDays, "fourDays"},
        {AppUpdateSnoozeDuration::oneWeek, "oneWeek"},
        {AppUpdateSnoozeDuration::twoWeeks, "twoWeeks"},
        {AppUpdateSnoozeDuration::oneMonth, "oneMonth"},
        {AppUpdateSnoozeDuration::twoMonths, "twoMonths"},
        {AppUpdateSnoozeDuration::threeMonths, "threeMonths"},
        {AppUpdateSnoozeDuration::sixMonths, "sixMonths"},
        {AppUpdateSnoozeDuration::untilVersionChanges, "untilVersionChanges"},
    });
inline std::string_view toRawValue(AppUpdateSnoozeDuration value) {
    return appUpdateSnoozeDurationRawValues.toRaw(value);
}
inline std::optional<AppUpdateSnoozeDuration>
fromRawValue(std::string_view raw, std::type_identity<AppUpdateSnoozeDuration>) {
    return appUpdateSnoozeDurationRawValues.fromRaw(raw);
}

// The timed lengths, in menu order.
inline constexpr std::array<AppUpdateSnoozeDuration, 9> appUpdateSnoozeTemporaryCases{
    AppUpdateSnoozeDuration::oneDay,    AppUpdateSnoozeDuration::twoDays,
    AppUpdateSnoozeDuration::fourDays,  AppUpdateSnoozeDuration::oneWeek,
    AppUpdateSnoozeDuration::twoWeeks,  AppUpdateSnoozeDuration::oneMonth,
    AppUpdateSnoozeDuration::twoMonths, AppUpdateSnoozeDuration::threeMonths,
    AppUpdateSnoozeDuration::sixMonths};
// The timed lengths, then `untilVersionChanges`.
inline constexpr std::array<AppUpdateSnoozeDuration, 10> allAppUpdateSnoozeDurations{
    AppUpdateSnoozeDuration::oneDay,    AppUpdateSnoozeDuration::twoDays,
    AppUpdateSnoozeDuration::fourDays,  AppUpdateSnoozeDuration::oneWeek,
    AppUpdateSnoozeDuration::twoWeeks,  AppUpdateSnoozeDuration::oneMonth,
    AppUpdateSnoozeDuration::twoMonths, AppUpdateSnoozeDuration::threeMonths,
    AppUpdateSnoozeDuration::sixMonths, AppUpdateSnoozeDuration::untilVersionChanges};

// "1 Day" ... "6 Months", "Until Version Changes" (localized).
[[nodiscard]] std::string title(AppUpdateSnoozeDuration duration);
// "For " and the title ("For 1 Week"); "Until this update changes" for `untilVersionChanges`.
[[nodiscard]] std::string menuTitle(AppUpdateSnoozeDuration duration);
[[nodiscard]] CalendarStep calendarStep(AppUpdateSnoozeDuration duration);
[[nodiscard]] Date expirationDate(AppUpdateSnoozeDuration duration, Date start,
                                  const CalendarArithmetic& calendar);

// The offer an inventory item shows now, as a snooze sees it: the item's `latestVersion`,
// `latestBuild`, `updateDownloadURL` and the plain label of its `updateStatus`.
struct UpdateOfferFacts {
    std::optional<std::string> latestVersion{};
    std::optional<std::string> latestBuild{};
    std::optional<URL> updateDownloadURL{};
    std::string updateStatusLabel;
};

// One postponed update offer. Active while `expiresAt` lies strictly after the moment asked
// about; a list identifies a record by `applicationID`.
struct AppUpdateSnoozeRecord {
    std::string applicationID;
    std::string bundleIdentifier;
    std::string updateSignature;
    Date createdAt{};
    Date expiresAt{};
    std::optional<std::string> applicationName{};
    std::optional<std::string> installedVersion{};
    std::optional<std::string> latestVersion{};
    std::optional<std::string> latestBuild{};
    std::optional<std::string> durationRawValue{};

    bool operator==(const AppUpdateSnoozeRecord&) const = default;

    // The offer's latest version, latest build, download location and status label joined by
    // "|", nothing trimmed or escaped (an item without an offer gives "|||" and its status).
    [[nodiscard]] static std::string makeUpdateSignature(const UpdateOfferFacts& offer);
    // Whether `record` still covers the offer: an `untilVersionChanges` record while the offered
    // version and build are those it snoozed; any other record while the whole signature is
    // unchanged. Expiry and identity are not looked at.
    [[nodiscard]] static bool appliesToOffer(const AppUpdateSnoozeRecord& record,
                                             const UpdateOfferFacts& offer);
    // The same two rules reading the offer `item` shows now (AppInventoryItemJudgement.cpp).
    [[nodiscard]] static std::string makeUpdateSignature(const AppInventoryItem& item);
    [[nodiscard]] static bool appliesToOffer(const AppUpdateSnoozeRecord& record,
                                             const AppInventoryItem& item);

    [[nodiscard]] bool isActive(Date at) const { return expiresAt > at; }
    // As AppIgnoreRecord::displayName.
    [[nodiscard]] std::string displayName() const;
    // The snoozed version shown: `latestVersion`, else `latestBuild`, when not empty.
    [[nodiscard]] std::optional<std::string> offeredVersionText() const;
    // recordSearchMatches over the display name, bundle identifier, application id, installed
    // version, latest version and latest build.
    [[nodiscard]] bool matchesSearch(std::string_view query) const;
};

void encodeJSON(JSONWriter& writer, const AppUpdateSnoozeRecord& record);
[[nodiscard]] AppUpdateSnoozeRecord decodeJSON(const JSONReader& reader,
                                               std::type_identity<AppUpdateSnoozeRecord>);

// The snooze that covers an item at `at`: the first record in stored order that is active then,
// belongs to the item and still applies to its offer. None when the item has no update to offer
// (`hasAvailableUpdate`), whatever its records say.
[[nodiscard]] std::optional<AppUpdateSnoozeRecord>
activeSnooze(std::span<const AppUpdateSnoozeRecord> records, Date at, bool hasAvailableUpdate,
             const InstallationMatchSubject& item, const UpdateOfferFacts& offer);

// What a snooze records of the inventory item whose offer is postponed.
struct AppUpdateSnoozeItemFacts {
    InstallationMatchSubject identity; // the item's id and bundle identifier, for matching
    std::optional<std::string> name{};
    std::optional<std::string> comparableInstalledVersion{};
    UpdateOfferFacts offer;
};

// The same facts read from an inventory item (AppInventoryItemJudgement.cpp).

// The offer `item` shows now: its latest version and build, download location and status label.
[[nodiscard]] UpdateOfferFacts updateOfferFacts(const AppInventoryItem& item);
// What a snooze of `item` records.
[[nodiscard]] AppUpdateSnoozeItemFacts snoozeItemFacts(const AppInventoryItem& item);
// The snooze that covers `item` at `at` (as above, with `hasAvailableUpdate` asked of the item).
[[nodiscard]] std::optional<AppUpdateSnoozeRecord>
activeSnooze(std::span<const AppUpdateSnoozeRecord> records, Date at, const AppInventoryItem& item,
             const InventoryRuleEnvironment& environment);

// The snooze list in a user-defaults domain; it works as AppIgnoreStore does (no memory, whole
// list rewritten, writers serialised) and posts updateSnoozesDidChangeNotification after every
// saved change.
class AppUpdateSnoozeStore {
public:
    // The key the application keeps its snooze list under in its standard domain.
    static constexpr std::string_view standardKey = "updateSnoozeRecords";

    AppUpdateSnoozeStore(UserDefaults& userDefaults, NotificationCenter& notifications,
                         const Clock& clock, CalendarArithmetic calendar,
                         std::string key = std::string(standardKey));

    [[nodiscard]] UserDefaults& userDefaults() const { return *userDefaults_; }
    [[nodiscard]] const std::string& key() const { return key_; }

    [[nodiscard]] std::vector<AppUpdateSnoozeRecord> loadRecords() const;
    [[nodiscard]] std::vector<AppUpdateSnoozeRecord> activeRecords(Date at) const;
    // Replaces the stored list and announces the change; an empty list resumes every snooze.
    void save(const std::vector<AppUpdateSnoozeRecord>& records) const;

    // Snoozes the item's current offer from now for `duration`: drops every record that has
    // expired by now (of any item) and every record of this item, appends the new one and saves.
    void recordSnooze(const AppUpdateSnoozeItemFacts& item, AppUpdateSnoozeDuration duration) const;
    void recordSnooze(const AppInventoryItem& item, AppUpdateSnoozeDuration duration) const;
    // Removes every record (expired ones too) that belongs to the item, and saves.
    void resumeItem(const InstallationMatchSubject& item) const;
    void resumeItem(const AppInventoryItem& item) const;
    // Removes every record with the same plain identity as `record`, and saves.
    void resumeRecord(const AppUpdateSnoozeRecord& record) const;

private:
    UserDefaults* userDefaults_;
    NotificationCenter* notifications_;
    const Clock* clock_;
    CalendarArithmetic calendar_;
    std::string key_;
};

} // namespace veltrane

template <>
struct std::hash<veltrane::AppUpdateSnoozeRecord> {
    std::size_t operator()(const veltrane::AppUpdateSnoozeRecord& r) const {
        return veltrane::hashFields(r.applicationID, r.bundleIdentifier, r.updateSignature,
                                    r.createdAt, r.expiresAt, r.applicationName, r.installedVersion,
                                    r.latestVersion, r.latestBuild, r.durationRawValue);
    }
};
