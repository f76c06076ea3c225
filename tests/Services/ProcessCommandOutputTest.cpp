#include "Veltrane/Services/ProcessCommandOutput.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrane {
namespace {

using Retention = ProcessCommandOutputPolicy::Retention;
using Stream = ProcessCommandOutputStream;

Data bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string text(const Data& data) {
    return {data.begin(), data.end()};
}

struct RetentionCase {
    const char* name;
    Retention retention;
    std::vector<std::string> pieces;
    std::string kept;
    bool overflowed;
};

TEST(ProcessCommandDataBufferTest, KeepsTheRetainedBytesWithinTheLimit) {
    const std::vector<RetentionCase> cases = {
        {"complete keeps the first bytes",
         Retention::complete(10),
         {"abcdef", "ghijkl"},
         "abcdefghij",
         true},
        {"tail keeps the last bytes",
         Retention::tail(10),
         {"abcdef", "ghijkl"},
         "cdefghijkl",
         true},
        {"tail of one large piece",
         Retention::tail(10),
         {"abcdefghijklmnopqrstuvwxy"},
         "pqrstuvwxy",
         true},
        {"complete with exactly the limit",
         Retention::complete(12),
         {"abcdef", "ghijkl"},
         "abcdefghijkl",
         false},
        {"tail with exactly the limit",
         Retention::tail(12),
         {"abcdef", "ghijkl"},
         "abcdefghijkl",
         false},
        {"negative limit keeps nothing", Retention::complete(-5), {"a"}, "", true},
        {"negative tail keeps nothing", Retention::tail(-5), {"abc"}, "", true},
        {"empty pieces change nothing", Retention::complete(0), {"", ""}, "", false},
    };
    for (const auto& c : cases) {
        ProcessCommandDataBuffer buffer(c.retention);
        for (const auto& piece : c.pieces) {
            const Data data = bytes(piece);
            buffer.append(data);
        }
        EXPECT_EQ(text(buffer.data()), c.kept) << c.name;
        EXPECT_EQ(buffer.overflowed(), c.overflowed) << c.name;
    }
}

// A collector over real pipes; the test holds the writing ends.
class CollectorFixture : public ::testing::Test {
protected:
    void make(const ProcessCommandOutputPolicy& policy, ProcessCommandOutputHandler handler = {}) {
        int out[2];
        int err[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
        outWrite_ = out[1];
        errWrite_ = err[1];
        collector_ = std::make_unique<ProcessPipeOutputCollector>(out[0], err[0],
                                                                  std::move(handler), policy);
    }
    void TearDown() override {
        for (int fd : {outWrite_, errWrite_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void write(Stream stream, std::string_view piece) {
        const int fd = stream == Stream::standardOutput ? outWrite_ : errWrite_;
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }

    int outWrite_ = -1;
    int errWrite_ = -1;
    std::unique_ptr<ProcessPipeOutputCollector> collector_;
};

TEST_F(CollectorFixture, OverflowOfACompleteStreamIsAnErrorNamingStandardOutputFirst) {
    make({Retention::complete(10), Retention::complete(-3)});
    write(Stream::standardOutput, "abcdef");
    collector_->handleReadable(Stream::standardOutput);
    write(Stream::standardOutput, "ghijkl");
    write(Stream::standardError, "x");
    collector_->finish();
    try {
        (void)collector_->makeResult(0);
        FAIL() << "expected outputLimitExceeded";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.kind(), ProcessCommandError::Kind::outputLimitExceeded);
        EXPECT_EQ(error.stream(), Stream::standardOutput);
        EXPECT_EQ(error.maximumBytes(), 10);
        EXPECT_STREQ(error.what(), "standard output exceeded its 10-byte capture limit.");
    }
    EXPECT_EQ(text(collector_->buffer(Stream::standardOutput).data()), "abcdefghij");
}

TEST_F(CollectorFixture, NegativeLimitOnStandardErrorReportsZeroBytes) {
    make({Retention::complete(10), Retention::complete(-3)});
    write(Stream::standardError, "x");
    collector_->finish();
    try {
        (void)collector_->makeResult(0);
        FAIL() << "expected outputLimitExceeded";
    } catch (const ProcessCommandError& error) {
        EXPECT_EQ(error.stream(), Stream::standardError);
        EXPECT_EQ(error.maximumBytes(), 0);
    }
}

TEST_F(CollectorFixture, TailRetentionGivesAResultWithTheTruncationFlag) {
    std::vector<std::pair<Stream, std::string>> pieces;
    make({Retention::tail(4), Retention::complete(100)},
         [&](Stream stream, std::span<const std::uint8_t> data) {
             pieces.emplace_back(stream, std::string(data.begin(), data.end()));
         });
    write(Stream::standardOutput, "123456");
    write(Stream::standardError, "warn");
    collector_->finish();
    const auto result = collector_->makeResult(7);
    EXPECT_EQ(text(result.standardOutput), "3456");
    EXPECT_TRUE(result.standardOutputTruncated);
    EXPECT_EQ(text(result.standardError), "warn");
    EXPECT_FALSE(result.standardErrorTruncated);
    EXPECT_EQ(result.terminationStatus, 7);
    // Every piece reached the handler whole, standard output drained first.
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pieces[0], std::make_pair(Stream::standardOutput, std::string("123456")));
    EXPECT_EQ(pieces[1], std::make_pair(Stream::standardError, std::string("warn")));
}

TEST_F(CollectorFixture, FinishDoesNotWaitForAWriterThatKeepsThePipeOpen) {
    make(ProcessCommandOutputPolicy::standard());
    write(Stream::standardOutput, "partial");
    // The writing ends stay open, as when a descendant outlives the command.
    collector_->finish();
    EXPECT_EQ(text(collector_->makeResult(0).standardOutput), "partial");
    EXPECT_TRUE(collector_->isStopped());
    EXPECT_EQ(collector_->readableDescriptor(Stream::standardOutput), -1);
}

TEST_F(CollectorFixture, StopReadsNothingMoreAndTheHandlerIsNotCalledAfterIt) {
    int calls = 0;
    make(ProcessCommandOutputPolicy::standard(),
         [&](Stream, std::span<const std::uint8_t>) { ++calls; });
    write(Stream::standardOutput, "first");
    collector_->handleReadable(Stream::standardOutput);
    collector_->stop();
    write(Stream::standardOutput, "second");
    collector_->handleReadable(Stream::standardOutput);
    collector_->finish(); // The first of stop and finish wins.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text(collector_->makeResult(0).standardOutput), "first");
}

TEST(ProcessCommandLineBufferTest, EmitsCompleteLinesAndDropsOverlongOnesWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::vector<std::string>> lines; // Per piece.
        std::string partial;
    };
    const std::string longLine(20000, 'a');
    const std::string exactLine(ProcessCommandLineBuffer::maximumLineBytes, 'b');
    const std::vector<Case> cases = {
        {"lines across pieces", {"ab", "c\nd"}, {{}, {"abc"}}, "d"},
        {"overlong line and its continuation", {longLine, "x\ny\n"}, {{}, {"y"}}, ""},
        {"overlong line inside one piece", {longLine + "\nok\n"}, {{"ok"}}, ""},
        {"a line of exactly the limit", {exactLine + "\n"}, {{exactLine}}, ""},
        {"carriage returns stay", {"a\r\n\n"}, {{"a\r", ""}}, ""},
        {"overlong by one piece ending it", {exactLine, "c\nnext\n"}, {{}, {"next"}}, ""},
    };
    for (const auto& c : cases) {
        ProcessCommandLineBuffer buffer;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(buffer.append(c.pieces[i]), c.lines[i]) << c.name << " piece " << i;
        }
        EXPECT_EQ(buffer.partialLine, c.partial) << c.name;
    }
}

TEST(ProcessCommandResultTest, CombinedAndErrorTexts) {
    ProcessCommandResult result;
    result.standardOutput = bytes("ok\n");
    result.standardError = bytes("\n");
    EXPECT_EQ(result.combinedOutputText(), "ok");

    result.standardOutput = bytes("\xff\xfe ok");
    result.standardError = bytes(" \xc3");
    EXPECT_EQ(result.combinedOutputText(), "");
    EXPECT_EQ(result.standardErrorText(), "");

    result.standardErrorTruncated = true;
    EXPECT_EQ(result.combinedOutputText(), "\xEF\xBF\xBD\xEF\xBF\xBD ok \xEF\xBF\xBD");
    EXPECT_EQ(result.standardErrorText(), "\xEF\xBF\xBD");
}

TEST(ProcessCommandErrorTest, Descriptions) {
    EXPECT_STREQ(ProcessCommandError::timedOut(0.5).what(), "Command timed out after 0 seconds.");
    EXPECT_STREQ(ProcessCommandError::timedOut(60).what(), "Command timed out after 60 seconds.");
    EXPECT_STREQ(ProcessCommandError::outputLimitExceeded(Stream::standardOutput, 67108864).what(),
                 "standard output exceeded its 67108864-byte capture limit.");
    EXPECT_STREQ(ProcessCommandError::outputLimitExceeded(Stream::standardError, 4096).what(),
                 "standard error exceeded its 4096-byte capture limit.");
    EXPECT_STREQ(ProcessCommandError::invalidStandardInput().what(),
                 "A command cannot receive both buffered and file-handle standard input.");
    EXPECT_STREQ(ProcessCommandError::launchFailed("No such file.").what(), "No such file.");
}

} // namespace
} // namespace veltrane
