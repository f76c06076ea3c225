#pragma once

// The recent-activity rows and the update history of one application, drawn from its operation
// and statistics records. Pure functions of the values passed in: nothing is fetched, stored or
// cached. Titles and source names are localized texts whose keys are their English form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/ApplicationOperationRecordSnapshot.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/OperationDetailParsing.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

// One update that happened, as the history lists it.
struct ApplicationUpdateHistoryEntry {
    // The id of the operation record it was made from.
    std::string id;
    std::string title;
    // The record's detail, trimmed; absent when absent or empty.
    std::optional<std::string> detail;
    // Where the update came from.
    std::string sourceName;
    Date createdAt;
    // 3 for an update the application carried out, 0 for one observed outside it.
    int estimatedMinutesSaved = 0;

    bool operator==(const ApplicationUpdateHistoryEntry&) const = default;
};

struct ApplicationUpdateHistorySummary {
    // Newest first.
    std::vector<ApplicationUpdateHistoryEntry> entries;
    // Entries that are updates carried out by the application.
    std::int64_t successfulInstallCount = 0;
    // Failed download and install operation records of the application, listed or not.
    std::int64_t failedUpdateOperationCount = 0;

    bool operator==(const ApplicationUpdateHistorySummary&) const = default;

    // "No runs" without any run; otherwise the share of successful runs in percent, rounded to the
    // nearest integer (halves away from zero), followed by "%".
    [[nodiscard]] static std::string reliabilityText(std::int64_t successfulCount,
                                                     std::int64_t failedCount);
};

// The two record lists of one application's detail view.
struct ApplicationDetailOperationRecordBuckets {
    std::vector<ApplicationOperationRecordSnapshot> recentActivityRecords;
    std::vector<ApplicationOperationRecordSnapshot> historyRecords;

    bool operator==(const ApplicationDetailOperationRecordBuckets&) const = default;
};

// The platform's standard colours a recent-activity row is tinted with; the views map them.
enum class ApplicationActivityTint { blue, orange, red, cyan, teal, secondary };

// The number of recent records the application detail view asks for.
inline constexpr int applicationDetailRecentRecordLimit = 40;

// --- One operation record ---

// The detail trimmed of white space and line breaks; absent when absent or empty.
[[nodiscard]] std::optional<std::string>
trimmedDetail(const ApplicationOperationRecordSnapshot& record);
// The trimmed detail of a failed record; absent for any other status.
[[nodiscard]] std::optional<std::string>
failureDetail(const ApplicationOperationRecordSnapshot& record);
// "Updated Homebrew formula: wget from 1.21.3 to 1.24.5" for a succeeded install of a Homebrew
// formula or cask whose detail holds that package's "OLD -> NEW" line; absent otherwise.
[[nodiscard]] std::optional<std::string>
homebrewUpdateTitle(const ApplicationOperationRecordSnapshot& record);
// The title of the record's recent-activity row, by kind and status.
[[nodiscard]] std::string activityTitle(const ApplicationOperationRecordSnapshot& record);
// The system symbol name of the row: "clock" for a pending record, else one per kind.
[[nodiscard]] std::string_view activitySymbolName(const ApplicationOperationRecordSnapshot& record);
[[nodiscard]] ApplicationActivityTint
activityTint(const ApplicationOperationRecordSnapshot& record);
// The title of the record as a history entry.
[[nodiscard]] std::string historyTitle(const ApplicationOperationRecordSnapshot& record);

// The old and new version of the line of a Homebrew upgrade output that names the package
// ("==> Upgrading wget 1.21.3 -> 1.24.5"); both must contain a numeric character.
[[nodiscard]] std::optional<VersionTransition>
parseHomebrewVersionTransition(std::string_view detail, std::string_view packageName);

// Where an update came from: the observed kinds' own wording, else the statistics record's known
// channel, else its known source, else the application's channel (its source when the channel is
// unknown).
[[nodiscard]] std::string
historySourceName(const std::optional<ApplicationUpdateStatisticsRecordSnapshot>& statistics,
                  const AppInventoryItem& application);

// --- One application ---

// The update history of one application from its records (in any order).
[[nodiscard]] ApplicationUpdateHistorySummary buildUpdateHistorySummary(
    const AppInventoryItem& application,
    const std::vector<ApplicationOperationRecordSnapshot>& operationRecords,
    const std::vector<ApplicationUpdateStatisticsRecordSnapshot>& statisticsRecords);

// The records of the application (exact id), in the given order, at most `limit` of them (a
// negative limit counts as 0).
[[nodiscard]] std::vector<ApplicationOperationRecordSnapshot>
recentOperationRecords(std::string_view applicationID,
                       const std::vector<ApplicationOperationRecordSnapshot>& records, int limit);

} // namespace veltrane
