#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/CancellationController.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/OneShot.h"
#include "Veltrane/Support/SingleFlight.h"
#include "Veltrane/Support/StartGate.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// Waits for a condition another thread makes true, for cases with nothing to block on.
bool eventually(const std::function<bool()>& condition) {
    const auto giveUpAt = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(OneShot, FirstValueWinsAndWakesEveryWaiter) {
    OneShot<std::string> shot;
    std::vector<std::optional<std::string>> received(3);
    {
        std::vector<std::jthread> waiters;
        for (auto& slot : received) {
            waiters.emplace_back([&shot, &slot] { slot = shot.wait(); });
        }
        EXPECT_TRUE(shot.resolve("first"));
        EXPECT_FALSE(shot.resolve("second"));
    }
    for (const auto& value : received) {
        EXPECT_EQ(value, "first");
    }
    EXPECT_EQ(shot.tryValue(), "first");
    EXPECT_EQ(shot.waitFor(0s), "first");
}

TEST(OneShot, WaitsEndWithoutValueOnStopOrDeadline) {
    OneShot<int> shot;
    EXPECT_EQ(shot.tryValue(), std::nullopt);

    std::stop_source stop;
    std::optional<int> stoppedWait{-1};
    std::jthread stopped([&] { stoppedWait = shot.wait(stop.get_token()); });
    stop.request_stop();
    stopped.join();
    EXPECT_EQ(stoppedWait, std::nullopt);

    TestClock clock;
    std::optional<int> timedWait{-1};
    std::jthread timed([&] { timedWait = shot.waitFor(10s, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(10s);
    timed.join();
    EXPECT_EQ(timedWait, std::nullopt);

    // A resolve wakes a clock waiter before its deadline.
    std::optional<int> resolvedWait;
    std::jthread resolved([&] { resolvedWait = shot.waitFor(1h, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    shot.resolve(4);
    resolved.join();
    EXPECT_EQ(resolvedWait, 4);
}

TEST(OneShot, CallbacksRunOutsideTheLock) {
    OneShot<int> shot;
    std::vector<int> seen;
    // Reading the OneShot from a callback would deadlock if callbacks ran under its lock.
    shot.onResolve([&](int value) { seen.push_back(value + shot.tryValue().value_or(-100)); });
    shot.onResolve([](int) { throw std::runtime_error("a failing callback is contained"); });
    EXPECT_TRUE(shot.resolve(1));
    shot.onResolve([&](int value) { seen.push_back(value); }); // Already resolved: runs at once.
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
}

TEST(OneShot, WaiterMayDestroyItAsSoonAsItWakes) {
    for (int round = 0; round < 100; ++round) {
        auto shot = std::make_unique<OneShot<int>>();
        auto* resolving = shot.get();
        std::jthread waiter([&shot] {
            EXPECT_EQ(shot->wait(), 9);
            shot.reset();
        });
        resolving->resolve(9);
    }
}

TEST(StartGate, DecidedOnceForAllWaiters) {
    struct Case {
        const char* name;
        bool openFirst;
    };
    for (const Case& test : {Case{"open then fail", true}, Case{"fail then open", false}}) {
        SCOPED_TRACE(test.name);
        StartGate gate;
        std::atomic<int> passed{0};
        std::atomic<int> failed{0};
        {
            std::vector<std::jthread> waiters;
            for (int i = 0; i < 3; ++i) {
                waiters.emplace_back([&] {
                    try {
                        gate.wait();
                        ++passed;
                    } catch (const std::runtime_error&) {
                        ++failed;
                    }
                });
            }
            const auto reason = std::make_exception_ptr(std::runtime_error("no start"));
            if (test.openFirst) {
                EXPECT_TRUE(gate.open());
                EXPECT_FALSE(gate.fail(reason));
            } else {
                EXPECT_TRUE(gate.fail(reason));
                EXPECT_FALSE(gate.open());
            }
        }
        EXPECT_EQ(passed.load(), test.openFirst ? 3 : 0);
        EXPECT_EQ(failed.load(), test.openFirst ? 0 : 3);
        EXPECT_EQ(gate.state(), test.openFirst ? StartGate::State::open : StartGate::State::failed);
    }
}

TEST(StartGate, StoppedWaitThrowsCancellation) {
    StartGate gate;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(gate.wait(stop.get_token()), CancellationError);
    EXPECT_EQ(gate.state(), StartGate::State::undecided);
}

TEST(CancellationController, CancelAllRunsEachActionOnceAndLatches) {
    std::vector<std::exception_ptr> failures;
    CancellationController controller([&](std::exception_ptr error) { failures.push_back(error); });
    std::vector<std::string> ran;
    controller.add("download", [&] { ran.push_back("download"); });
    controller.add("install", [&] {
        ran.push_back("install");
        // Actions run outside the lock: calling back in must not deadlock.
        controller.remove("download");
        throw std::runtime_error("install would not stop");
    });
    controller.add("removed", [&] { ran.push_back("removed"); });
    EXPECT_TRUE(controller.remove("removed"));
    EXPECT_FALSE(controller.remove("removed"));

    controller.cancelAll();
    controller.cancelAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"download", "install"}));
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(controller.isCancelled());

    // Work that registers after cancellation is cancelled at once instead of being kept.
    EXPECT_FALSE(controller.add("late", [&] { ran.push_back("late"); }));
    EXPECT_EQ(ran.back(), "late");
    EXPECT_EQ(controller.count(), 0u);
}

TEST(SingleFlight, ConcurrentCallersOfAKeyShareOneLoad) {
    SingleFlight<std::string, int> flight;
    std::atomic<int> loads{0};
    std::latch loading(1);
    std::latch release(1);
    auto slowLoad = [&] {
        ++loads;
        loading.count_down();
        release.wait();
        return 42;
    };
    constexpr int followers = 4;
    std::vector<int> values(followers + 1);
    {
        std::vector<std::jthread> callers;
        callers.emplace_back([&] { values[0] = flight.run("feed", slowLoad); });
        loading.wait();
        for (int i = 1; i <= followers; ++i) {
            callers.emplace_back([&, i] { values[i] = flight.run("feed", slowLoad); });
        }
        EXPECT_TRUE(eventually([&] { return flight.waitingCount() == followers; }));
        // Another key is not merged with it.
        EXPECT_EQ(flight.run("other", [] { return 7; }), 7);
        release.count_down();
    }
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(values, std::vector<int>(followers + 1, 42));

    // The entry is gone once the load ended: a later call loads again.
    EXPECT_EQ(flight.inFlightCount(), 0u);
    EXPECT_EQ(flight.run("feed",
                         [&] {
                             ++loads;
                             return 43;
                         }),
              43);
    EXPECT_EQ(loads.load(), 2);
}

TEST(SingleFlight, FollowersShareTheFailureOrGiveUpWhenStopped) {
    SingleFlight<int, int> flight;
    std::latch loading(1);
    std::latch release(1);
    std::atomic<int> failures{0};
    std::stop_source stopFollower;
    std::atomic<bool> followerCancelled{false};
    {
        std::jthread leader([&] {
            EXPECT_THROW(flight.run(1,
                                    [&]() -> int {
                                        loading.count_down();
                                        release.wait();
                                        throw std::runtime_error("feed unreachable");
                                    }),
                         std::runtime_error);
        });
        loading.wait();
        std::jthread follower([&] {
            try {
                flight.run(1, [] { return 0; });
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
        std::jthread stopped([&] {
            try {
                flight.run(
                    1, [] { return 0; }, stopFollower.get_token());
            } catch (const CancellationError&) {
                followerCancelled = true;
            }
        });
        EXPECT_TRUE(eventually([&] { return flight.waitingCount() == 2; }));
        stopFollower.request_stop();
        stopped.join();
        EXPECT_TRUE(followerCancelled.load());
        release.count_down();
    }
    EXPECT_EQ(failures.load(), 1);
}

} // namespace
} // namespace veltrane
