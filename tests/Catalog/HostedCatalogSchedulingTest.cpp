#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Services/HTTPTypes.h"

#include "tests/Catalog/HostedCatalogTestSupport.h"

namespace veltrane {
namespace {

using testing::lookupResponse;
using testing::plainBatch;
using testing::ProviderFixture;
using testing::releaseRecord;
using testing::ScriptedRequest;

constexpr std::chrono::seconds hangGuard{30};

// Answers every requested identifier with a release record.
Data answerAll(const ScriptedRequest& request) {
    std::vector<JSON> records;
    for (const auto& identifier : request.bundleIdentifiers()) {
        records.push_back(releaseRecord(identifier));
    }
    return lookupResponse(std::move(records));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<HostedCatalogLookupBatch> batchesOf(std::size_t count) {
    std::vector<HostedCatalogLookupBatch> batches;
    for (std::size_t index = 0; index < count; ++index) {
        batches.push_back(plainBatch({"b" + std::to_string(index)}));
    }
    return batches;
}

TEST(HostedCatalogSchedulingTest, AtMostThreeBatchesAreInFlightAndANewOneStartsAfterOneIsAwaited) {
    ProviderFixture fixture;
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> released;
    std::vector<std::string> arrived;
    fixture.service.setRespond([&](const ScriptedRequest& request) {
        const std::string id = request.bundleIdentifiers().front();
        std::unique_lock lock(mutex);
        arrived.push_back(id);
        changed.notify_all();
        changed.wait_for(lock, hangGuard, [&] { return released.contains(id); });
        return answerAll(request);
    });
    const auto provider = fixture.provider();
    const auto batches = batchesOf(5);
    auto lookup = std::async(std::launch::async,
                             [&] { return provider->lookUpBatches(batches, false, {}, {}); });
    const auto waitForArrivals = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, hangGuard, [&] { return arrived.size() >= count; });
    };
    const auto release = [&](const std::string& id) {
        std::lock_guard lock(mutex);
        released.insert(id);
        changed.notify_all();
    };

    ASSERT_TRUE(waitForArrivals(3));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(std::set<std::string>(arrived.begin(), arrived.end()),
                  (std::set<std::string>{"b0", "b1", "b2"}));
    }
    release("b1");
    ASSERT_TRUE(waitForArrivals(4));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(arrived.size(), 4U);
        EXPECT_EQ(arrived.back(), "b3");
    }
    for (const char* id : {"b0", "b2", "b3", "b4"}) {
        release(id);
    }
    const CatalogLookupOutcome outcome = lookup.get();
    EXPECT_EQ(outcome.entries.size(), 5U);
    EXPECT_FALSE(outcome.failure);
}

TEST(HostedCatalogSchedulingTest, TemporaryUpstreamCodeStopsUnsentBatchesAndKeepsRunningOnes) {
    const auto batches = batchesOf(5);
    HostedCatalogBatchMerge merge(batches, {});
    EXPECT_EQ(merge.nextBatchToStart(), 0U);
    EXPECT_EQ(merge.nextBatchToStart(), 1U);
    EXPECT_EQ(merge.nextBatchToStart(), 2U);
    merge.addFailure(
        0, std::make_exception_ptr(HostedCatalogHTTPError(503, "catalog_database_unavailable")));
    EXPECT_EQ(merge.nextBatchToStart(), std::nullopt);

    HostedCatalogBatchResult running;
    running.entries.emplace("b1", makeCatalogEntry(CatalogEntry{}));
    merge.addResult(std::move(running));
    merge.addResult(HostedCatalogBatchResult{});
    const auto outcome = std::move(merge).finish();
    EXPECT_EQ(outcome.entries.size(), 1U);
    EXPECT_EQ(outcome.failedBundleIdentifiers, (std::set<std::string>{"b0", "b3", "b4"}));
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->providerName, "Veltrane Catalog");
    EXPECT_EQ(outcome.failure->errorDescription,
              "Catalog lookup failed for 3 applications: Veltrane catalog returned HTTP 503.");
    EXPECT_FALSE(outcome.failure->isNetworkTransportError);
}

