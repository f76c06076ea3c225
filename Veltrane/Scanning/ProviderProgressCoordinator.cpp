#include "Veltrane/Scanning/ProviderProgressCoordinator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Veltrane/Support/JobFailure.h"
#include "Veltrane/Support/Localization.h"

namespace veltrane {

namespace {

constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::string_view networkSymbol = "network";

} // namespace

std::int64_t catalogProviderDeadlineSeconds(std::uint64_t deadlineNanoseconds) {
    const std::uint64_t seconds = deadlineNanoseconds / nanosecondsPerSecond +
                                  (deadlineNanoseconds % nanosecondsPerSecond != 0);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds));
}

std::string waitingSourceListText(const std::vector<std::string>& names) {
    switch (names.size()) {
    case 0:
        return localized("update sources");
    case 1:
        return names.front();
    case 2:
        return localizedFormat(localized("%@ and %@"), {names[0], names[1]});
    default:
        return localizedFormat(localized("%@, %@, and %@ more"),
                               {names[0], names[1], std::to_string(names.size() - 2)});
    }
}

CatalogProviderProgressCoordinator::CatalogProviderProgressCoordinator(
    std::vector<CatalogProviderProgressDescriptor> providers, std::int64_t bundleIdentifierCount,
    std::int64_t deadlineSeconds, ApplicationScanProgressHandler progressHandler,
    MainExecutor& main)
    : providers_(std::move(providers))
    , bundleIdentifierCount_(bundleIdentifierCount)
    , deadlineSeconds_(deadlineSeconds)
    , progressHandler_(std::move(progressHandler))
    , main_(main) {
    for (const auto& provider : providers_) {
        pendingProviderIDs_.insert(provider.id);
    }
}

CatalogProviderProgressCoordinator::~CatalogProviderProgressCoordinator() {
    {
        std::lock_guard lock(mutex_);
        isActive_ = false;
        pendingProgress_.reset();
    }
    tasks_.stopAndJoinAll();
}

void CatalogProviderProgressCoordinator::record(std::int64_t id, const std::stop_token& stop) {
    std::lock_guard lock(mutex_);
    if (pendingProviderIDs_.erase(id) == 0) {
        return;
    }
    ++completedProviderCount_;
    if (!isActive_ || stop.stop_requested()) {
        return;
    }
    if (isWaitingNoticeVisible_) {
        if (!pendingProviderIDs_.empty()) {
            publishWaitingNoticeLocked(stop);
        }
        return;
    }
    const auto provider = std::find_if(
        providers_.begin(), providers_.end(),
        [id](const CatalogProviderProgressDescriptor& descriptor) { return descriptor.id == id; });
    const std::string name =
        provider != providers_.end() ? provider->displayName : localized("Update Sources");
    const auto total = static_cast<std::int64_t>(providers_.size());
    ApplicationScanProgress progress;
    progress.phase = ApplicationScanPhase::loadingCatalog;
    progress.title = localizedFormat(localized("Checking %@"), {name});
    progress.detail = std::to_string(completedProviderCount_) + " of " + std::to_string(total) +
                      " source checks completed.";
    progress.systemImage = networkSymbol;
    progress.completedUnitCount = completedProviderCount_;
    progress.totalUnitCount = total;
    publishLocked(std::move(progress));
}

void CatalogProviderProgressCoordinator::publishWaitingNotice(const std::stop_token& stop) {
    std::lock_guard lock(mutex_);
    publishWaitingNoticeLocked(stop);
}

void CatalogProviderProgressCoordinator::revealWaitingNotice(const std::stop_token& stop) {
    std::lock_guard lock(mutex_);
    if (!isActive_ || stop.stop_requested() || pendingProviderIDs_.empty()) {
        return;
    }
    isWaitingNoticeVisible_ = true;
    publishWaitingNoticeLocked(stop);
}

void CatalogProviderProgressCoordinator::publishWaitingNoticeLocked(const std::stop_token& stop) {
    if (!isActive_ || stop.stop_requested()) {
        return;
    }
    const auto names = pendingProviderNamesLocked();
    if (names.empty()) {
        return;
    }
    const std::string list = waitingSourceListText(names);
    ApplicationScanProgress progress;
    progress.phase = ApplicationScanPhase::loadingCatalog;
    progress.title = localized("Waiting for Update Sources");
    if (deadlineSeconds_ == 1) {
        progress.detail =
            localizedFormat(localized("Waiting for %@. A firewall or unavailable service may be "
                                      "delaying the scan. Slow sources will be skipped after 1 "
                                      "second."),
                            {list});
    } else {
        progress.detail = localizedFormat(
            localized("Waiting for %@. A firewall or unavailable service may be delaying the scan. "
                      "Slow sources will be skipped after %@ seconds."),
            {list, std::to_string(deadlineSeconds_)});
    }
    progress.systemImage = networkSymbol;
    progress.completedUnitCount = completedProviderCount_;
    progress.totalUnitCount = static_cast<std::int64_t>(providers_.size());
    publishLocked(std::move(progress));
}

