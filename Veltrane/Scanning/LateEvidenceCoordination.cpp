#include "Veltrane/Scanning/LateEvidenceCoordination.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "Veltrane/Sources/AppVersionComparator.h"

namespace veltrane {

LateMacOSSystemUpdateEvidence
LateMacOSSystemUpdateEvidence::updates(std::vector<AppInventoryItem> items) {
    return {Kind::updates, std::move(items)};
}

LateMacOSSystemUpdateEvidence
LateMacOSSystemUpdateEvidence::partialUpdates(std::vector<AppInventoryItem> items) {
    return {Kind::partialUpdates, std::move(items)};
}

LateMacOSSystemUpdateEvidence LateMacOSSystemUpdateEvidence::notChecked() {
    return {Kind::notChecked, {}};
}

LateMacOSSystemUpdateEvidence LateMacOSSystemUpdateEvidence::unavailable() {
    return {Kind::unavailable, {}};
}

LateMacOSSystemUpdateEvidence LateMacOSSystemUpdateEvidence::noUpdate() {
    return {Kind::noUpdate, {}};
}

// ---- Coordinator ----

LateUpdateEvidenceReconciliationCoordinator::LateUpdateEvidenceReconciliationCoordinator(
    FailureHandler failureHandler)
    : failureHandler_(std::move(failureHandler)) {}

LateUpdateEvidenceReconciliationCoordinator::~LateUpdateEvidenceReconciliationCoordinator() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    tasks_.stopAndJoinAll();
}

void LateUpdateEvidenceReconciliationCoordinator::schedule(Compute compute, Apply apply) {
    std::lock_guard lock(mutex_);
    if (closing_) {
        return;
    }
    const std::uint64_t stepGeneration = ++generation_; // unsigned: wraps at the limit
    if (task_) {
        task_->request_stop();
    }
    // The step starts from an empty context: it must not carry the caller's scan or session.
    task_ = tasks_.start(
        TaskContext{},
        [this, stepGeneration, compute = std::move(compute), apply = std::move(apply)](
            std::stop_token stop) { runStep(stepGeneration, compute, apply, stop); },
        "a late evidence step");
}

void LateUpdateEvidenceReconciliationCoordinator::cancelCurrent() {
    std::lock_guard lock(mutex_);
    ++generation_;
    if (task_) {
        task_->request_stop();
        task_.reset();
    }
}

std::uint64_t LateUpdateEvidenceReconciliationCoordinator::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool LateUpdateEvidenceReconciliationCoordinator::hasTask() const {
    std::lock_guard lock(mutex_);
    return task_.has_value();
}

bool LateUpdateEvidenceReconciliationCoordinator::waitForRunningSteps(
    std::size_t count, std::chrono::milliseconds hangGuard) const {
    return tasks_.waitUntilRunningAtMost(count, hangGuard);
}

void LateUpdateEvidenceReconciliationCoordinator::runStep(std::uint64_t stepGeneration,
                                                          const Compute& compute,
                                                          const Apply& apply,
                                                          const std::stop_token& stop) {
    std::optional<LateUpdateEvidenceReconciliation> result;
    try {
        result = compute(stop);
    } catch (...) {
        reportJobFailure(failureHandler_, std::current_exception(), "a late evidence computation");
        return;
    }
    if (stop.stop_requested() || !result) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (closing_ || generation_ != stepGeneration) {
            return;
        }
    }
    if (apply) {
        try {
            apply(std::move(*result), stop);
        } catch (...) {
            reportJobFailure(failureHandler_, std::current_exception(), "applying late evidence");
        }
    }
    std::lock_guard lock(mutex_);
    if (generation_ == stepGeneration) {
        task_.reset();
    }
}

// ---- macOS rows ----

namespace {

int compareOptionalVersions(const std::optional<std::string>& a,
                            const std::optional<std::string>& b) {
    return toRawValue(
        AppVersionComparator::compare(a.value_or(std::string()), b.value_or(std::string())));
}

// The row that should stand for `evidence`: itself, or the row already shown when that one is
// newer or was checked later.
const AppInventoryItem& preferredItem(const AppInventoryItem& evidence,
                                      const std::vector<AppInventoryItem>& current) {
    const auto shown =
        std::find_if(current.begin(), current.end(),
                     [&](const AppInventoryItem& row) { return row.id == evidence.id; });
    if (shown == current.end()) {
        return evidence;
    }
    if (const int versions = compareOptionalVersions(evidence.latestVersion, shown->latestVersion);
        versions != 0) {
        return versions > 0 ? evidence : *shown;
    }
    if (const int builds = compareOptionalVersions(evidence.latestBuild, shown->latestBuild);
        builds != 0) {
        return builds > 0 ? evidence : *shown;
    }
    // An absent check date counts as the most distant past; equal dates keep the evidence.
    if (shown->updateCheckedAt &&
        (!evidence.updateCheckedAt || *shown->updateCheckedAt > *evidence.updateCheckedAt)) {
        return *shown;
    }
    return evidence;
}

std::vector<AppInventoryItem> preferredItems(const std::vector<AppInventoryItem>& evidence,
                                             const std::vector<AppInventoryItem>& current) {
    std::vector<AppInventoryItem> items;
    items.reserve(evidence.size());
    for (const auto& item : evidence) {
        items.push_back(preferredItem(item, current));
    }
    return items;
}

} // namespace

std::vector<AppInventoryItem>
applyLateMacOSSystemUpdateEvidence(const LateMacOSSystemUpdateEvidence& evidence,
                                   const std::vector<AppInventoryItem>& current) {
    using Kind = LateMacOSSystemUpdateEvidence::Kind;
    switch (evidence.kind) {
    case Kind::updates:
        return preferredItems(evidence.items, current);
    case Kind::partialUpdates: {
        auto items = preferredItems(evidence.items, current);
        std::set<std::string> ids;
        for (const auto& item : items) {
            ids.insert(item.id);
        }
        for (const auto& row : current) {
            if (!ids.contains(row.id)) {
                items.push_back(row);
            }
        }
        return items;
    }
    case Kind::notChecked:
    case Kind::unavailable:
        return current;
    case Kind::noUpdate:
        return {};
    }
    return current;
}

} // namespace veltrane