TEST(HostedCatalogSchedulingTest, AFailedBatchFailsItsApplicationsAndOnlyAllFailingFailsTheLookup) {
    const auto batches = batchesOf(3);
    {
        HostedCatalogBatchMerge merge(batches, {});
        merge.addFailure(1, std::make_exception_ptr(URLError(URLError::Code::timedOut)));
        EXPECT_EQ(merge.nextBatchToStart(), 0U); // an ordinary failure stops nothing
        merge.addResult(HostedCatalogBatchResult{});
        const auto outcome = std::move(merge).finish();
        EXPECT_EQ(outcome.failedBundleIdentifiers, std::set<std::string>{"b1"});
        EXPECT_TRUE(outcome.failure->isNetworkTransportError);
    }
    {
        HostedCatalogBatchMerge merge(batches, {});
        merge.addFailure(2, std::make_exception_ptr(HostedCatalogHTTPError(404, std::nullopt)));
        merge.addFailure(0, std::make_exception_ptr(HostedCatalogHTTPError(500, std::nullopt)));
        try {
            (void)std::move(merge).finish();
            ADD_FAILURE() << "every batch failed";
        } catch (const HostedCatalogHTTPError& error) {
            EXPECT_EQ(error.statusCode(), 404); // the first in completion order
        }
    }
}

TEST(HostedCatalogSchedulingTest, OversizedIdentifiersAreFailedWithTheirOwnMessage) {
    constexpr std::string_view lookupMessage =
        "An application's catalog identity exceeds the request limit.";
    const std::vector<std::string> oversized{"big1", "big2"};
    const std::vector<HostedCatalogLookupBatch> none;
    EXPECT_EQ(testing::thrownMessage(
                  [&] { (void)std::move(HostedCatalogBatchMerge(none, oversized)).finish(); }),
              lookupMessage);

    const auto batches = batchesOf(1);
    HostedCatalogBatchMerge merge(batches, oversized);
    merge.addResult(HostedCatalogBatchResult{});
    const auto outcome = std::move(merge).finish();
    EXPECT_EQ(outcome.failedBundleIdentifiers, (std::set<std::string>{"big1", "big2"}));
    EXPECT_EQ(outcome.failureMessagesByBundleIdentifier.at("big2"),
              "This application's catalog identity exceeds the request limit.");
    EXPECT_EQ(outcome.failure->errorDescription,
              "Catalog lookup failed for 2 applications: " + std::string(lookupMessage));
}

// A service that fails every request containing `bad` with 500 and no code.
void failRequestsContaining(ProviderFixture& fixture, std::string bad,
                            std::optional<std::string> code = std::nullopt) {
    fixture.service.setRespond([bad, code](const ScriptedRequest& request) {
        if (contains(request.bundleIdentifiers(), bad)) {
            throw HostedCatalogHTTPError(500, code);
        }
        return answerAll(request);
    });
}

std::vector<std::string> identifiers(std::size_t count) {
    std::vector<std::string> result;
    for (std::size_t index = 0; index < count; ++index) {
        result.push_back("i" + std::to_string(index));
    }
    return result;
}

