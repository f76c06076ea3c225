#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

enum class ProcessCommandOutputStream { standardOutput, standardError };

// How much of one output stream a run keeps.
struct ProcessCommandOutputPolicy {
    struct Retention {
        enum class Kind {
            // Keep everything up to the limit; more is an error at the end of the run.
            complete,
            // Keep only the last bytes up to the limit; losing bytes sets the truncation flag.
            tail,
        };
        Kind kind = Kind::complete;
        // A negative value counts as 0.
        std::int64_t maximumBytes = 0;

        [[nodiscard]] static Retention complete(std::int64_t maximumBytes) {
            return {Kind::complete, maximumBytes};
        }
        [[nodiscard]] static Retention tail(std::int64_t maximumBytes) {
            return {Kind::tail, maximumBytes};
        }
        // The limit in bytes: `maximumBytes`, or 0 when it is negative.
        [[nodiscard]] std::int64_t limit() const { return maximumBytes < 0 ? 0 : maximumBytes; }

        bool operator==(const Retention&) const = default;
    };

    Retention standardOutput;
    Retention standardError;

    // Standard output completely up to 64 MiB, standard error completely up to 8 MiB: the policy of
    // nearly every tool run.
    [[nodiscard]] static ProcessCommandOutputPolicy standard();

    bool operator==(const ProcessCommandOutputPolicy&) const = default;
};

inline constexpr std::int64_t processCommandStandardOutputLimit = 67108864;
inline constexpr std::int64_t processCommandStandardErrorLimit = 8388608;

struct ProcessCommandResult {
    Data standardOutput;
    Data standardError;
    // The command's exit status, as a shell reports it: 128 + n when it was ended by signal n
    // (143 for SIGTERM); 127 when the tool could not be found and 126 when it could not be
    // executed; 125 when it could not be confirmed in a process group of its own (it was ended at
    // once).
    std::int32_t terminationStatus = 0;
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;

    // Standard output then standard error as UTF-8, trimmed of white space and line breaks. Strict
    // decoding (invalid UTF-8 gives "") unless a stream was truncated, which may split a
    // character: then invalid sequences become U+FFFD.
    [[nodiscard]] std::string combinedOutputText() const;
    // The same for standard error alone, lenient when it was truncated.
    [[nodiscard]] std::string standardErrorText() const;

    bool operator==(const ProcessCommandResult&) const = default;
};

// One streamed piece of output in value form.
struct ProcessCommandOutputChunk {
    ProcessCommandOutputStream stream = ProcessCommandOutputStream::standardOutput;
    Data data;

    bool operator==(const ProcessCommandOutputChunk&) const = default;
};

// Called once per piece read from a pipe, in arrival order per stream. Calls for the two streams
// never overlap. It must return quickly (it delays the reading of both pipes) and must not call
// back into the run.
using ProcessCommandOutputHandler =
    std::function<void(ProcessCommandOutputStream, std::span<const std::uint8_t>)>;

// The runner's own errors.
class ProcessCommandError : public Error {
public:
    enum class Kind { timedOut, launchFailed, outputLimitExceeded, invalidStandardInput };

    [[nodiscard]] static ProcessCommandError timedOut(double seconds);
    [[nodiscard]] static ProcessCommandError launchFailed(std::string description);
    [[nodiscard]] static ProcessCommandError outputLimitExceeded(ProcessCommandOutputStream stream,
                                                                 std::int64_t maximumBytes);
    [[nodiscard]] static ProcessCommandError invalidStandardInput();

    [[nodiscard]] Kind kind() const { return kind_; }
    // timedOut: the time-out in seconds.
    [[nodiscard]] double timeoutSeconds() const { return timeoutSeconds_; }
    // outputLimitExceeded: the stream and its limit.
    [[nodiscard]] ProcessCommandOutputStream stream() const { return stream_; }
    [[nodiscard]] std::int64_t maximumBytes() const { return maximumBytes_; }

private:
    ProcessCommandError(Kind kind, std::string message, std::string debugDescription);

    Kind kind_;
    double timeoutSeconds_ = 0;
    ProcessCommandOutputStream stream_ = ProcessCommandOutputStream::standardOutput;
    std::int64_t maximumBytes_ = 0;
};

} // namespace veltrane
