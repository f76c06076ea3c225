#include "Veltrane/Model/UpdateSnoozeRecord.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Model/NotificationNames.h"
#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

constexpr std::string_view signatureSeparator = "|";

bool sameBuild(const std::optional<std::string>& snoozed, const std::optional<std::string>& now) {
    if (!snoozed || !now) {
        return !snoozed && !now;
    }
    return *snoozed == *now;
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

} // namespace

std::string title(AppUpdateSnoozeDuration duration) {
    switch (duration) {
    case AppUpdateSnoozeDuration::oneDay:
        return localized("1 Day");
    case AppUpdateSnoozeDuration::twoDays:
        return localized("2 Days");
    case AppUpdateSnoozeDuration::fourDays:
        return localized("4 Days");
    case AppUpdateSnoozeDuration::oneWeek:
        return localized("1 Week");
    case AppUpdateSnoozeDuration::twoWeeks:
        return localized("2 Weeks");
    case AppUpdateSnoozeDuration::oneMonth:
        return localized("1 Month");
    case AppUpdateSnoozeDuration::twoMonths:
        return localized("2 Months");
    case AppUpdateSnoozeDuration::threeMonths:
        return localized("3 Months");
    case AppUpdateSnoozeDuration::sixMonths:
        return localized("6 Months");
    case AppUpdateSnoozeDuration::untilVersionChanges:
        return localized("Until Version Changes");
    }
    return {};
}

std::string menuTitle(AppUpdateSnoozeDuration duration) {
    if (duration == AppUpdateSnoozeDuration::untilVersionChanges) {
        return localized("Until this update changes");
    }
    return localizedFormat(localized("For %@"), {title(duration)});
}

CalendarStep calendarStep(AppUpdateSnoozeDuration duration) {
    // The timed lengths are those of an ignore; "until the version changes" is bounded as an
    // ignore "until resumed" is.
    if (duration == AppUpdateSnoozeDuration::untilVersionChanges) {
        return calendarStep(AppIgnoreDuration::forever);
    }
    const auto timed = fromRawValue(toRawValue(duration), std::type_identity<AppIgnoreDuration>{});
    return calendarStep(*timed);
}

Date expirationDate(AppUpdateSnoozeDuration duration, Date start,
                    const CalendarArithmetic& calendar) {
    return dateAfterCalendarStep(calendarStep(duration), start, calendar);
}

std::string AppUpdateSnoozeRecord::makeUpdateSignature(const UpdateOfferFacts& offer) {
    std::string signature = offer.latestVersion.value_or("");
    signature += signatureSeparator;
    signature += offer.latestBuild.value_or("");
    signature += signatureSeparator;
    if (offer.updateDownloadURL) {
        signature += offer.updateDownloadURL->absoluteString();
    }
    signature += signatureSeparator;
    signature += offer.updateStatusLabel;
    return signature;
}

bool AppUpdateSnoozeRecord::appliesToOffer(const AppUpdateSnoozeRecord& record,
                                           const UpdateOfferFacts& offer) {
    const bool untilVersionChanges =
        record.durationRawValue &&
        *record.durationRawValue == toRawValue(AppUpdateSnoozeDuration::untilVersionChanges);
    if (untilVersionChanges) {
        if (record.latestVersion) {
            if (!offer.latestVersion || *offer.latestVersion != *record.latestVersion) {
                return false;
            }
            return sameBuild(record.latestBuild, offer.latestBuild);
        }
        if (record.latestBuild) {
            // A build-only snooze: any offered version is a different offer.
            return !offer.latestVersion && sameBuild(record.latestBuild, offer.latestBuild);
        }
        // Nothing to compare by version: fall back to the whole signature.
    }
    return makeUpdateSignature(offer) == record.updateSignature;
}

std::string AppUpdateSnoozeRecord::displayName() const {
    return recordDisplayName(applicationName, applicationID, bundleIdentifier);
}

std::optional<std::string> AppUpdateSnoozeRecord::offeredVersionText() const {
    if (latestVersion && !latestVersion->empty()) {
        return latestVersion;
    }
    if (latestBuild && !latestBuild->empty()) {
        return latestBuild;
    }
    return std::nullopt;
}

bool AppUpdateSnoozeRecord::matchesSearch(std::string_view query) const {
    const std::string name = displayName();
    return recordSearchMatches(query,
                               {name, bundleIdentifier, applicationID, view(installedVersion),
                                view(latestVersion), view(latestBuild)});
}

void encodeJSON(JSONWriter& writer, const AppUpdateSnoozeRecord& record) {
    writer.field("applicationID", record.applicationID);
    writer.field("bundleIdentifier", record.bundleIdentifier);
    writer.field("updateSignature", record.updateSignature);
    writer.field("createdAt", record.createdAt);
    writer.field("expiresAt", record.expiresAt);
    writer.field("applicationName", record.applicationName);
    writer.field("installedVersion", record.installedVersion);
    writer.field("latestVersion", record.latestVersion);
    writer.field("latestBuild", record.latestBuild);
    writer.field("durationRawValue", record.durationRawValue);
}