TEST(HostedCatalogSchedulingTest, ServerErrorIsNarrowedDownByHalvingWithinTheRequestCap) {
    ProviderFixture fixture;
    failRequestsContaining(fixture, "i99");
    const auto result =
        fixture.provider()->lookUpBatchWithSplitRetry(plainBatch(identifiers(100)), false, {});
    EXPECT_EQ(result.entries.size(), 99U);
    EXPECT_EQ(result.failedIDs, std::set<std::string>{"i99"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(localizedErrorDescription(result.error), "Veltrane catalog returned HTTP 500.");

    const auto requests = fixture.service.requests();
    ASSERT_EQ(requests.size(), 2U + 13U); // the first request with its retry, then the cap
    EXPECT_EQ(requests[0].request.timeoutSeconds, 8);
    EXPECT_EQ(requests[1].request.timeoutSeconds, 8);
    EXPECT_EQ(requests[2].bundleIdentifiers().size(), 50U);
    for (std::size_t index = 2; index < requests.size(); ++index) {
        EXPECT_LE(requests[index].request.timeoutSeconds, 3) << index;
    }
    EXPECT_EQ(fixture.log.messages("catalog-retry").size(), 1U); // sub-requests never retry
}

TEST(HostedCatalogSchedulingTest, OnlyServerErrorsOfSeveralApplicationsAreSplit) {
    struct Case {
        std::size_t applications;
        std::optional<std::string> code;
    };
    for (const Case& c : {Case{1, std::nullopt}, Case{4, "upstream_transport"}}) {
        ProviderFixture fixture;
        failRequestsContaining(fixture, "i0", c.code);
        EXPECT_THROW((void)fixture.provider()->lookUpBatchWithSplitRetry(
                         plainBatch(identifiers(c.applications)), false, {}),
                     HostedCatalogHTTPError);
        EXPECT_EQ(fixture.service.requests().size(), 2U) << c.applications; // first + retry
    }
}

TEST(HostedCatalogSchedulingTest, SplitRetryWhoseEverySubRequestFailsRethrowsTheFirstError) {
    ProviderFixture fixture;
    fixture.service.setRespond([](const ScriptedRequest& request) -> Data {
        throw HostedCatalogHTTPError(request.bundleIdentifiers().size() == 4 ? 500 : 502,
                                     std::nullopt);
    });
    try {
        (void)fixture.provider()->lookUpBatchWithSplitRetry(plainBatch(identifiers(4)), false, {});
        ADD_FAILURE() << "nothing succeeded";
    } catch (const HostedCatalogHTTPError& error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
    EXPECT_EQ(fixture.service.requests().size(), 2U + 6U); // halves, then every single one
}

TEST(HostedCatalogSchedulingTest, SplitRetriesStopAtTheBatchDeadline) {
    ProviderFixture fixture;
    fixture.service.setRespond([&](const ScriptedRequest& request) {
        fixture.clock.advance(std::chrono::seconds(9));
        if (request.bundleIdentifiers().size() == 4) {
            throw HostedCatalogHTTPError(500, std::nullopt);
        }
        return answerAll(request);
    });
    const auto result =
        fixture.provider()->lookUpBatchWithSplitRetry(plainBatch(identifiers(4)), false, {});
    // 18 s for the first request and its retry, 9 s for the first half: the deadline has passed.
    EXPECT_EQ(result.entries.size(), 2U);
    EXPECT_EQ(result.failedIDs, (std::set<std::string>{"i2", "i3"}));
    const auto requests = fixture.service.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].request.timeoutSeconds, 3);
}

TEST(HostedCatalogSchedulingTest, WholeLookupKeepsOtherBatchesWhenOneFails) {
    ProviderFixture fixture;
    fixture.service.setRespond([](const ScriptedRequest& request) {
        if (contains(request.bundleIdentifiers(), "b1")) {
            throw HostedCatalogHTTPError(404, std::nullopt);
        }
        return answerAll(request);
    });
    const auto outcome = fixture.provider()->lookUpBatches(batchesOf(5), false, {}, {});
    EXPECT_EQ(outcome.entries.size(), 4U);
    EXPECT_EQ(outcome.failedBundleIdentifiers, std::set<std::string>{"b1"});
    EXPECT_EQ(outcome.failure->errorDescription,
              "Catalog lookup failed for 1 applications: Veltrane catalog returned HTTP 404.");
}

TEST(HostedCatalogSchedulingTest, CancelledLookupEndsWithCancellation) {
    ProviderFixture fixture;
    std::stop_source stop;
    fixture.service.setRespond([&](const ScriptedRequest& request) {
        stop.request_stop();
        return answerAll(request);
    });
    EXPECT_THROW((void)fixture.provider()->lookUpBatches(batchesOf(5), false, {}, stop.get_token()),
                 CancellationError);
}

} // namespace
} // namespace veltrane
