// Redaction runs on every debug-log line and every stored operation detail, so its cost per
// typical line matters more than the worst case.
#include <string>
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

} // namespace


