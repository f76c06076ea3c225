#pragma once

// Record-level writes on one unit of work: one application record, operation records with their
// statistics and release-notes captures, the cleanup of pending install intents, pruning and the
// two clear actions of the history and statistics pages.
//
// None of these makes or discards a context: the caller owns it. Functions with a `save` flag
// save it only when asked (and, where said, only when something was written); the others never
// save. Any fetch, insert, delete or save error is thrown as it is, and what was written before
// it stays in the context, so a caller that needs all or nothing discards (rolls back) the
// context.

#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/ApplicationOperationPersistenceRequest.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Persistence/StoredRecords.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

// The cap that keeps every operation record: nothing is ever pruned with it.
inline constexpr std::size_t unlimitedOperationRecords = std::numeric_limits<std::size_t>::max();

// The longest release-notes summary a capture keeps, in user-perceived characters.
inline constexpr std::size_t releaseNotesSummaryCharacterLimit = 4000;

// Creates or updates the item's application record, its error texts redacted first. Returns
// false, writing and saving nothing, when the record already holds what the item would write and
// is installed; otherwise true, and the record's first-seen date stays while its last-seen and
// updated dates take `seenAt`. Saves when `save` and something was written.
bool upsertApplication(const AppInventoryItem& item, Date seenAt, bool save, ModelContext& context);

// The release-notes capture of one operation (not inserted): identity fields from the item (an
// empty team identifier when it has none); the summary and source link only when `version` is
// the item's offered version (its latest version, else its general-availability release) and
// `build` is empty or the offered build; the feed link always. The summary is trimmed and cut to
// releaseNotesSummaryCharacterLimit characters; an empty one counts as none.
[[nodiscard]] StoredApplicationReleaseNotes
makeReleaseNotesCapture(std::string id, const AppInventoryItem& item, std::string version,
                        std::string build, Date capturedAt);

// Records each request in order. A request whose `operationRecordID` is already stored is skipped
// whole. Otherwise: the operation record (its detail redacted); for a download, install or
// observed update a release-notes capture, its summary taken from the newest earlier capture of
// the same application, version and build when the item has none; the statistics record when the
// request has statistics metadata; the cleanup of the request's pending install intents. Then
// prunes to `maxStoredOperationRecords` unless it is unlimited, and saves when `save`.
void insertOperationRecords(const std::vector<ApplicationOperationPersistenceRequest>& requests,
                            bool save, ModelContext& context,
                            std::size_t maxStoredOperationRecords);

// Deletes the operation records (with their companions) of the pending install intents the
// cleanup selects. Saves when `save` and an operation record was deleted.
void removeMatchingPendingInstallRecords(const PendingUpdateCompletionIntentCleanup& cleanup,
                                         bool save, ModelContext& context);

// Deletes the operation records with these ids, then their statistics records and release-notes
// captures. Saves when `save` and an operation record was deleted. Returns the number of
// operation records deleted.
int deleteOperationRecords(const std::set<std::string>& ids, bool save, ModelContext& context);

// Deletes the release-notes captures and statistics records with these ids. Never saves.
void deleteOperationCompanions(const std::set<std::string>& ids, ModelContext& context);

// Keeps the `maxStoredOperationRecords` newest operation records (by creation date; among equal
// dates the earlier written counts as newer) and deletes the rest with their companions. Never
// saves. Returns the number deleted.
int pruneOperationRecords(std::size_t maxStoredOperationRecords, ModelContext& context);

// Deletes every operation record, statistics record and release-notes capture; saves when
// anything was deleted. Returns the number of operation records deleted.
int clearOperationHistory(ModelContext& context);

// Deletes the download and install operation records and every statistics record; scans, update
// checks, observed updates, backups and restores stay. Saves when anything was deleted. Returns
// the number of distinct ids among the deleted records.
int clearUpdateStatistics(ModelContext& context);

// The records grouped by application id, each group in the order given.
[[nodiscard]] std::map<std::string, std::vector<StoredApplicationUpdateStatisticsRecord>>
statisticsRecordsByApplication(const std::vector<StoredApplicationUpdateStatisticsRecord>& records);

} // namespace veltrane
