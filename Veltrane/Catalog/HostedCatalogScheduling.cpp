// Running the batches of one hosted lookup: at most three requests in flight, no further batches
// once the service reports trouble upstream, and a bounded halving of batches it cannot answer.

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/TaskGroup.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view oversizedItemMessage =
    "This application's catalog identity exceeds the request limit.";
constexpr std::string_view oversizedLookupMessage =
    "An application's catalog identity exceeds the request limit.";

// Adds a result to the accumulators of a lookup or a split retry; a message for an identifier
// that already has one replaces it.
void merge(HostedCatalogBatchResult& into, HostedCatalogBatchResult&& result) {
    for (auto& [identifier, entry] : result.entries) {
        into.entries.insert_or_assign(identifier, std::move(entry));
    }
    into.failedIDs.merge(result.failedIDs);
    for (auto& [identifier, message] : result.failureMessages) {
        into.failureMessages.insert_or_assign(identifier, std::move(message));
    }
}

} // namespace

std::pair<HostedCatalogLookupBatch, HostedCatalogLookupBatch>
splitLookupBatch(const HostedCatalogLookupBatch& batch) {
    const auto middle = batch.bundleIdentifiers.begin() +
                        static_cast<std::ptrdiff_t>(batch.bundleIdentifiers.size() / 2);
    const auto half = [&](std::vector<std::string> identifiers) {
        std::set<std::string> keys;
        for (const auto& identifier : identifiers) {
            keys.insert(text::lowercased(identifier));
        }
        const auto keep = [&](const auto& list) {
            using List = std::decay_t<decltype(*list)>;
            std::optional<List> kept;
            if (list) {
                kept.emplace();
                std::copy_if(list->begin(), list->end(), std::back_inserter(*kept),
                             [&](const auto& identity) {
                                 return keys.contains(text::lowercased(identity.bundleIdentifier));
                             });
            }
            return kept;
        };
        return HostedCatalogLookupBatch{.bundleIdentifiers = std::move(identifiers),
                                        .applicationIdentities = keep(batch.applicationIdentities),
                                        .appStoreIdentities = keep(batch.appStoreIdentities)};
    };
    return {half({batch.bundleIdentifiers.begin(), middle}),
            half({middle, batch.bundleIdentifiers.end()})};
}

