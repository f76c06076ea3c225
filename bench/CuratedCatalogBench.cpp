// Decoding the curated catalog document runs on every curated lookup. The baseline only parses
// the same text into a JSON tree; the difference is what reading 10,000 records leniently (every
// key on its own, update sources with their inference) costs on top of the parse.
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "Veltrane/Catalog/CuratedCatalogRecord.h"
#include "Veltrane/Support/JSON.h"

namespace {

using veltrane::Data;

constexpr std::size_t recordCount = 10'000;

// Records shaped like the shipped catalog's pointers plus the reviewed values hosted answers
// carry, with every kind of update source the reader infers or spells.
Data catalogDocument() {
    static const char* const sources[] = {
        R"({"type": "github", "owner": "acme", "repo": "tool%zu"})",
        R"({"url": "https://example.com/app%zu/appcast.xml"})",
        R"({"type": "npm", "packageName": "tool-%zu"})",
        R"({"appID": "mas 4977998%zu"})",
        R"({"url": "https://github.com/acme/tool%zu/releases"})",
        R"({"type": "homebrew_cask", "label": "tool-%zu"})",
    };
    std::string text = R"({"applications": [)";
    char buffer[1024];
    for (std::size_t index = 0; index < recordCount; ++index) {
        char source[256];
        std::snprintf(source, sizeof source, sources[index % std::size(sources)], index);
        std::snprintf(buffer, sizeof buffer,
                      R"(%s{"bundleIdentifier": "com.example.app%zu", "name": "App %zu",)"
                      R"( "latestVersion": "1.%zu", "latestBuild": "%zu",)"
                      R"( "latestBuildByArchitecture": {"arm64": "%zu", "x86_64": "%zu"},)"
                      R"( "downloadURL": "https://example.com/app%zu/App.dmg",)"
                      R"( "homepageURL": "https://example.com/app%zu",)"
                      R"( "updateChannel": "Sparkle", "confidence": 90,)"
                      R"( "versionEquivalences": [{"installedValue": "1", "catalogValue": "1.0"}],)"
                      R"( "updateSource": %s})",
                      index == 0 ? "" : ",", index, index, index, index, index, index, index, index,
                      source);
        text += buffer;
    }
    text += "]}";
    return veltrane::dataFromString(text);
}

const Data& document() {
    static const Data data = catalogDocument();
    return data;
}

void BM_CuratedCatalogParseOnly(benchmark::State& state) {
    const Data& data = document();
    for (auto _ : state) {
        auto json = veltrane::parseJSON(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["records"] = static_cast<double>(recordCount);
}

void BM_CuratedCatalogDecode(benchmark::State& state) {
    const Data& data = document();
    for (auto _ : state) {
        auto envelope = veltrane::decodeCuratedCatalogEnvelope(data, {});
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["records"] = static_cast<double>(recordCount);
}

BENCHMARK(BM_CuratedCatalogParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CuratedCatalogDecode)->Unit(benchmark::kMillisecond);

} // namespace