AppUpdateSnoozeRecord decodeJSON(const JSONReader& reader,
                                 std::type_identity<AppUpdateSnoozeRecord>) {
    return {
        .applicationID = reader.field<std::string>("applicationID"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .updateSignature = reader.field<std::string>("updateSignature"),
        .createdAt = reader.field<Date>("createdAt"),
        .expiresAt = reader.field<Date>("expiresAt"),
        .applicationName = reader.optionalField<std::string>("applicationName"),
        .installedVersion = reader.optionalField<std::string>("installedVersion"),
        .latestVersion = reader.optionalField<std::string>("latestVersion"),
        .latestBuild = reader.optionalField<std::string>("latestBuild"),
        .durationRawValue = reader.optionalField<std::string>("durationRawValue"),
    };
}

std::optional<AppUpdateSnoozeRecord> activeSnooze(std::span<const AppUpdateSnoozeRecord> records,
                                                  Date at, bool hasAvailableUpdate,
                                                  const InstallationMatchSubject& item,
                                                  const UpdateOfferFacts& offer) {
    if (!hasAvailableUpdate) {
        return std::nullopt;
    }
    for (const auto& record : records) {
        if (record.isActive(at) &&
            ObsidianPluginInstallationIdentity::matches(item, record.applicationID,
                                                        record.bundleIdentifier) &&
            AppUpdateSnoozeRecord::appliesToOffer(record, offer)) {
            return record;
        }
    }
    return std::nullopt;
}

AppUpdateSnoozeStore::AppUpdateSnoozeStore(UserDefaults& userDefaults,
                                           NotificationCenter& notifications, const Clock& clock,
                                           CalendarArithmetic calendar, std::string key)
    : userDefaults_(&userDefaults)
    , notifications_(&notifications)
    , clock_(&clock)
    , calendar_(std::move(calendar))
    , key_(std::move(key)) {}

std::vector<AppUpdateSnoozeRecord> AppUpdateSnoozeStore::loadRecords() const {
    return record_list_detail::load<AppUpdateSnoozeRecord>(*userDefaults_, key_);
}

std::vector<AppUpdateSnoozeRecord> AppUpdateSnoozeStore::activeRecords(Date at) const {
    auto records = loadRecords();
    std::erase_if(records,
                  [&](const AppUpdateSnoozeRecord& record) { return !record.isActive(at); });
    return records;
}

void AppUpdateSnoozeStore::save(const std::vector<AppUpdateSnoozeRecord>& records) const {
    record_list_detail::save(*userDefaults_, key_, records, *notifications_,
                             updateSnoozesDidChangeNotification);
}

void AppUpdateSnoozeStore::recordSnooze(const AppUpdateSnoozeItemFacts& item,
                                        AppUpdateSnoozeDuration duration) const {
    const Date now = clock_->now();
    AppUpdateSnoozeRecord record{
        .applicationID = item.identity.applicationID,
        .bundleIdentifier = item.identity.bundleIdentifier,
        .updateSignature = AppUpdateSnoozeRecord::makeUpdateSignature(item.offer),
        .createdAt = now,
        .expiresAt = expirationDate(duration, now, calendar_),
        .applicationName = item.name,
        .installedVersion = item.comparableInstalledVersion,
        .latestVersion = item.offer.latestVersion,
        .latestBuild = item.offer.latestBuild,
        .durationRawValue = std::string(toRawValue(duration)),
    };
    auto records = activeRecords(now);
    std::erase_if(records, [&](const AppUpdateSnoozeRecord& stored) {
        return ObsidianPluginInstallationIdentity::matches(item.identity, stored.applicationID,
                                                           stored.bundleIdentifier);
    });
    records.push_back(std::move(record));
    save(records);
}

void AppUpdateSnoozeStore::resumeItem(const InstallationMatchSubject& item) const {
    auto records = loadRecords();
    std::erase_if(records, [&](const AppUpdateSnoozeRecord& stored) {
        return ObsidianPluginInstallationIdentity::matches(item, stored.applicationID,
                                                           stored.bundleIdentifier);
    });
    save(records);
}

void AppUpdateSnoozeStore::resumeRecord(const AppUpdateSnoozeRecord& record) const {
    auto records = loadRecords();
    std::erase_if(records, [&](const AppUpdateSnoozeRecord& stored) {
        return hasSamePlainIdentity(stored.applicationID, stored.bundleIdentifier,
                                    record.applicationID, record.bundleIdentifier);
    });
    save(records);
}

} // namespace veltrane
