#include "Veltrane/Persistence/StatisticsRepair.h"

#include <algorithm>
#include <map>
#include <string>

#include "Veltrane/Model/ApplicationOperationKind.h"
#include "Veltrane/Persistence/InventoryRecordConversion.h"
#include "Veltrane/Sources/AppVersionComparator.h"

namespace veltrane {

namespace {

bool isSuccessfulUpdate(const StoredApplicationUpdateStatisticsRecord& statistics) {
    using Kind = ApplicationUpdateStatisticsCompletionKind;
    const bool updatingOperation =
        statistics.operation == toRawValue(ApplicationOperationKind::install) ||
        statistics.operation == toRawValue(ApplicationOperationKind::observedUpdate);
    const bool updatingCompletion =
        statistics.completionKind == toRawValue(Kind::verifiedInstall) ||
        statistics.completionKind == toRawValue(Kind::observedExternalUpdate) ||
        statistics.completionKind == toRawValue(Kind::observedHomebrewUpdate);
    return updatingOperation && updatingCompletion &&
           statistics.status == toRawValue(ApplicationOperationStatus::succeeded);
}

constexpr std::string_view mistakenDetailPrefix = "Verified Veltrane-managed update from ";
constexpr std::string_view correctedDetailPrefix =
    "No update was verified. Veltrane previously mistook the app's version labels for an "
    "installed upgrade. The original attempt was from ";

std::optional<ReviewedReleaseIdentityPolicy> reviewedPolicy(const AppInventoryItem& item) {
    return CatalogUpdatePolicy::effectivePolicy(item.bundleIdentifier, item.catalogUpdatePolicy)
        .reviewedReleaseIdentity;
}

// The reviewed release the installed bundle proves: its hash, team, version and build.
const ReviewedReleaseIdentity* installedRelease(const ReviewedReleaseIdentityPolicy& policy,
                                                const AppInventoryItem& item,
                                                const std::string& codeDirectoryHash) {
    for (const auto& release : policy.releases) {
        if (release.codeDirectoryHash == codeDirectoryHash &&
            release.teamIdentifier == item.teamIdentifier &&
            release.bundleVersion == item.version && release.bundleBuild == item.build) {
            return &release;
        }
    }
    return nullptr;
}

bool isMistakenInstall(const StoredApplicationUpdateStatisticsRecord& statistics,
                       const AppInventoryItem& item, const ReviewedReleaseIdentity& release,
                       const std::string& label) {
    return statistics.applicationID == item.id &&
           statistics.bundleIdentifier == item.bundleIdentifier &&
           statistics.operation == toRawValue(ApplicationOperationKind::install) &&
           statistics.completionKind ==
               toRawValue(ApplicationUpdateStatisticsCompletionKind::verifiedInstall) &&
           statistics.fromVersion == release.releaseVersion && statistics.toVersion == label;
}

// The latest successful verified install of the application, if any remains.
std::optional<Date>
latestVerifiedInstall(const std::vector<StoredApplicationUpdateStatisticsRecord>& statistics,
                      const std::string& applicationID) {
    std::optional<Date> latest;
    for (const auto& event : statistics) {
        if (event.applicationID == applicationID &&
            event.completionKind ==
                toRawValue(ApplicationUpdateStatisticsCompletionKind::verifiedInstall) &&
            event.status == toRawValue(ApplicationOperationStatus::succeeded) &&
            (!latest || *latest < event.createdAt)) {
            latest = event.createdAt;
        }
    }
    return latest;
}

} // namespace

void repairMistakenVerifiedInstalls(ModelContext& context,
                                    const MistakenInstallRepairCollaborators& collaborators) {
    struct Candidate {
        StoredApplicationRecord record;
        AppInventoryItem item;
        ReviewedReleaseIdentityPolicy policy;
    };
    std::vector<Candidate> candidates;
    for (auto& record : context.fetchAll<StoredApplicationRecord>()) {
        AppInventoryItem item = inventoryItem(record);
        if (auto policy = reviewedPolicy(item)) {
            candidates.push_back({std::move(record), std::move(item), std::move(*policy)});
        }
    }
    if (candidates.empty()) {
        return;
    }
    auto statistics = context.fetchAll<StoredApplicationUpdateStatisticsRecord>();
    auto operations = context.fetchAll<StoredApplicationOperationRecord>();
    bool changed = false;

    for (auto& [record, item, policy] : candidates) {
        if (!collaborators.coversOffer(policy, item) || !collaborators.readCodeDirectoryHash) {
            continue;
        }
        const auto hash = collaborators.readCodeDirectoryHash(std::filesystem::path(item.path));
        if (!hash) {
            continue;
        }
        const ReviewedReleaseIdentity* release = installedRelease(policy, item, *hash);
        if (release == nullptr ||
            AppVersionComparator::compare(release->releaseVersion, policy.targetReleaseVersion) !=
                ComparisonResult::orderedAscending) {
            continue;
        }
        const std::string label = release->bundleVersion + " (" + release->bundleBuild + ")";
        const std::string mistakenDetail =
            std::string(mistakenDetailPrefix) + release->releaseVersion + " to " + label + ".";
        for (auto& event : statistics) {
            if (!isMistakenInstall(event, item, *release, label)) {
                continue;
            }
            const auto operation =
                std::find_if(operations.begin(), operations.end(),
                             [&](const auto& candidate) { return candidate.id == event.id; });
            if (operation == operations.end() || operation->detail != mistakenDetail) {
                continue;
            }
            operation->status = toRawValue(ApplicationOperationStatus::failed);
            operation->detail = std::string(correctedDetailPrefix) +
                                event.fromVersion.value_or("") + " to " +
                                event.toVersion.value_or("") + ".";
            event.status = toRawValue(ApplicationOperationStatus::failed);
            event.completionKind =
                toRawValue(ApplicationUpdateStatisticsCompletionKind::noVerifiedChange);
            context.update(*operation);
            context.update(event);
            if (record.installedUpdateAt == event.createdAt) {
                record.installedUpdateAt = latestVerifiedInstall(statistics, item.id);
                context.update(record);
            }
            changed = true;
        }
    }
    if (changed) {
        context.save();
    }
}

std::vector<AppInventoryItem> loadRecentlyUpdatedApplications(ModelContext& context) {
    std::map<std::string, StoredApplicationRecord> recordsByID;
    for (auto& record : context.fetchAll<StoredApplicationRecord>()) {
        recordsByID.emplace(record.id, std::move(record));
    }

    // Latest per application; of two with the same date the first fetched stays.
    std::map<std::string, StoredApplicationUpdateStatisticsRecord> latestByApplication;
    for (auto& statistics : context.fetchAll<StoredApplicationUpdateStatisticsRecord>()) {
        if (!isSuccessfulUpdate(statistics)) {
            continue;
        }
        const auto kept = latestByApplication.find(statistics.applicationID);
        if (kept == latestByApplication.end()) {
            latestByApplication.emplace(statistics.applicationID, std::move(statistics));
        } else if (kept->second.createdAt < statistics.createdAt) {
            kept->second = std::move(statistics);
        }
    }

    std::vector<AppInventoryItem> items;
    for (const auto& [applicationID, statistics] : latestByApplication) {
        if (auto item = inventoryItem(statistics, recordsByID)) {
            items.push_back(std::move(*item));
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.installedUpdateAt.value_or(Date::min()) >
               b.installedUpdateAt.value_or(Date::min());
    });
    return items;
}

} // namespace veltrane
