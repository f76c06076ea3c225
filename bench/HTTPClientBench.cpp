// Throughput of the HTTP client against a plain libcurl transfer of the same loopback file, and the
// cost of many small limited reads.
#include <memory>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "Veltrane/Services/VeltraneHTTPClient.h"

#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

namespace {

using veltrane::Data;
using veltrane::HTTPRequest;
using veltrane::NetworkProxyMode;
using veltrane::NetworkProxySettings;
using veltrane::NullLogSink;
using veltrane::URL;
using veltrane::VeltraneHTTPClient;
using veltrane::testing::LoopbackServer;

constexpr std::size_t downloadSize = 100 * 1024 * 1024;
constexpr int smallDocumentCount = 1000;

LoopbackServer& downloadServer() {
    static const auto server = [] {
        auto made = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::http);
        made->serveBytes("/large.bin", Data(downloadSize, 0x5A));
        return made;
    }();
    return *server;
}

VeltraneHTTPClient makeClient(NullLogSink& log) {
    VeltraneHTTPClient::Configuration configuration;
    configuration.settingsProvider = [] {
        NetworkProxySettings settings;
        settings.mode = NetworkProxyMode::direct;
        return settings;
    };
    configuration.transportOptions.extraTrustedCertificateFile =
        veltrane::testing::TestCertificate::shared().certificatePath();
    return VeltraneHTTPClient(std::move(configuration), log);
}

void BM_ClientDownload100MB(benchmark::State& state) {
    auto& server = downloadServer();
    NullLogSink log;
    const auto client = makeClient(log);
    const HTTPRequest request(*URL::fromString(server.url("/large.bin")));
    for (auto _ : state) {
        auto result = client.data(request);
        if (result.body.size() != downloadSize) {
            state.SkipWithError("short download");
            break;
        }
        benchmark::DoNotOptimize(result.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * downloadSize);
}
BENCHMARK(BM_ClientDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* body) {
    auto& bytes = *static_cast<Data*>(body);
    bytes.insert(bytes.end(), data, data + size * count);
    return size * count;
}

// The same transfer with nothing of ours around it: one easy handle, the body collected in memory.
void BM_PlainLibcurlDownload100MB(benchmark::State& state) {
    auto& server = downloadServer();
    const auto url = server.url("/large.bin");
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        Data body;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != downloadSize) {
            state.SkipWithError("plain transfer failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * downloadSize);
}
BENCHMARK(BM_PlainLibcurlDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 limited reads of a small https document, each on its own session as the client makes
// them.
void BM_LimitedData1000SmallDocuments(benchmark::State& state) {
    static const auto server = [] {
        auto made = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::https);
        made->serveText("/small.json", std::string(2048, 'j'), "application/json");
        return made;
    }();
    NullLogSink log;
    const auto client = makeClient(log);
    const HTTPRequest request(*URL::fromString(server->url("/small.json")));
    for (auto _ : state) {
        for (int i = 0; i < smallDocumentCount; ++i) {
            auto result = client.limitedData(request, 64 * 1024);
            benchmark::DoNotOptimize(result.body.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * smallDocumentCount);
}
BENCHMARK(BM_LimitedData1000SmallDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
