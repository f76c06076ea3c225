// Crash reports found on disk: reading never crashes or throws; a summary keeps at most 40 frames
// per list and a capture time that reads back, and encodes to JSON that decodes to the same
// summary.
//
// Input: a report as the system writes it (a one-line JSON header, a line feed, a JSON body).
// Reports are judged as of 2026-01-10 00:00:00 UTC; the seeds are captured a day earlier.

#include "Veltrane/Hosted/CrashReport.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::VeltraneCrashSummary;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "CrashReport";
constexpr std::string_view bundleIdentifier = "com.zantiva-technologies.veltrane";
constexpr veltrane::Date judgedAt{std::chrono::sys_days{std::chrono::year{2026} / 1 / 10}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto summary =
        VeltraneCrashSummary::parse(std::span(data, size), bundleIdentifier, judgedAt);
    if (!summary) {
        return 0;
    }
    expect(summary->faultFrames.size() <= 40 && summary->exceptionFrames.size() <= 40, harness,
           [] { return std::string("more than 40 frames kept"); });
    const auto captured = veltrane::parseISO8601(summary->capturedAt, true);
    expect(captured.has_value(), harness,
           [&] { return "capture time \"" + summary->capturedAt + "\" does not read back"; });

    const std::string encoded = veltrane::encodeToString(*summary);
    VeltraneCrashSummary reread;
    try {
        reread = veltrane::decodeFromString<VeltraneCrashSummary>(encoded);
    } catch (const veltrane::JSONDecodingError& error) {
        veltrane::fuzz::contractBroken(harness, std::string("summary does not decode: ") +
                                                    error.what() + "\n" + encoded);
    }
    expect(reread == *summary, harness, [&] { return "summary changes through JSON: " + encoded; });
    return 0;
}
