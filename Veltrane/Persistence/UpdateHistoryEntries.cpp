#include "Veltrane/Persistence/UpdateHistoryEntries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>

#include <fmt/format.h>

#include "Veltrane/Model/AppInventoryItemPresentation.h"
#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

using Kind = ApplicationOperationKind;
using Status = ApplicationOperationStatus;
using CompletionKind = ApplicationUpdateStatisticsCompletionKind;

constexpr std::string_view homebrewFormulaPrefix = "homebrew-formula:";
constexpr std::string_view homebrewCaskPrefix = "homebrew-cask:";
constexpr std::string_view homebrewOutputArrow = "==>";
constexpr std::string_view versionArrow = " -> ";
// Characters a version token of Homebrew output may be wrapped in.
constexpr std::string_view homebrewVersionWrapping = " \t\n\r:;,()";
constexpr int minutesSavedPerUpdate = 3;

std::optional<Kind> kindOf(const ApplicationOperationRecordSnapshot& record) {
    return fromRawValue(record.operation, std::type_identity<Kind>{});
}

std::optional<Status> statusOf(const ApplicationOperationRecordSnapshot& record) {
    return fromRawValue(record.status, std::type_identity<Status>{});
}

bool isObservedCompletion(std::string_view completionKind) {
    return completionKind == toRawValue(CompletionKind::observedExternalUpdate) ||
           completionKind == toRawValue(CompletionKind::observedHomebrewUpdate);
}

std::string kindTextFailed(const ApplicationOperationRecordSnapshot& record) {
    return localizedFormat("%@ failed", {record.operation});
}

std::string detailOr(const ApplicationOperationRecordSnapshot& record, std::string_view fallback) {
    if (auto detail = trimmedDetail(record)) {
        return *detail;
    }
    return localized(fallback);
}

std::string succeededTitle(const ApplicationOperationRecordSnapshot& record, Kind kind) {
    switch (kind) {
    case Kind::scan:
        return localized("Scanned");
    case Kind::updateCheck:
        return localized("Checked for updates");
    case Kind::observedUpdate:
        return detailOr(record, "Version change detected");
    case Kind::download:
        return localized("Downloaded update");
    case Kind::install:
        if (auto title = homebrewUpdateTitle(record)) {
            return *title;
        }
        return detailOr(record, "Installed update");
    case Kind::backup:
        return detailOr(record, "Backed up app");
    case Kind::restore:
        return detailOr(record, "Restored backup");
    }
    return record.operation;
}

std::string failedTitle(const ApplicationOperationRecordSnapshot& record, Kind kind) {
    switch (kind) {
    case Kind::scan:
        return localized("Scan failed");
    case Kind::updateCheck:
        return localized("Update check failed");
    case Kind::observedUpdate:
        return kindTextFailed(record);
    case Kind::download:
        return localized("Download failed");
    case Kind::install:
        return localized("Install failed");
    case Kind::backup:
        return localized("Backup failed");
    case Kind::restore:
        return localized("Restore failed");
    }
    return kindTextFailed(record);
}

// Trims the wrapping characters from both ends; accepted only with a numeric character left.
std::optional<std::string> cleanedVersionToken(std::string_view token) {
    const std::size_t first = token.find_first_not_of(homebrewVersionWrapping);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t last = token.find_last_not_of(homebrewVersionWrapping);
    std::string cleaned(token.substr(first, last - first + 1));
    if (!containsNumericCharacter(cleaned)) {
        return std::nullopt;
    }
    return cleaned;
}

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos;
         found = text.find(from, start)) {
        result.append(text.substr(start, found - start));
        result.append(to);
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// Whether a record without a statistics record stands for an update the application carried out.
bool isUnrecordedInstallUpdate(const ApplicationOperationRecordSnapshot& record) {
    if (kindOf(record) != Kind::install || statusOf(record) != Status::succeeded) {
        return false;
    }
    const std::optional<std::string> detail = text::trimmed(record.detail.value_or(""));
    if (inferredCompletionKind(detail)) {
        return false;
    }
    return parseVersionTransition(detail).has_value() ||
           parseDestinationVersion(detail).has_value();
}

bool isUpdateWithStatistics(const ApplicationOperationRecordSnapshot& record,
                            const ApplicationUpdateStatisticsRecordSnapshot& statistics) {
    if (isObservedCompletion(statistics.completionKind)) {
        return statusOf(record) == Status::succeeded;
    }
    if (statistics.operation == toRawValue(Kind::install) &&
        statistics.status == toRawValue(Status::succeeded) &&
        statistics.completionKind == toRawValue(CompletionKind::verifiedInstall)) {
        return true;
    }
    return homebrewNoVerifiedChangeTransition(&record, statistics).has_value();
}

} // namespace

