#include "Veltrane/Model/IgnoredApplicationRecord.h"

#include <algorithm>
#include <utility>

#include "Veltrane/Model/NotificationNames.h"
#include "Veltrane/Services/BundlePaths.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Extensions (lower-cased) of audio plug-in bundles.
constexpr std::array<std::string_view, 5> pluginExtensions{"vst", "vst3", "component", "clap",
                                                           "aaxplugin"};
constexpr std::string_view audioPluginIDPrefix = "audio-plugin:";
constexpr std::array<std::string_view, 2> packageIDPrefixes{"homebrew-formula:", "homebrew-cask:"};
constexpr std::array<std::string_view, 2> componentIDPrefixes{"adobe-component:",
                                                              "android-component:"};
constexpr std::string_view softwareUpdateComponentPrefix = "com.apple.softwareupdate.component.";
constexpr std::string_view sectionIdentifierPrefix = "ignored.";

// The last component of a text read as a file path; trailing slashes do not count.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) {
        return path;
    }
    return path.substr(slash + 1);
}

// Position of the dot that starts the extension of a path component; a leading dot names a
// hidden file, not an extension.
std::size_t extensionDot(std::string_view component) {
    const auto dot = component.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

std::string_view pathExtension(std::string_view path) {
    const auto component = lastPathComponent(path);
    const auto dot = extensionDot(component);
    return dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
}

bool hasPluginExtension(std::string_view path) {
    const auto extension = text::lowercased(pathExtension(path));
    return std::find(pluginExtensions.begin(), pluginExtensions.end(), extension) !=
           pluginExtensions.end();
}

template <std::size_t N>
bool startsWithAny(std::string_view text, const std::array<std::string_view, N>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

std::string comparableBundleIdentifier(std::string_view bundleIdentifier) {
    return text::lowercased(text::trimmed(bundleIdentifier));
}

} // namespace

std::string title(AppIgnoreCategory category) {
    switch (category) {
    case AppIgnoreCategory::applications:
        return localized("Apps");
    case AppIgnoreCategory::packages:
        return localized("Packages");
    case AppIgnoreCategory::plugins:
        return localized("Plugins");
    case AppIgnoreCategory::components:
        return localized("Software Components");
    }
    return localized("Apps");
}

std::string sectionIdentifier(AppIgnoreCategory category) {
    switch (category) {
    case AppIgnoreCategory::applications:
        return std::string(sectionIdentifierPrefix) + "apps";
    case AppIgnoreCategory::packages:
        return std::string(sectionIdentifierPrefix) + "packages";
    case AppIgnoreCategory::plugins:
        return std::string(sectionIdentifierPrefix) + "plugins";
    case AppIgnoreCategory::components:
        return std::string(sectionIdentifierPrefix) + "components";
    }
    return std::string(sectionIdentifierPrefix) + "apps";
}

AppIgnoreCategory ignoreCategoryFor(const IgnoreCategoryFacts& item) {
    if (item.id.starts_with(audioPluginIDPrefix) || item.inPluginsUpdateCategory ||
        hasPluginExtension(item.path)) {
        return AppIgnoreCategory::plugins;
    }
    if (item.inComponentsUpdateCategory || item.inMacOSUpdateCategory) {
        return AppIgnoreCategory::components;
    }
    if (item.inFormulaeUpdateCategory || item.inPackagesUpdateCategory) {
        return AppIgnoreCategory::packages;
    }
    return AppIgnoreCategory::applications;
}

Date dateAfterCalendarStep(const CalendarStep& step, Date start,
                           const CalendarArithmetic& calendar) {
    if (auto date = calendar.adding(step.unit, step.amount, start)) {
        return *date;
    }
    const auto fallback = std::chrono::duration_cast<Date::duration>(step.fallback);
    if (fallback > Date::duration::zero() && start > Date::max() - fallback) {
        return Date::max();
    }
    return start + fallback;
}

std::string title(AppIgnoreDuration duration) {
    switch (duration) {
    case AppIgnoreDuration::oneDay:
        return localized("1 Day");
    case AppIgnoreDuration::twoDays:
        return localized("2 Days");
    case AppIgnoreDuration::fourDays:
        return localized("4 Days");
    case AppIgnoreDuration::oneWeek:
        return localized("1 Week");
    case AppIgnoreDuration::twoWeeks:
        return localized("2 Weeks");
    case AppIgnoreDuration::oneMonth:
        return localized("1 Month");
    case AppIgnoreDuration::twoMonths:
        return localized("2 Months");
    case AppIgnoreDuration::threeMonths:
        return localized("3 Months");
    case AppIgnoreDuration::sixMonths:
        return localized("6 Months");
    case AppIgnoreDuration::forever:
        return localized("Until I Resume It");
    }
    return {};
}

std::string menuTitle(AppIgnoreDuration duration) {
    if (duration == AppIgnoreDuration::forever) {
        return localized("Until I resume it");
    }
    return localizedFormat(localized("For %@"), {title(duration)});
}

CalendarStep calendarStep(AppIgnoreDuration duration) {
    using std::chrono::seconds;
    switch (duration) {
    case AppIgnoreDuration::oneDay:
        return {CalendarUnit::day, 1, seconds(86400)};
    case AppIgnoreDuration::twoDays:
        return {CalendarUnit::day, 2, seconds(172800)};
    case AppIgnoreDuration::fourDays:
        return {CalendarUnit::day, 4, seconds(345600)};
    case AppIgnoreDuration::oneWeek:
        return {CalendarUnit::day, 7, seconds(604800)};
    case AppIgnoreDuration::twoWeeks:
        return {CalendarUnit::day, 14, seconds(1209600)};
    case AppIgnoreDuration::oneMonth:
        return {CalendarUnit::month, 1, seconds(2592000)};
    case AppIgnoreDuration::twoMonths:
        return {CalendarUnit::month, 2, seconds(5184000)};
    case AppIgnoreDuration::threeMonths:
        return {CalendarUnit::month, 3, seconds(7776000)};
    case AppIgnoreDuration::sixMonths:
        return {CalendarUnit::month, 6, seconds(15552000)};
    case AppIgnoreDuration::forever:
        return {CalendarUnit::year, 20, seconds(630720000)};
    }
    return {CalendarUnit::day, 1, seconds(86400)};
}

Date expirationDate(AppIgnoreDuration duration, Date start, const CalendarArithmetic& calendar) {
    return dateAfterCalendarStep(calendarStep(duration), start, calendar);
}

std::string recordDisplayName(const std::optional<std::string>& applicationName,
                              std::string_view applicationID, std::string_view bundleIdentifier) {
    if (applicationName && !applicationName->empty()) {
        return *applicationName;
    }
    auto component = lastPathComponent(applicationID);
    if (const auto dot = extensionDot(component); dot != std::string_view::npos) {
        component = component.substr(0, dot);
    }
    if (!component.empty()) {
        return std::string(component);
    }
    return std::string(bundleIdentifier);
}

std::string AppIgnoreRecord::displayName() const {
    return recordDisplayName(applicationName, applicationID, bundleIdentifier);
}

AppIgnoreCategory AppIgnoreRecord::resolvedCategory() const {
    if (assetCategory) {
        return *assetCategory;
    }
    if (applicationID.starts_with(audioPluginIDPrefix) || hasPluginExtension(applicationID)) {
        return AppIgnoreCategory::plugins;
    }
    if (startsWithAny(applicationID, packageIDPrefixes)) {
        return AppIgnoreCategory::packages;
    }
    if (startsWithAny(applicationID, componentIDPrefixes) ||
        bundleIdentifier.starts_with(softwareUpdateComponentPrefix)) {
        return AppIgnoreCategory::components;
    }
    return AppIgnoreCategory::applications;
}

void encodeJSON(JSONWriter& writer, const AppIgnoreRecord& record) {
    writer.field("applicationID", record.applicationID);
    writer.field("bundleIdentifier", record.bundleIdentifier);
    writer.field("createdAt", record.createdAt);
    writer.field("expiresAt", record.expiresAt);
    writer.field("applicationName", record.applicationName);
    writer.field("installedVersion", record.installedVersion);
    writer.field("durationRawValue", record.durationRawValue);
    writer.field("assetCategory", record.assetCategory);
}

AppIgnoreRecord decodeJSON(const JSONReader& reader, std::type_identity<AppIgnoreRecord>) {
    return {
        .applicationID = reader.field<std::string>("applicationID"),
        .bundleIdentifier = reader.field<std::string>("bundleIdentifier"),
        .createdAt = reader.field<Date>("createdAt"),
        .expiresAt = reader.field<Date>("expiresAt"),
        .applicationName = reader.optionalField<std::string>("applicationName"),
        .installedVersion = reader.optionalField<std::string>("installedVersion"),
        .durationRawValue = reader.optionalField<std::string>("durationRawValue"),
        .assetCategory = reader.optionalField<AppIgnoreCategory>("assetCategory"),
    };
}

bool recordSearchMatches(std::string_view query,
                         std::initializer_list<std::optional<std::string_view>> texts) {
    const auto needle = text::trimmed(query);
    if (needle.empty()) {
        return true;
    }
    return std::any_of(texts.begin(), texts.end(), [&](const std::optional<std::string_view>& t) {
        return t && text::containsIgnoringCaseAndDiacritics(*t, needle);
    });
}

bool hasSamePlainIdentity(std::string_view applicationID, std::string_view bundleIdentifier,
                          std::string_view otherApplicationID,
                          std::string_view otherBundleIdentifier) {
    return comparableBundleIdentifier(bundleIdentifier) ==
               comparableBundleIdentifier(otherBundleIdentifier) &&
           normalizedApplicationBundleURL(applicationID) ==
               normalizedApplicationBundleURL(otherApplicationID);
}

AppIgnoreStore::AppIgnoreStore(UserDefaults& userDefaults, NotificationCenter& notifications,
                               const Clock& clock, CalendarArithmetic calendar, std::string key)
    : userDefaults_(&userDefaults)
    , notifications_(&notifications)
    , clock_(&clock)
    , calendar_(std::move(calendar))
    , key_(std::move(key)) {}

std::vector<AppIgnoreRecord> AppIgnoreStore::loadRecords() const {
    return record_list_detail::load<AppIgnoreRecord>(*userDefaults_, key_);
}

std::vector<AppIgnoreRecord> AppIgnoreStore::activeRecords(Date at) const {
    auto records = loadRecords();
    std::erase_if(records, [&](const AppIgnoreRecord& record) { return !record.isActive(at); });
    return records;
}

void AppIgnoreStore::save(const std::vector<AppIgnoreRecord>& records) const {
    record_list_detail::save(*userDefaults_, key_, records, *notifications_,
                             ignoredApplicationsDidChangeNotification);
}

void AppIgnoreStore::ignore(const AppIgnoreItemFacts& item, AppIgnoreDuration duration) const {
    const Date now = clock_->now();
    AppIgnoreRecord record{
        .applicationID = item.identity.applicationID,
        .bundleIdentifier = item.identity.bundleIdentifier,
        .createdAt = now,
        .expiresAt = expirationDate(duration, now, calendar_),
        .applicationName = item.name,
        .installedVersion = item.comparableInstalledVersion,
        .durationRawValue = std::string(toRawValue(duration)),
        .assetCategory = item.category,
    };
    auto records = activeRecords(now);
    std::erase_if(records, [&](const AppIgnoreRecord& stored) {
        return ObsidianPluginInstallationIdentity::matches(item.identity, stored.applicationID,
                                                           stored.bundleIdentifier);
    });
    records.push_back(std::move(record));
    save(records);
}

void AppIgnoreStore::resumeItem(const InstallationMatchSubject& item) const {
    auto records = loadRecords();
    std::erase_if(records, [&](const AppIgnoreRecord& stored) {
        return ObsidianPluginInstallationIdentity::matches(item, stored.applicationID,
                                                           stored.bundleIdentifier);
    });
    save(records);
}

void AppIgnoreStore::resumeRecord(const AppIgnoreRecord& record) const {
    auto records = loadRecords();
    std::erase_if(records, [&](const AppIgnoreRecord& stored) {
        return hasSamePlainIdentity(stored.applicationID, stored.bundleIdentifier,
                                    record.applicationID, record.bundleIdentifier);
    });
    save(records);
}

void AppIgnoreStore::removeRecords(AppIgnoreCategory category) const {
    auto records = loadRecords();
    std::erase_if(records, [&](const AppIgnoreRecord& stored) {
        return stored.resolvedCategory() == category;
    });
    save(records);
}

bool AppIgnoreStore::assignMissingCategories(
    std::span<const CategorizedInventoryIdentity> inventory) const {
    if (inventory.empty()) {
        return false;
    }
    auto records = loadRecords();
    bool changed = false;
    for (auto& record : records) {
        if (record.assetCategory) {
            continue;
        }
        const auto item = std::find_if(
            inventory.begin(), inventory.end(), [&](const CategorizedInventoryIdentity& candidate) {
                return hasSamePlainIdentity(record.applicationID, record.bundleIdentifier,
                                            candidate.applicationID, candidate.bundleIdentifier);
            });
        if (item != inventory.end()) {
            record.assetCategory = item->category;
            changed = true;
        }
    }
    if (changed) {
        save(records);
    }
    return changed;
}

} // namespace veltrane
