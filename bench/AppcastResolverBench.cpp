// The curated catalog resolves an appcast by reading it and then judging every release: the
// placeholder, channel, pre-release, system and hardware tests and the newest-release choice.
// The baseline reads the same feed without judging anything, so the ratio shows what resolving
// adds to reading.
#include <cstdint>
#include <span>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "Veltrane/Catalog/AppcastCatalogResolver.h"
#include "Veltrane/Sources/SparkleAppcastParser.h"

namespace {

constexpr int itemCount = 2000;

// 2,000 releases, each with an Apple silicon and an Intel download and short notes.
const std::string& feedDocument() {
    static const std::string document = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                          "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                          "\n<channel>\n";
        for (int index = itemCount; index > 0; --index) {
            xml += fmt::format(
                R"(<item><title>Version 1.{0}</title>
 <sparkle:version>{0}</sparkle:version>
 <sparkle:shortVersionString>1.{0}</sparkle:shortVersionString>
 <sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>
 <description><![CDATA[<p>Fixed a crash when opening <b>large</b> projects.</p>]]></description>
 <enclosure url="https://cdn.example.com/Example-1.{0}-arm64.zip" sparkle:hardwareRequirements="arm64"/>
 <enclosure url="https://cdn.example.com/Example-1.{0}-x86_64.zip" sparkle:hardwareRequirements="x86_64"/>
</item>
)",
                index);
        }
        xml += "</channel>\n</rss>\n";
        return xml;
    }();
    return document;
}

const veltrane::URL& feedURL() {
    static const veltrane::URL url = *veltrane::URL::fromString("https://example.com/appcast.xml");
    return url;
}

void BM_ReadFeedOnly(benchmark::State& state) {
    const std::string& document = feedDocument();
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
    for (auto _ : state) {
        auto feed = veltrane::SparkleAppcastParser().parse(bytes, feedURL());
        benchmark::DoNotOptimize(feed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_ReadFeedOnly)->Unit(benchmark::kMillisecond);

void BM_ResolveFeed(benchmark::State& state) {
    const std::string& document = feedDocument();
    const veltrane::Data body(document.begin(), document.end());
    veltrane::CuratedCatalogUpdateSource source;
    source.url = feedURL();
    const veltrane::CatalogMetadataFetch fetch = [&body](const veltrane::URL&, std::stop_token) {
        return body;
    };
    for (auto _ : state) {
        auto metadata = veltrane::resolveSparkleAppcast(
            source, veltrane::VeltraneArchitecture::arm64, fetch, {}, {15, 0, 0});
        benchmark::DoNotOptimize(metadata);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_ResolveFeed)->Unit(benchmark::kMillisecond);

} // namespace
