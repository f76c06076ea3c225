#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Services/ProcessCommandResult.h"

namespace veltrane {

// The kept bytes of one output stream of one run. Never holds more than the retention's limit.
class ProcessCommandDataBuffer {
public:
    explicit ProcessCommandDataBuffer(ProcessCommandOutputPolicy::Retention retention);
    ProcessCommandDataBuffer(const ProcessCommandDataBuffer&) = delete;
    ProcessCommandDataBuffer& operator=(const ProcessCommandDataBuffer&) = delete;

    // Keeps the piece within the retention: `complete` keeps the first bytes of the stream, `tail`
    // the last ones. The first piece that takes the stream past its limit sets `overflowed`.
    void append(std::span<const std::uint8_t> piece);

    [[nodiscard]] Data data() const;
    [[nodiscard]] bool overflowed() const;
    [[nodiscard]] const ProcessCommandOutputPolicy::Retention& retention() const {
        return retention_;
    }

private:
    mutable std::mutex mutex_;
    Data data_;
    const ProcessCommandOutputPolicy::Retention retention_;
    bool overflowed_ = false;
};

// Reads the standard-output and standard-error pipes of one run. The run's wait loop calls
// `handleReadable` when a pipe is readable; `finish` reads what is left, without waiting, once the
// process has ended. One lock serialises all reading and every call of the output handler, so the
// handler is never called after `stop` or `finish` returned.
//
// The reading ends belong to the collector. `finish` closes them; `stop` only marks the collector
// stopped (it may run on a cancelling thread while the wait loop still polls the descriptors) and
// the descriptors close when the collector is destroyed.
class ProcessPipeOutputCollector {
public:
    // Reads of a readable pipe and of the final drain take at most this many bytes at once.
    static constexpr std::size_t readChunkBytes = 16384;

    // Takes ownership of the two reading ends and makes them non-blocking.
    ProcessPipeOutputCollector(int outputDescriptor, int errorDescriptor,
                               ProcessCommandOutputHandler outputHandler,
                               const ProcessCommandOutputPolicy& policy);
    ~ProcessPipeOutputCollector();
    ProcessPipeOutputCollector(const ProcessPipeOutputCollector&) = delete;
    ProcessPipeOutputCollector& operator=(const ProcessPipeOutputCollector&) = delete;

    // The reading end of a stream while it is still being read, or -1 once it reached its end,
    // or the collector stopped.
    [[nodiscard]] int readableDescriptor(ProcessCommandOutputStream stream) const;

    // Reads what is available on the stream's pipe into its buffer and hands it to the output
    // handler. End of file or a read error ends the reading of that stream.
    void handleReadable(ProcessCommandOutputStream stream);
    // Once only (shared with `finish`): stops reading without reading what is left.
    void stop();
    // Once only (shared with `stop`): drains standard output, then standard error, without
    // waiting for data (descendants may keep a pipe open), then closes both reading ends.
    void finish();
    [[nodiscard]] bool isStopped() const;

    // The result for the exit status, or throws ProcessCommandError (outputLimitExceeded) for the
    // first complete-retention stream, standard output first, that overflowed.
    [[nodiscard]] ProcessCommandResult makeResult(std::int32_t exitStatus) const;

    [[nodiscard]] const ProcessCommandDataBuffer& buffer(ProcessCommandOutputStream stream) const;

private:
    struct Stream {
        int descriptor = -1;
        bool open = true; // Still being read: not at its end.
    };

    Stream& stream(ProcessCommandOutputStream which);
    ProcessCommandDataBuffer& mutableBuffer(ProcessCommandOutputStream which);
    void deliver(ProcessCommandOutputStream which, std::span<const std::uint8_t> piece);
    void drain(ProcessCommandOutputStream which);
    void closeDescriptors();

    Stream output_;
    Stream error_;
    ProcessCommandOutputHandler outputHandler_;
    ProcessCommandDataBuffer outputBuffer_;
    ProcessCommandDataBuffer errorBuffer_;
    mutable std::mutex stopMutex_;
    bool didStop_ = false;
    std::array<std::uint8_t, readChunkBytes> readBuffer_{};
};

// Turns streamed text into complete lines of at most `maximumLineBytes` bytes of UTF-8. A longer
// line is dropped whole, never cut. Line feeds end lines and are not part of them; carriage
// returns are kept.
struct ProcessCommandLineBuffer {
    static constexpr std::size_t maximumLineBytes = 16384;

    std::string partialLine;
    bool discardsOverlongLine = false;

    // The lines this piece completes, in order.
    std::vector<std::string> append(std::string_view piece);

    bool operator==(const ProcessCommandLineBuffer&) const = default;
};

} // namespace veltrane