std::vector<std::string> CatalogProviderProgressCoordinator::pendingProviderNames() const {
    std::lock_guard lock(mutex_);
    return pendingProviderNamesLocked();
}

std::vector<std::string> CatalogProviderProgressCoordinator::pendingProviderNamesLocked() const {
    std::vector<std::string> names;
    for (const auto& provider : providers_) {
        if (pendingProviderIDs_.contains(provider.id) &&
            std::find(names.begin(), names.end(), provider.displayName) == names.end()) {
            names.push_back(provider.displayName);
        }
    }
    return names;
}

void CatalogProviderProgressCoordinator::publish(ApplicationScanProgress progress) {
    std::lock_guard lock(mutex_);
    publishLocked(std::move(progress));
}

void CatalogProviderProgressCoordinator::publishLocked(ApplicationScanProgress progress) {
    if (!progressHandler_) {
        return;
    }
    pendingProgress_ = std::move(progress);
    if (progressPublishingTask_) {
        return;
    }
    const std::uint64_t taskID = nextTaskID_++;
    progressPublishingTask_ = taskID;
    progressPublishingStop_ = tasks_.start(
        TaskContext::current(),
        [this, taskID](std::stop_token stop) { drainPendingProgress(taskID, stop); },
        "publishing scan progress");
}

void CatalogProviderProgressCoordinator::drainPendingProgress(std::uint64_t taskID,
                                                              const std::stop_token& stop) {
    const auto& handler = progressHandler_;
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested() && isActive_ && pendingProgress_) {
        const ApplicationScanProgress value = std::move(*pendingProgress_);
        pendingProgress_.reset();
        lock.unlock();
        if (handler) {
            try {
                main_.invokeAndWait([&] { handler(value); }, stop);
            } catch (...) {
                reportJobFailure({}, std::current_exception(), "a scan progress handler");
            }
        }
        lock.lock();
    }
    // Cleared in the same critical section that found nothing left, so a value published from
    // now on starts a new task instead of waiting for this one.
    if (progressPublishingTask_ == taskID) {
        progressPublishingTask_.reset();
        progressPublishingStop_.reset();
    }
}

void CatalogProviderProgressCoordinator::finish() {
    std::lock_guard lock(mutex_);
    isActive_ = false;
    pendingProgress_.reset();
    if (progressPublishingStop_) {
        progressPublishingStop_->request_stop();
    }
    progressPublishingTask_.reset();
    progressPublishingStop_.reset();
}

std::int64_t CatalogProviderProgressCoordinator::completedProviderCount() const {
    std::lock_guard lock(mutex_);
    return completedProviderCount_;
}

bool CatalogProviderProgressCoordinator::isWaitingNoticeVisible() const {
    std::lock_guard lock(mutex_);
    return isWaitingNoticeVisible_;
}

bool CatalogProviderProgressCoordinator::isActive() const {
    std::lock_guard lock(mutex_);
    return isActive_;
}

bool CatalogProviderProgressCoordinator::hasPendingProviders() const {
    std::lock_guard lock(mutex_);
    return !pendingProviderIDs_.empty();
}

bool CatalogProviderProgressCoordinator::hasPublishingTask() const {
    std::lock_guard lock(mutex_);
    return progressPublishingTask_.has_value();
}

void runCatalogProviderWaitingNotice(CatalogProviderProgressCoordinator& coordinator,
                                     std::uint64_t delayNanoseconds,
                                     std::uint64_t refreshNanoseconds,
                                     const WaitingNoticeSleep& sleep, const std::stop_token& stop) {
    const auto sleepFor = [&](std::uint64_t nanoseconds) {
        try {
            sleep(nanoseconds, stop);
        } catch (...) {
            return false;
        }
        return !stop.stop_requested();
    };
    if (stop.stop_requested() || !sleepFor(delayNanoseconds)) {
        return;
    }
    for (;;) {
        coordinator.revealWaitingNotice(stop);
        if (stop.stop_requested() || !sleepFor(refreshNanoseconds)) {
            return;
        }
    }
}

} // namespace veltrane
