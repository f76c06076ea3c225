#include "Veltrane/Scanning/CatalogProviderLookup.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "Veltrane/Scanning/ProviderProgressCoordinator.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/StartGate.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

// What the lookup task, the deadline task and the cancellation action of one provider lookup
// share. Reference counted: a provider still running after the result was decided keeps it.
struct LookupShared {
    explicit LookupShared(CatalogProviderLookupDescriptor descriptor)
        : descriptor(std::move(descriptor)) {}

    const CatalogProviderLookupDescriptor descriptor;
    StartGate gate;
    CatalogProviderLookupPromise promise;
    // Stops the lookup task and the deadline task.
    std::stop_source tasks;
};

void writeLog(LogSink* log, LogLevel level, std::string message) {
    if (log != nullptr) {
        log->write(LogEntry{std::string(scanProviderLogCategory), level, std::move(message)});
    }
}

// Each step is idempotent: the action may run from the controller and from the lookup's own stop.
void finishCancelledLookup(LookupShared& shared) {
    shared.gate.fail(std::make_exception_ptr(CancellationError()));
    shared.promise.resolve(CatalogProviderLookupResult::cancelled(shared.descriptor));
    shared.tasks.request_stop();
}

// Parks until the gate is decided; true when the task should go on.
bool waitUntilStarted(const LookupShared& shared, const std::stop_token& token) {
    try {
        shared.gate.wait(token);
    } catch (...) {
        return false;
    }
    return !token.stop_requested();
}

std::string elapsedSecondsText(const Clock& clock, Date start) {
    const auto elapsed = std::chrono::duration<double>(clock.now() - start).count();
    return formatFixed(elapsed, 3);
}

void runLookupTask(LookupShared& shared, const std::vector<AppInventoryItem>& items,
                   CatalogMetadataRefreshPolicy refreshPolicy, const Clock& clock, LogSink* log,
                   const std::stop_token& token) {
    if (!waitUntilStarted(shared, token)) {
        return;
    }
    const auto& name = shared.descriptor.displayName;
    const Date start = clock.now();
    writeLog(log, LogLevel::info,
             "Provider started; provider=" + name +
                 "; applications=" + std::to_string(items.size()) +
                 "; metadataRefreshPolicy=" + std::string(caseName(refreshPolicy)) + ".");
    try {
        if (!shared.descriptor.provider) {
            throw std::invalid_argument("The update source is missing.");
        }
        auto outcome = shared.descriptor.provider->lookupEntries(items, refreshPolicy, token);
        writeLog(log, outcome.failure ? LogLevel::warning : LogLevel::info,
                 "Provider completed; provider=" + name +
                     "; matchedBundleIdentifiers=" + std::to_string(outcome.entries.size()) +
                     "; durationSeconds=" + elapsedSecondsText(clock, start) + ".");
        // Ignored when the deadline or a cancellation decided first: a late result is dropped.
        shared.promise.resolve(
            CatalogProviderLookupResult::completed(shared.descriptor, std::move(outcome)));
    } catch (...) {
        const auto error = std::current_exception();
        const bool transport = ScanProviderFailure::detectsNetworkTransportError(error);
        writeLog(log, LogLevel::error,
                 "Provider failed; provider=" + name +
                     "; durationSeconds=" + elapsedSecondsText(clock, start) +
                     "; transportError=" + (transport ? "true" : "false") +
                     "; error=" + localizedErrorDescription(error) + ".");
        shared.promise.resolve(CatalogProviderLookupResult::threw(shared.descriptor, error));
    }
}

void runDeadlineTask(LookupShared& shared, std::uint64_t deadlineNanoseconds,
                     const CatalogProviderLookupSleep& sleep, LogSink* log,
                     const std::stop_token& token) {
    if (!waitUntilStarted(shared, token)) {
        return;
    }
    try {
        sleep(deadlineNanoseconds, token);
    } catch (...) {
        return;
    }
    if (token.stop_requested()) {
        return;
    }
    const auto seconds = catalogProviderDeadlineSeconds(deadlineNanoseconds);
    writeLog(log, LogLevel::error,
             "Provider timed out; provider=" + shared.descriptor.displayName +
                 "; deadlineSeconds=" + std::to_string(seconds) + ".");
    shared.promise.resolve(CatalogProviderLookupResult::timedOut(shared.descriptor, seconds));
}

} // namespace