std::optional<std::string> trimmedDetail(const ApplicationOperationRecordSnapshot& record) {
    if (!record.detail) {
        return std::nullopt;
    }
    std::string trimmed = text::trimmed(*record.detail);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> failureDetail(const ApplicationOperationRecordSnapshot& record) {
    if (statusOf(record) != Status::failed) {
        return std::nullopt;
    }
    return trimmedDetail(record);
}

std::optional<VersionTransition> parseHomebrewVersionTransition(std::string_view detail,
                                                                std::string_view packageName) {
    const std::string loweredName = text::lowercased(packageName);
    for (const auto& rawLine : detailLines(detail)) {
        const std::string line = text::trimmed(replacingAll(rawLine, homebrewOutputArrow, " "));
        if (text::lowercased(line).find(loweredName) == std::string::npos) {
            continue;
        }
        const std::size_t arrow = line.find(versionArrow);
        if (arrow == std::string::npos) {
            continue;
        }
        const auto before = detailTokens(std::string_view(line).substr(0, arrow), U":");
        const auto after =
            detailTokens(std::string_view(line).substr(arrow + versionArrow.size()), U",)");
        if (before.empty() || after.empty()) {
            continue;
        }
        auto oldVersion = cleanedVersionToken(before.back());
        auto newVersion = cleanedVersionToken(after.front());
        if (oldVersion && newVersion) {
            return VersionTransition{std::move(*oldVersion), std::move(*newVersion)};
        }
    }
    return std::nullopt;
}

std::optional<std::string> homebrewUpdateTitle(const ApplicationOperationRecordSnapshot& record) {
    if (kindOf(record) != Kind::install || statusOf(record) != Status::succeeded) {
        return std::nullopt;
    }
    const auto detail = trimmedDetail(record);
    if (!detail) {
        return std::nullopt;
    }
    std::string_view rest;
    std::string label;
    if (record.applicationID.starts_with(homebrewFormulaPrefix)) {
        rest = std::string_view(record.applicationID).substr(homebrewFormulaPrefix.size());
        label = localized("formula");
    } else if (record.applicationID.starts_with(homebrewCaskPrefix)) {
        rest = std::string_view(record.applicationID).substr(homebrewCaskPrefix.size());
        label = localized("cask");
    } else {
        return std::nullopt;
    }
    std::string name = text::trimmed(rest);
    if (name.empty()) {
        name = record.applicationName;
    }
    const auto transition = parseHomebrewVersionTransition(*detail, name);
    if (!transition) {
        return std::nullopt;
    }
    return localizedFormat("Updated Homebrew %@: %@ from %@ to %@",
                           {label, name, transition->fromVersion, transition->toVersion});
}

std::string activityTitle(const ApplicationOperationRecordSnapshot& record) {
    const auto kind = kindOf(record);
    const auto status = statusOf(record);
    if (!kind) {
        return status == Status::failed ? kindTextFailed(record) : record.operation;
    }
    if (status == Status::succeeded) {
        return succeededTitle(record, *kind);
    }
    if (status == Status::failed) {
        return failedTitle(record, *kind);
    }
    if (status == Status::pending && *kind == Kind::install) {
        return localized("Waiting for update completion");
    }
    return record.operation;
}

std::string_view activitySymbolName(const ApplicationOperationRecordSnapshot& record) {
    if (statusOf(record) == Status::pending) {
        return "clock";
    }
    const auto kind = kindOf(record);
    if (!kind) {
        return "clock";
    }
    switch (*kind) {
    case Kind::scan:
        return "scope";
    case Kind::updateCheck:
        return "arrow.triangle.2.circlepath";
    case Kind::observedUpdate:
        return "clock.arrow.circlepath";
    case Kind::download:
        return "arrow.down.circle";
    case Kind::install:
        return "arrow.down.to.line";
    case Kind::backup:
        return "externaldrive.badge.plus";
    case Kind::restore:
        return "clock.arrow.circlepath";
    }
    return "clock";
}

ApplicationActivityTint activityTint(const ApplicationOperationRecordSnapshot& record) {
    using Tint = ApplicationActivityTint;
    const auto status = statusOf(record);
    if (status == Status::pending) {
        return Tint::orange;
    }
    if (status == Status::failed) {
        return Tint::red;
    }
    const auto kind = kindOf(record);
    if (!kind) {
        return Tint::secondary;
    }
    switch (*kind) {
    case Kind::scan:
        return Tint::blue;
    case Kind::updateCheck:
        return Tint::orange;
    case Kind::observedUpdate:
        return Tint::secondary;
    case Kind::download:
        return Tint::cyan;
    case Kind::install:
        return Tint::secondary;
    case Kind::backup:
        return Tint::teal;
    case Kind::restore:
        return Tint::orange;
    }
    return Tint::secondary;
}

std::string historyTitle(const ApplicationOperationRecordSnapshot& record) {
    const auto kind = kindOf(record);
    if (kind == Kind::observedUpdate) {
        return detailOr(record, "Version change detected");
    }
    if (kind != Kind::install) {
        return activityTitle(record);
    }
    if (auto title = homebrewUpdateTitle(record)) {
        return *title;
    }
    if (auto detail = trimmedDetail(record);
        detail && text::lowercased(*detail).find("updated") != std::string::npos) {
        return *detail;
    }
    return localized("Installed update");
}

std::string
historySourceName(const std::optional<ApplicationUpdateStatisticsRecordSnapshot>& statistics,
                  const AppInventoryItem& application) {
    using Channel = AppInventoryItem::UpdateChannel;
    using Source = AppInventoryItem::Source;
    if (statistics) {
        if (statistics->completionKind == toRawValue(CompletionKind::observedHomebrewUpdate)) {
            return localized("Detected in Homebrew inventory");
        }
        if (statistics->completionKind == toRawValue(CompletionKind::observedExternalUpdate)) {
            return localized("Detected outside Veltrane");
        }
        if (const auto channel =
                fromRawValue(statistics->updateChannel, std::type_identity<Channel>{});
            channel && *channel != Channel::unknown) {
            return localizedTitle(*channel);
        }
        if (const auto source = fromRawValue(statistics->source, std::type_identity<Source>{})) {
            return localizedTitle(*source);
        }
    }
    if (application.updateChannel != Channel::unknown) {
        return localizedTitle(application.updateChannel);
    }
    return localizedTitle(application.source);
}

std::string ApplicationUpdateHistorySummary::reliabilityText(std::int64_t successfulCount,
                                                             std::int64_t failedCount) {
    const std::int64_t total = successfulCount + failedCount;
    if (total < 1) {
        return localized("No runs");
    }
    const double share = static_cast<double>(successfulCount) / static_cast<double>(total) * 100.0;
    return fmt::format("{}%", static_cast<std::int64_t>(std::round(share)));
}

ApplicationUpdateHistorySummary buildUpdateHistorySummary(
    const AppInventoryItem& application,
    const std::vector<ApplicationOperationRecordSnapshot>& operationRecords,
    const std::vector<ApplicationUpdateStatisticsRecordSnapshot>& statisticsRecords) {
    std::vector<const ApplicationOperationRecordSnapshot*> sorted;
    sorted.reserve(operationRecords.size());
    for (const auto& record : operationRecords) {
        sorted.push_back(&record);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->createdAt > b->createdAt; });

    // A later statistics record in the input replaces an earlier one with the same id.
    std::map<std::string_view, const ApplicationUpdateStatisticsRecordSnapshot*> statisticsByID;
    for (const auto& statistics : statisticsRecords) {
        statisticsByID[statistics.id] = &statistics;
    }

    ApplicationUpdateHistorySummary summary;
    for (const auto* record : sorted) {
        const auto found = statisticsByID.find(record->id);
        const ApplicationUpdateStatisticsRecordSnapshot* statistics =
            found != statisticsByID.end() ? found->second : nullptr;
        const bool selected = statistics != nullptr ? isUpdateWithStatistics(*record, *statistics)
                                                    : isUnrecordedInstallUpdate(*record);
        if (!selected) {
            continue;
        }
        const bool observed =
            statistics != nullptr && isObservedCompletion(statistics->completionKind);
        summary.entries.push_back({
            .id = record->id,
            .title = historyTitle(*record),
            .detail = trimmedDetail(*record),
            .sourceName = historySourceName(
                statistics != nullptr
                    ? std::optional<ApplicationUpdateStatisticsRecordSnapshot>(*statistics)
                    : std::nullopt,
                application),
            .createdAt = record->createdAt,
            .estimatedMinutesSaved = observed ? 0 : minutesSavedPerUpdate,
        });
        if (!observed) {
            ++summary.successfulInstallCount;
        }
    }
    for (const auto& record : operationRecords) {
        const auto kind = kindOf(record);
        if ((kind == Kind::download || kind == Kind::install) &&
            statusOf(record) == Status::failed) {
            ++summary.failedUpdateOperationCount;
        }
    }
    return summary;
}

std::vector<ApplicationOperationRecordSnapshot>
recentOperationRecords(std::string_view applicationID,
                       const std::vector<ApplicationOperationRecordSnapshot>& records, int limit) {
    const std::size_t cap = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    std::vector<ApplicationOperationRecordSnapshot> recent;
    for (const auto& record : records) {
        if (recent.size() >= cap) {
            break;
        }
        if (record.applicationID == applicationID) {
            recent.push_back(record);
        }
    }
    return recent;
}

} // namespace veltrane
