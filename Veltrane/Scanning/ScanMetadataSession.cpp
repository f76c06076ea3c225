#include "Veltrane/Scanning/ScanMetadataSession.h"

#include <exception>
#include <optional>
#include <utility>

#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"

namespace veltrane {

namespace {

// How a fetch ended: its bytes, or the error it threw.
struct FetchOutcome {
    std::optional<Data> data;
    std::exception_ptr error;
};

} // namespace

struct ScanMetadataSession::Fetch {
    OneShot<FetchOutcome> outcome;
    std::stop_source stop;
};

ScanMetadataSession::ScanMetadataSession() = default;

ScanMetadataSession::~ScanMetadataSession() {
    cancelAll();
    tasks_.stopAndJoinAll();
}

Data ScanMetadataSession::value(const std::string& key, const Operation& operation,
                                const std::stop_token& stop) {
    throwIfStopRequested(stop);
    std::shared_ptr<Fetch> fetch;
    std::optional<UUID> startedID;
    {
        std::lock_guard lock(mutex_);
        if (isCancelled_) {
            throw CancellationError();
        }
        if (const auto found = requests_.find(key); found != requests_.end()) {
            fetch = found->second.fetch;
        } else {
            const UUID id = UUID::random();
            fetch = std::make_shared<Fetch>();
            // The fetch runs with the caller's task context but its own stop token: a caller that
            // is cancelled does not cancel the fetch that others may be waiting for.
            fetch->stop = tasks_.start(
                TaskContext::current(),
                [fetch, operation](std::stop_token fetchStop) {
                    FetchOutcome outcome;
                    try {
                        outcome.data = operation(fetchStop);
                    } catch (...) {
                        outcome.error = std::current_exception();
                    }
                    fetch->outcome.resolve(std::move(outcome));
                },
                "a scan metadata fetch");
            requests_.insert_or_assign(key, Request{id, fetch});
            startedID = id;
        }
    }

    // Deliberately not interrupted by `stop`: the caller's cancellation is checked once the
    // fetch has ended.
    const FetchOutcome outcome = *fetch->outcome.wait();
    if (outcome.error) {
        if (startedID) {
            removeIfCurrent(key, *startedID);
        }
        std::rethrow_exception(outcome.error);
    }
    if (stop.stop_requested() || isCancelled()) {
        if (startedID) {
            removeIfCurrent(key, *startedID);
        }
        throw CancellationError();
    }
    return *outcome.data;
}

void ScanMetadataSession::removeIfCurrent(const std::string& key, const UUID& id) {
    std::lock_guard lock(mutex_);
    if (const auto found = requests_.find(key);
        found != requests_.end() && found->second.id == id) {
        requests_.erase(found);
    }
}

void ScanMetadataSession::cancelAll() {
    std::map<std::string, Request> requests;
    {
        std::lock_guard lock(mutex_);
        isCancelled_ = true;
        requests.swap(requests_);
    }
    for (auto& [key, request] : requests) {
        request.fetch->stop.request_stop();
    }
}

bool ScanMetadataSession::isCancelled() const {
    std::lock_guard lock(mutex_);
    return isCancelled_;
}

std::size_t ScanMetadataSession::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// The context holds the session weakly: the scan's binding owns it, and a thread that outlives
// the scan must not be the one that ends up destroying it (and joining its own fetches).
std::shared_ptr<ScanMetadataSession> ScanMetadataSession::current() {
    const auto* session =
        TaskContext::current().value<std::weak_ptr<ScanMetadataSession>>(currentContextKey);
    return session ? session->lock() : nullptr;
}

bool ScanMetadataSession::isScanInProgress() {
    const auto* flag = TaskContext::current().value<bool>(scanInProgressContextKey);
    return flag && *flag;
}

TaskContext scanMetadataContext(TaskContext base, std::shared_ptr<ScanMetadataSession> session) {
    base.setValue(std::string(ScanMetadataSession::currentContextKey),
                  std::weak_ptr<ScanMetadataSession>(session));
    base.setValue(std::string(ScanMetadataSession::scanInProgressContextKey), true);
    return base;
}

ScanMetadataSessionScope::ScanMetadataSessionScope(std::shared_ptr<ScanMetadataSession> session)
    : session_(std::move(session))
    , scope_(scanMetadataContext(TaskContext::current(), session_)) {}

Data fetchScanMetadata(const std::string& key, const ScanMetadataSession::Operation& operation,
                       const std::stop_token& stop) {
    if (const auto session = ScanMetadataSession::current()) {
        return session->value(key, operation, stop);
    }
    return operation(stop);
}

} // namespace veltrane
