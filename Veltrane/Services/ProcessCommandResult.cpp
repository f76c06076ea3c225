#include "Veltrane/Services/ProcessCommandResult.h"

#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

std::string decodedTrimmed(std::string_view bytes, bool lenient) {
    if (!text::isValidUTF8(bytes)) {
        if (!lenient) {
            return {};
        }
        return text::trimmed(text::repairedUTF8(bytes));
    }
    return text::trimmed(bytes);
}

std::string_view view(const Data& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::string_view streamName(ProcessCommandOutputStream stream) {
    return stream == ProcessCommandOutputStream::standardOutput ? "standard output"
                                                                : "standard error";
}

// The time-out as a whole number of seconds, cut towards zero, for the user's sentence.
std::string wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return formatFixed(seconds, 0);
    }
    const double truncated = std::trunc(seconds);
    if (std::fabs(truncated) >= 9.2e18) {
        return formatFixed(truncated, 0);
    }
    return std::to_string(static_cast<long long>(truncated));
}

} // namespace

ProcessCommandOutputPolicy ProcessCommandOutputPolicy::standard() {
    return {Retention::complete(processCommandStandardOutputLimit),
            Retention::complete(processCommandStandardErrorLimit)};
}

std::string ProcessCommandResult::combinedOutputText() const {
    std::string combined(view(standardOutput));
    combined.append(view(standardError));
    return decodedTrimmed(combined, standardOutputTruncated || standardErrorTruncated);
}

std::string ProcessCommandResult::standardErrorText() const {
    return decodedTrimmed(view(standardError), standardErrorTruncated);
}

ProcessCommandError::ProcessCommandError(Kind kind, std::string message,
                                         std::string debugDescription)
    : Error(std::move(message), std::move(debugDescription))
    , kind_(kind) {}

ProcessCommandError ProcessCommandError::timedOut(double seconds) {
    ProcessCommandError error(
        Kind::timedOut,
        localizedFormat(localized("processCommand.timedOut", "Command timed out after %@ seconds."),
                        {wholeSeconds(seconds)}),
        fmt::format("ProcessCommandError.timedOut({})", formatDoubleDescription(seconds)));
    error.timeoutSeconds_ = seconds;
    return error;
}

ProcessCommandError ProcessCommandError::launchFailed(std::string description) {
    std::string debug = fmt::format("ProcessCommandError.launchFailed({})", description);
    return {Kind::launchFailed, std::move(description), std::move(debug)};
}

ProcessCommandError ProcessCommandError::outputLimitExceeded(ProcessCommandOutputStream stream,
                                                             std::int64_t maximumBytes) {
    ProcessCommandError error(
        Kind::outputLimitExceeded,
        fmt::format("{} exceeded its {}-byte capture limit.", streamName(stream), maximumBytes),
        fmt::format("ProcessCommandError.outputLimitExceeded({}, {})",
                    stream == ProcessCommandOutputStream::standardOutput ? "standardOutput"
                                                                         : "standardError",
                    maximumBytes));
    error.stream_ = stream;
    error.maximumBytes_ = maximumBytes;
    return error;
}

ProcessCommandError ProcessCommandError::invalidStandardInput() {
    return {Kind::invalidStandardInput,
            localized("processCommand.invalidStandardInput",
                      "A command cannot receive both buffered and file-handle standard input."),
            "ProcessCommandError.invalidStandardInput"};
}

} // namespace veltrane
