// Decoding a full Homebrew cask catalog (about 7,000 casks, as the cask API publishes it) next to
// the baseline of parsing the same text with the JSON library alone, once into its plain tree and
// once into the ordered tree the decoder reads.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "Veltrane/Homebrew/HomebrewCatalogCask.h"
#include "Veltrane/Support/JSON.h"

namespace {

constexpr int kCaskCount = 7000;

// Casks shaped like the published ones: names, URLs, digests, app and uninstall/zap artifacts,
// dependencies and, for every fourth cask, per-system variations.
std::string catalogDocument() {
    std::string text = "[";
    for (int i = 0; i < kCaskCount; ++i) {
        const std::string token = "cask-" + std::to_string(i) + (i % 50 == 0 ? "@beta" : "");
        const std::string version =
            std::to_string(i % 30) + "." + std::to_string(i % 11) + "," + std::to_string(1000 + i);
        if (i > 0) {
            text += ",";
        }
        text +=
            R"({"token":")" + token + R"(","full_token":")" + token +
            R"(","old_tokens":[],"tap":"homebrew/cask","name":["Cask )" + std::to_string(i) +
            R"("],"desc":"A description of the application that runs to a sentence.",)"
            R"("homepage":"https://example.com/)" +
            token + R"(/","url":"https://downloads.example.com/)" + token + "/" + version +
            R"(/App-arm64.dmg","url_specs":{},"version":")" + version +
            R"(","installed":null,"installed_time":null,"bundle_version":")" +
            std::to_string(1000 + i) + R"(","bundle_short_version":")" + std::to_string(i % 30) +
            "." + std::to_string(i % 11) +
            R"(","outdated":false,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
            R"("artifacts":[{"uninstall":[{"quit":"com.example.)" +
            std::to_string(i) +
            R"(","signal":["TERM","com.example.agent"],"delete":"/Library/Example"}]},)"
            R"({"app":["App )" +
            std::to_string(i) + R"(.app"]},{"zap":[{"trash":["~/Library/Caches/com.example.)" +
            std::to_string(i) +
            R"(","~/Library/Preferences/com.example.plist"]}]}],)"
            R"("caveats":null,"depends_on":{"macos":{">=":["12"]}},"conflicts_with":null,)"
            R"("container":null,"auto_updates":true,"deprecated":false,"deprecation_date":null,)"
            R"("disabled":false,"disable_date":null,"languages":[],"ruby_source_path":"Casks/)" +
            token + R"(.rb","ruby_source_checksum":{"sha256":"ab"})";
        if (i % 4 == 0) {
            text +=
                R"(,"variations":{"arm64_sonoma":{"url":"https://downloads.example.com/)" + token +
                R"(/App-sonoma.dmg","sha256":"no_check"},"sequoia":{"depends_on":{"arch":[{"type":"intel","bits":64}]}}})";
        }
        text += "}";
    }
    return text + "]";
}

const std::string& document() {
    static const std::string text = catalogDocument();
    return text;
}

void BM_ParseOnlyPlainTree(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseOnlyPlainTree)->Unit(benchmark::kMillisecond);

void BM_ParseOnlyOrderedTree(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(veltrane::parseJSON(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseOnlyOrderedTree)->Unit(benchmark::kMillisecond);

void BM_DecodeCatalog(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(veltrane::decodeHomebrewCatalog(text, std::nullopt));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeCatalog)->Unit(benchmark::kMillisecond);

void BM_DecodeCatalogWithVariationTag(benchmark::State& state) {
    const std::string& text = document();
    const std::optional<std::string> tag = "arm64_sonoma";
    for (auto _ : state) {
        benchmark::DoNotOptimize(veltrane::decodeHomebrewCatalog(text, tag));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeCatalogWithVariationTag)->Unit(benchmark::kMillisecond);

} // namespace
