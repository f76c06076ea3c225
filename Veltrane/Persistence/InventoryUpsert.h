#pragma once

// Writing a whole scanned inventory into the store in one unit of work.
//
// Every item gets its application record created or updated. A full write (every write except
// the writer's debounced write of coalesced state changes) also records, as an observed update,
// a version rise the application did not install itself, and marks records of applications that
// are no longer found as not installed. Records are never deleted here.

#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Persistence/ModelContainer.h"
#include "Veltrane/Support/Date.h"

namespace veltrane {

class PrivateApplicationPolicy;

// The bundle identifier under which the application itself is installed. Its own record is stored
// like any other but never counted as an installed application nor restored at launch.
inline constexpr std::string_view ownApplicationBundleIdentifier =
    "com.zantiva-technologies.Veltrane";

// Whether the record is the application's own (bundle identifier compared ignoring case).
[[nodiscard]] bool isOwnApplicationRecord(const StoredApplicationRecord& record);

// Records that are installed and are not the application's own. Throws what the fetch throws.
[[nodiscard]] int countInstalledApplicationRecords(ModelContext& context);

// Writes `applications` into the store through `context` (made by the caller for this call alone)
// and returns `countInstalledApplicationRecords` afterwards.
//
// - `seenAt`: the time of the scan or state change, written as the records' dates.
// - `preservingEnrichedVerdicts`: a record keeps the update facts it holds when the new item
//   carries none for the same installed copy, and keeps its Homebrew adoption suggestion when the
//   suggestion was made for the copy the item describes.
// - `excludedRootPaths`: records whose path lies within one of these are never marked gone.
// - `isStateChange`: true for the writer's debounced write of coalesced state changes, which
//   only creates and updates records; false for a full write.
// - `excludingExternalUpdateIDs`: item ids for which no observed update is recorded.
//
// Items their developer excluded (`privateApplications`) are not written and, on a full write,
// count as gone. Error texts are redacted before they reach the store. A record that already
// holds what the item would write is not touched, and the context is saved once at the end, only
// when something changed.
//
// On a full write `stopToken` is checked before anything is fetched, before each item, before
// each record is marked gone and before the save, and throws CancellationError. A fetch or save
// error is thrown as it is. After a throw nothing is saved: the caller discards the context.
int upsertInventory(const std::vector<AppInventoryItem>& applications, Date seenAt,
                    bool preservingEnrichedVerdicts,
                    const std::vector<std::string>& excludedRootPaths, bool isStateChange,
                    const std::set<std::string>& excludingExternalUpdateIDs, ModelContext& context,
                    PrivateApplicationPolicy& privateApplications,
                    const std::stop_token& stopToken = {});

} // namespace veltrane