std::vector<CatalogProviderLookupDescriptor> makeCatalogProviderLookupDescriptors(
    const std::vector<std::shared_ptr<const CatalogProvider>>& providers) {
    std::vector<CatalogProviderLookupDescriptor> descriptors;
    descriptors.reserve(providers.size());
    for (std::size_t index = 0; index < providers.size(); ++index) {
        const auto& provider = providers[index];
        descriptors.push_back(CatalogProviderLookupDescriptor{
            static_cast<std::int64_t>(index), provider ? provider->displayName() : std::string(),
            provider});
    }
    return descriptors;
}

CatalogProviderLookupResult
CatalogProviderLookupResult::completed(const CatalogProviderLookupDescriptor& descriptor,
                                       CatalogLookupOutcome outcome) {
    CatalogProviderLookupResult result;
    result.id = descriptor.id;
    result.displayName = descriptor.displayName;
    result.entries = std::move(outcome.entries);
    result.failure = std::move(outcome.failure);
    result.failedBundleIdentifiers = std::move(outcome.failedBundleIdentifiers);
    result.failureMessagesByBundleIdentifier = std::move(outcome.failureMessagesByBundleIdentifier);
    return result;
}

CatalogProviderLookupResult
CatalogProviderLookupResult::threw(const CatalogProviderLookupDescriptor& descriptor,
                                   const std::exception_ptr& error) {
    CatalogProviderLookupResult result;
    result.id = descriptor.id;
    result.displayName = descriptor.displayName;
    result.failure =
        ScanProviderFailure{descriptor.displayName, localizedErrorDescription(error),
                            ScanProviderFailure::detectsNetworkTransportError(error),
                            ScanProviderFailure::detectsLocalConnectivityFailure(error)};
    return result;
}

CatalogProviderLookupResult
CatalogProviderLookupResult::timedOut(const CatalogProviderLookupDescriptor& descriptor,
                                      std::int64_t deadlineSeconds) {
    CatalogProviderLookupResult result;
    result.id = descriptor.id;
    result.displayName = descriptor.displayName;
    result.failure = ScanProviderFailure{
        descriptor.displayName, catalogProviderTimeoutDescription(deadlineSeconds), true, false};
    return result;
}

CatalogProviderLookupResult
CatalogProviderLookupResult::cancelled(const CatalogProviderLookupDescriptor& descriptor) {
    CatalogProviderLookupResult result;
    result.id = descriptor.id;
    result.displayName = descriptor.displayName;
    result.wasCancelled = true;
    return result;
}

std::string catalogProviderTimeoutDescription(std::int64_t deadlineSeconds) {
    std::string text = localized("The update source did not respond within %lld seconds.");
    constexpr std::string_view placeholder = "%lld";
    if (const auto at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), std::to_string(deadlineSeconds));
    }
    return text;
}

CatalogProviderLookupSleep catalogProviderLookupSleep(const Clock& clock) {
    return [&clock](std::uint64_t nanoseconds, const std::stop_token& stop) {
        // Whole microseconds, rounded up, so a positive wait never becomes none.
        const auto micros = nanoseconds / 1000 + (nanoseconds % 1000 != 0);
        clock.sleepOrThrow(std::chrono::microseconds(static_cast<std::int64_t>(
                               std::min<std::uint64_t>(micros, INT64_MAX))),
                           stop);
    };
}

