#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Veltrane/Scanning/ScanMetadataSession.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/TaskGroup.h"

namespace veltrane {
namespace {

constexpr auto hangGuard = std::chrono::seconds(30);
const std::string feedKey = "sparkle:https://example.com/appcast.xml";

TEST(ScanMetadataSessionTest, ConcurrentRequestsShareOneFetchAndLaterOnesReuseIt) {
    ScanMetadataSession session;
    std::atomic<int> downloads = 0;
    OneShot<bool> started;
    OneShot<bool> release;
    const ScanMetadataSession::Operation download = [&](std::stop_token) {
        ++downloads;
        started.resolve(true);
        (void)release.waitFor(hangGuard);
        return dataFromString("<rss/>");
    };

    Data first;
    std::thread firstRequest([&] { first = session.value(feedKey, download); });
    ASSERT_TRUE(started.waitFor(hangGuard));
    Data second;
    std::thread secondRequest([&] { second = session.value(feedKey, download); });
    release.resolve(true);
    firstRequest.join();
    secondRequest.join();
    EXPECT_EQ(stringFromData(first), "<rss/>");
    EXPECT_EQ(second, first);

    // A later request during the scan gets the same bytes without a new download.
    EXPECT_EQ(session.value(feedKey, download), first);
    EXPECT_EQ(downloads.load(), 1);
    EXPECT_EQ(session.requestCount(), 1u);
}

TEST(ScanMetadataSessionTest, AFailedFetchIsNotKept) {
    ScanMetadataSession session;
    int attempts = 0;
    const ScanMetadataSession::Operation flaky = [&](std::stop_token) -> Data {
        if (++attempts == 1) {
            throw std::runtime_error("feed unreachable");
        }
        return dataFromString("ok");
    };
    EXPECT_THROW(
        {
            try {
                (void)session.value(feedKey, flaky);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "feed unreachable");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(session.requestCount(), 0u);
    EXPECT_EQ(stringFromData(session.value(feedKey, flaky)), "ok");
    EXPECT_EQ(attempts, 2);
}

TEST(ScanMetadataSessionTest, ACancelledStarterStillWaitsThenFailsAndForgetsTheEntry) {
    ScanMetadataSession session;
    std::atomic<int> downloads = 0;
    OneShot<bool> started;
    OneShot<bool> release;
    std::atomic<bool> fetchWasCancelled = false;
    const ScanMetadataSession::Operation download = [&](std::stop_token stop) {
        ++downloads;
        started.resolve(true);
        (void)release.waitFor(hangGuard);
        fetchWasCancelled = stop.stop_requested();
        return dataFromString("bytes");
    };

    std::stop_source caller;
    bool starterCancelled = false;
    std::thread starter([&] {
        try {
            (void)session.value(feedKey, download, caller.get_token());
        } catch (const CancellationError&) {
            starterCancelled = true;
        }
    });
    ASSERT_TRUE(started.waitFor(hangGuard));
    caller.request_stop();
    release.resolve(true);
    starter.join();
    EXPECT_TRUE(starterCancelled);
    EXPECT_FALSE(fetchWasCancelled.load()); // not cancelled on the caller's behalf
    EXPECT_EQ(session.requestCount(), 0u);
    EXPECT_EQ(stringFromData(session.value(feedKey, download)), "bytes");
    EXPECT_EQ(downloads.load(), 2);
}

TEST(ScanMetadataSessionTest, CancelAllCancelsRunningFetchesAndRefusesNewRequests) {
    ScanMetadataSession session;
    OneShot<bool> started;
    const ScanMetadataSession::Operation waitsForCancellation = [&](std::stop_token stop) -> Data {
        started.resolve(true);
        OneShot<bool> never;
        (void)never.waitFor(hangGuard, systemClock(), stop);
        throwIfStopRequested(stop);
        return {};
    };
    bool waiterCancelled = false;
    std::thread waiter([&] {
        try {
            (void)session.value(feedKey, waitsForCancellation);
        } catch (const CancellationError&) {
            waiterCancelled = true;
        }
    });
    ASSERT_TRUE(started.waitFor(hangGuard));
    session.cancelAll();
    session.cancelAll(); // harmless
    waiter.join();
    EXPECT_TRUE(waiterCancelled);
    EXPECT_TRUE(session.isCancelled());

    bool called = false;
    EXPECT_THROW((void)session.value("brew-refresh:x",
                                     [&](std::stop_token) {
                                         called = true;
                                         return Data{};
                                     }),
                 CancellationError);
    EXPECT_FALSE(called);
}

TEST(ScanMetadataSessionTest, OnlyCodeInsideAScanSharesFetches) {
    int downloads = 0;
    const ScanMetadataSession::Operation download = [&](std::stop_token) {
        ++downloads;
        return dataFromString("feed");
    };
    EXPECT_EQ(ScanMetadataSession::current(), nullptr);
    EXPECT_FALSE(ScanMetadataSession::isScanInProgress());
    (void)fetchScanMetadata(feedKey, download);
    (void)fetchScanMetadata(feedKey, download);
    EXPECT_EQ(downloads, 2);

    auto session = std::make_shared<ScanMetadataSession>();
    std::atomic<int> scanDownloads = 0;
    std::atomic<bool> fetchSawSession = false;
    {
        ScanMetadataSessionScope scope(session);
        EXPECT_TRUE(ScanMetadataSession::isScanInProgress());
        // Children of the scan and the session's own fetch see the same session.
        TaskGroup<bool> group;
        for (int child = 0; child < 3; ++child) {
            group.spawn([&] {
                const auto bytes = fetchScanMetadata(feedKey, [&](std::stop_token) {
                    fetchSawSession = ScanMetadataSession::current() == session &&
                                      ScanMetadataSession::isScanInProgress();
                    ++scanDownloads;
                    return dataFromString("feed");
                });
                return stringFromData(bytes) == "feed" && ScanMetadataSession::current() == session;
            });
        }
        for (const auto& result : group.collect()) {
            EXPECT_TRUE(result.value());
        }
        EXPECT_EQ(scanDownloads.load(), 1);
        EXPECT_TRUE(fetchSawSession.load());
    }
    EXPECT_EQ(ScanMetadataSession::current(), nullptr);
    EXPECT_FALSE(ScanMetadataSession::isScanInProgress());
}

} // namespace
} // namespace veltrane
