// Redaction runs on every debug-log line and every stored operation detail, so its cost per
// typical line matters most; a long or hostile message must still cost little more than its
// length (the debug log's writer queue waits for it).
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "Veltrane/Services/TextRedaction.h"

namespace {

const std::vector<std::string>& typicalLines() {
    static const std::vector<std::string> lines = {
        "Command started; tool=brew; timeoutSeconds=120.000.",
        "Request completed; method=GET; host=example.com; path=/appcast.xml; status=200; "
        "responseBytes=48213; durationSeconds=0.231.",
        "Update source check started; provider=sparkle; items=312.",
        "Install failed; path=/Users/someone/Applications/Example.app; "
        "error=The file could not be moved to /private/var/folders/ab/T/staging.",
        "Download started; url=https://downloads.example.com/app/Example-2.3.dmg?sig=abc&exp=1",
        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload.signature",
    };
    return lines;
}

void BM_RedactSensitiveText(benchmark::State& state) {
    const auto& lines = typicalLines();
    for (auto _ : state) {
        for (const auto& line : lines) {
            benchmark::DoNotOptimize(veltrane::redactSensitiveText(line));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(lines.size()));
}
BENCHMARK(BM_RedactSensitiveText);

void BM_TidyDebugLogMessage(benchmark::State& state) {
    const auto& lines = typicalLines();
    for (auto _ : state) {
        for (const auto& line : lines) {
            benchmark::DoNotOptimize(veltrane::tidyDebugLogMessage(line, 1000));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(lines.size()));
}
BENCHMARK(BM_TidyDebugLogMessage);

constexpr std::size_t longMessageBytes = 100 * 1024;

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text.append(piece);
    }
    return text;
}

// Ordinary log text of 100 KB: the baseline for the hostile message of the same size.
std::string ordinaryLongMessage() {
    return repeated("Request completed; host=example.com; path=/appcast.xml; status=200. ",
                    longMessageBytes);
}

// 100 KB built against the patterns: key-like words read again from every word, many line starts
// inside one line, a long quoted secret.
std::string adversarialLongMessage() {
    return repeated("a-", longMessageBytes / 2) + repeated("\fx", longMessageBytes / 4) +
           "password=\"" + repeated("x", longMessageBytes / 4) + "\"";
}

void BM_TidyLongMessage(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(veltrane::tidyDebugLogMessage(message, 1000));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(message.size()));
}
BENCHMARK_CAPTURE(BM_TidyLongMessage, ordinary100KB, ordinaryLongMessage());
BENCHMARK_CAPTURE(BM_TidyLongMessage, adversarial100KB, adversarialLongMessage());

// Stored details are redacted whole, without a length limit.
void BM_RedactSensitiveLongText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(veltrane::redactSensitiveText(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK_CAPTURE(BM_RedactSensitiveLongText, ordinary100KB, ordinaryLongMessage());
BENCHMARK_CAPTURE(BM_RedactSensitiveLongText, adversarial100KB, adversarialLongMessage());

} // namespace