CatalogProviderLookupResult lookUpCatalogProvider(
    const CatalogProviderLookupDescriptor& descriptor, const std::vector<AppInventoryItem>& items,
    CatalogMetadataRefreshPolicy refreshPolicy, const CatalogProviderLookupSettings& settings,
    CatalogProviderLookupCancellationController& controller, const std::stop_token& stop) {
    auto shared = std::make_shared<LookupShared>(descriptor);
    auto ownItems = std::make_shared<const std::vector<AppInventoryItem>>(items);
    const Clock* clock = &settings.clock.get();
    LogSink* log = settings.log;

    // Both tasks inherit the calling thread's task context; they stop only through `tasks`, so a
    // cancellation always resolves the promise before the provider notices it.
    TaskGroup<void> tasks(TaskGroup<void>::unlimited, shared->tasks.get_token());
    tasks.spawn([shared, ownItems, refreshPolicy, clock, log](std::stop_token token) {
        runLookupTask(*shared, *ownItems, refreshPolicy, *clock, log, token);
    });
    tasks.spawn([shared, deadline = settings.providerDeadlineNanoseconds, sleep = settings.sleep,
                 log](std::stop_token token) {
        if (sleep) {
            runDeadlineTask(*shared, deadline, sleep, log, token);
        }
    });

    const auto cancel = [shared] { finishCancelledLookup(*shared); };
    const std::string registration = UUID::random().uuidString();
    // Runs `cancel` at once when the run was cancelled already.
    const bool registered = controller.add(registration, cancel);
    shared->gate.open();

    std::optional<CatalogProviderLookupResult> result;
    {
        const std::stop_callback onStop(stop, cancel);
        result = shared->promise.wait();
    }
    if (registered) {
        controller.remove(registration);
    }
    shared->tasks.request_stop();
    // Whichever task still runs ends on its own; nothing waits for a provider that ignores stop.
    tasks.abandon();
    if (result->wasCancelled) {
        writeLog(log, LogLevel::warning,
                 "Provider cancelled; provider=" + descriptor.displayName + ".");
    }
    return std::move(*result);
}

std::vector<CatalogProviderLookupResult> lookUpCatalogProviders(
    const std::vector<CatalogProviderLookupDescriptor>& descriptors,
    const std::vector<AppInventoryItem>& items, CatalogMetadataRefreshPolicy refreshPolicy,
    const CatalogProviderLookupSettings& settings,
    CatalogProviderLookupCancellationController& controller,
    CatalogProviderProgressCoordinator* progressCoordinator, const std::stop_token& stop) {
    std::vector<CatalogProviderLookupResult> results;
    if (descriptors.empty()) {
        return results;
    }
    // Every child returns soon after it is stopped, so the group is joined, never abandoned, and
    // the children may use the caller's controller and settings by reference.
    TaskGroup<CatalogProviderLookupResult> group(TaskGroup<CatalogProviderLookupResult>::unlimited,
                                                 stop);
    for (const auto& descriptor : descriptors) {
        group.spawn(
            [&descriptor, &items, refreshPolicy, &settings, &controller](std::stop_token token) {
                return lookUpCatalogProvider(descriptor, items, refreshPolicy, settings, controller,
                                             token);
            });
    }
    while (auto outcome = group.next()) {
        const auto& descriptor = descriptors.at(outcome->index());
        if (outcome->hasValue()) {
            results.push_back(std::move(outcome->value()));
        } else if (outcome->wasCancelled()) {
            // Stopped before its lookup began: cancelled like a lookup that registered late.
            writeLog(settings.log, LogLevel::warning,
                     "Provider cancelled; provider=" + descriptor.displayName + ".");
            results.push_back(CatalogProviderLookupResult::cancelled(descriptor));
        } else {
            results.push_back(CatalogProviderLookupResult::threw(descriptor, outcome->error()));
        }
        if (!stop.stop_requested()) {
            if (progressCoordinator != nullptr) {
                progressCoordinator->record(results.back(), stop);
            }
        } else {
            group.requestStop();
        }
    }
    return results;
}

void sortByProviderPosition(std::vector<CatalogProviderLookupResult>& results) {
    std::sort(results.begin(), results.end(),
              [](const auto& left, const auto& right) { return left.id < right.id; });
}

std::map<std::string, std::vector<CatalogProviderLookupResult>>
groupedByProviderIdentifier(const std::vector<CatalogProviderLookupResult>& results,
                            const std::vector<CatalogProviderLookupDescriptor>& descriptors) {
    std::map<std::string, std::vector<CatalogProviderLookupResult>> groups;
    for (const auto& result : results) {
        if (result.id < 0 || static_cast<std::size_t>(result.id) >= descriptors.size() ||
            !descriptors[static_cast<std::size_t>(result.id)].provider) {
            throw std::out_of_range("A provider lookup result names no provider of the run.");
        }
        groups[descriptors[static_cast<std::size_t>(result.id)].provider->providerIdentifier()]
            .push_back(result);
    }
    return groups;
}

} // namespace veltrane