HostedCatalogBatchResult HostedCatalogProvider::lookUpBatchWithSplitRetry(
    const HostedCatalogLookupBatch& batch, bool bypassesCache, const std::stop_token& stop) const {
    const Clock& clock = *configuration_.clock;
    const MonotonicTime deadline = clock.monotonicNow() + batchDeadline;
    std::exception_ptr firstError;
    try {
        return lookUpBatch(batch, bypassesCache, firstRequestTimeoutSeconds, true, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        firstError = std::current_exception();
    }
    throwIfStopRequested(stop);
    if (!isSplittableHostedCatalogFailure(firstError) || batch.bundleIdentifiers.size() < 2) {
        std::rethrow_exception(firstError);
    }

    auto [first, second] = splitLookupBatch(batch);
    std::deque<HostedCatalogLookupBatch> work{std::move(first), std::move(second)};
    HostedCatalogBatchResult accumulated;
    int successes = 0;
    int subRequests = 0;
    while (!work.empty()) {
        if (clock.monotonicNow() >= deadline) {
            break;
        }
        throwIfStopRequested(stop);
        HostedCatalogLookupBatch part = std::move(work.front());
        work.pop_front();
        const double secondsLeft =
            std::chrono::duration<double>(deadline - clock.monotonicNow()).count();
        if (secondsLeft <= 0) {
            work.push_front(std::move(part));
            break;
        }
        ++subRequests;
        try {
            merge(accumulated,
                  lookUpBatch(part, bypassesCache,
                              std::min(secondsLeft, splitRequestTimeoutSeconds), false, stop));
            ++successes;
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            throwIfStopRequested(stop);
            if (isSplittableHostedCatalogFailure(error) && part.bundleIdentifiers.size() >= 2) {
                auto [left, right] = splitLookupBatch(part);
                work.push_back(std::move(left));
                work.push_back(std::move(right));
            } else {
                accumulated.failedIDs.insert(part.bundleIdentifiers.begin(),
                                             part.bundleIdentifiers.end());
            }
        }
        if (subRequests >= splitSubRequestsAfterFirst) {
            break;
        }
    }
    for (const auto& part : work) {
        accumulated.failedIDs.insert(part.bundleIdentifiers.begin(), part.bundleIdentifiers.end());
    }
    if (successes == 0) {
        std::rethrow_exception(firstError);
    }
    if (!accumulated.failedIDs.empty()) {
        accumulated.error = firstError;
    }
    return accumulated;
}

HostedCatalogBatchMerge::HostedCatalogBatchMerge(
    const std::vector<HostedCatalogLookupBatch>& batches,
    const std::vector<std::string>& oversizedIdentifiers)
    : batches_(&batches)
    , hasOversizedIdentifiers_(!oversizedIdentifiers.empty()) {
    accumulated_.failedIDs.insert(oversizedIdentifiers.begin(), oversizedIdentifiers.end());
    for (const auto& identifier : oversizedIdentifiers) {
        accumulated_.failureMessages.insert_or_assign(identifier, localized(oversizedItemMessage));
    }
}

std::optional<std::size_t> HostedCatalogBatchMerge::nextBatchToStart() {
    if (nextBatch_ >= batches_->size()) {
        return std::nullopt;
    }
    return nextBatch_++;
}

void HostedCatalogBatchMerge::addFailure(std::size_t batchIndex, const std::exception_ptr& error) {
    if (!firstError_) {
        firstError_ = error;
    }
    const auto& identifiers = (*batches_)[batchIndex].bundleIdentifiers;
    accumulated_.failedIDs.insert(identifiers.begin(), identifiers.end());
    if (hasTemporaryUpstreamCode(error)) {
        // The service is unwell: what has not been sent is not sent, and counts as failed.
        for (; nextBatch_ < batches_->size(); ++nextBatch_) {
            const auto& unsent = (*batches_)[nextBatch_].bundleIdentifiers;
            accumulated_.failedIDs.insert(unsent.begin(), unsent.end());
        }
    }
}

void HostedCatalogBatchMerge::addResult(HostedCatalogBatchResult result) {
    ++successes_;
    if (!firstError_) {
        firstError_ = result.error;
    }
    merge(accumulated_, std::move(result));
}

CatalogLookupOutcome HostedCatalogBatchMerge::finish() && {
    if (!firstError_ && hasOversizedIdentifiers_) {
        firstError_ = std::make_exception_ptr(
            CatalogProviderError::commandFailed(localized(oversizedLookupMessage)));
    }
    if (successes_ == 0 && firstError_) {
        std::rethrow_exception(firstError_);
    }
    CatalogLookupOutcome outcome{
        .entries = std::move(accumulated_.entries),
        .failure = std::nullopt,
        .failedBundleIdentifiers = std::move(accumulated_.failedIDs),
        .failureMessagesByBundleIdentifier = std::move(accumulated_.failureMessages),
    };
    if (firstError_) {
        outcome.failure = ScanProviderFailure{
            .providerName = std::string(hostedCatalogProviderDisplayName),
            .errorDescription =
                localizedFormat("Catalog lookup failed for %@ applications: %@",
                                {std::to_string(outcome.failedBundleIdentifiers.size()),
                                 localizedErrorDescription(firstError_)}),
            .isNetworkTransportError =
                ScanProviderFailure::detectsNetworkTransportError(firstError_),
            .isLocalConnectivityFailure =
                ScanProviderFailure::detectsLocalConnectivityFailure(firstError_),
        };
    }
    return outcome;
}

CatalogLookupOutcome HostedCatalogProvider::lookUpBatches(
    const std::vector<HostedCatalogLookupBatch>& batches, bool bypassesCache,
    const std::vector<std::string>& oversizedIdentifiers, const std::stop_token& stop) const {
    HostedCatalogBatchMerge merge(batches, oversizedIdentifiers);
    {
        // Children capture the batches and this provider by reference: the group joins every
        // child before this block ends, also when it ends with an exception.
        TaskGroup<HostedCatalogBatchResult> group(batchesInFlight, stop);
        std::vector<std::size_t> batchOfChild;
        const auto startNext = [&] {
            const auto index = merge.nextBatchToStart();
            if (!index) {
                return;
            }
            batchOfChild.push_back(*index);
            (void)group.spawn(
                [this, &batches, index = *index, bypassesCache](std::stop_token token) {
                    throwIfStopRequested(token);
                    return lookUpBatchWithSplitRetry(batches[index], bypassesCache, token);
                });
        };
        for (std::size_t started = 0; started < batchesInFlight; ++started) {
            startNext();
        }
        while (auto finished = group.next()) {
            throwIfStopRequested(stop);
            const std::size_t batchIndex = batchOfChild[finished->index()];
            if (finished->hasValue()) {
                merge.addResult(std::move(*finished).value());
            } else {
                merge.addFailure(batchIndex, finished->error());
            }
            startNext();
        }
        throwIfStopRequested(stop);
    }
    return std::move(merge).finish();
}

} // namespace veltrane
