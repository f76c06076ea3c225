#include "tests/support/LogCapture.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using testing::LogCapture;

TEST(LogCapture, KeepsEveryEntryFromManyThreads) {
    LogCapture capture;
    constexpr int threads = 8;
    constexpr int entriesPerThread = 250;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&capture, t] {
            for (int i = 0; i < entriesPerThread; ++i) {
                capture.write(
                    {"writer-" + std::to_string(t), LogLevel::info, "entry " + std::to_string(i)});
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(capture.entries().size(), static_cast<std::size_t>(threads * entriesPerThread));
    // Each thread's entries stay in the order it wrote them.
    for (int t = 0; t < threads; ++t) {
        const auto messages = capture.messages("writer-" + std::to_string(t));
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(entriesPerThread));
        for (int i = 0; i < entriesPerThread; ++i) {
            EXPECT_EQ(messages[static_cast<std::size_t>(i)], "entry " + std::to_string(i));
        }
    }
}

TEST(LogCapture, ContainsLooksWithinOneCategory) {
    LogCapture capture;
    capture.write({"Download", LogLevel::error, "Could not resume: server ignored the range"});
    capture.write({"Feed", LogLevel::debug, "fetched 3 items"});
    EXPECT_TRUE(capture.contains("Download", "ignored the range"));
    EXPECT_FALSE(capture.contains("Feed", "ignored the range"));
    EXPECT_FALSE(capture.contains("download", "ignored")); // categories are exact
    EXPECT_EQ(capture.entries().front().level, LogLevel::error);
    capture.clear();
    EXPECT_TRUE(capture.entries().empty());
    EXPECT_FALSE(capture.contains("Download", ""));
}

} // namespace
} // namespace veltrane
