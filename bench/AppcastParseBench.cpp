// Appcasts of long-lived applications list every release they ever shipped, with HTML release
// notes for each; the update check reads such a feed for every application it checks. The
// baseline is the XML reader alone walking the same bytes with empty callbacks, so the ratio
// shows what reading the releases adds to tokenising the document.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <benchmark/benchmark.h>
#include <expat.h>
#include <fmt/format.h>

#include "Veltrane/Sources/SparkleAppcastParser.h"

namespace {

constexpr int itemCount = 2000;
constexpr std::size_t targetBytes = 5 * 1024 * 1024;

// About 5 MB: 2,000 items, each with notes in CDATA, two enclosures and a delta archive.
const std::string& largeAppcast() {
    static const std::string document = [] {
        const std::size_t notesBytes = targetBytes / itemCount - 1300;
        std::string notes = "<h2>What's new</h2><ul>";
        while (notes.size() < notesBytes) {
            notes += "<li>Fixed a crash when opening <b>large</b> projects &amp; improved "
                     "sync&nbsp;speed.</li>";
        }
        notes += "</ul><p>Thanks for using the app!</p>";
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                          "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                          "\n<channel>\n<title>Example</title>\n";
        for (int index = itemCount; index > 0; --index) {
            xml += fmt::format(
                R"(<item>
 <title>Version 1.{0}</title>
 <sparkle:version>{0}</sparkle:version>
 <sparkle:shortVersionString>1.{0}</sparkle:shortVersionString>
 <sparkle:minimumSystemVersion>v12.0</sparkle:minimumSystemVersion>
 <sparkle:releaseNotesLink>https://example.com/notes/{0}.html</sparkle:releaseNotesLink>
 <pubDate>Tue, 05 Mar 2024 10:00:00 +0000</pubDate>
 <description><![CDATA[{1}]]></description>
 <enclosure url="https://cdn.example.com/Example-1.{0}-arm64.zip" length="48213012"
   type="application/octet-stream" sparkle:hardwareRequirements="arm64"
   sparkle:edSignature="n9Jq2mCZ1yN0kqvLw8bOa2yF4kq9p9nq1r8yFQ0tLw9yXQ2kHc4d3yM7Ww0bP0sdZ8q1p6Qf5y9h7Jk3nVq2Bw=="/>
 <enclosure url="https://cdn.example.com/Example-1.{0}-x86_64.zip" length="50113012"
   type="application/octet-stream" sparkle:hardwareRequirements="x86_64"
   sparkle:edSignature="n9Jq2mCZ1yN0kqvLw8bOa2yF4kq9p9nq1r8yFQ0tLw9yXQ2kHc4d3yM7Ww0bP0sdZ8q1p6Qf5y9h7Jk3nVq2Bw=="/>
 <sparkle:deltas>
  <enclosure url="https://cdn.example.com/Example-delta.zip" sparkle:deltaFrom="{2}"/>
 </sparkle:deltas>
</item>
)",
                index, notes, index - 1);
        }
        xml += "</channel>\n</rss>\n";
        return xml;
    }();
    return document;
}

std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void XMLCALL ignoreStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ignoreEnd(void*, const XML_Char*) {}
void XMLCALL ignoreCharacters(void*, const XML_Char*, int) {}

void BM_ExpatEmptyCallbacks(benchmark::State& state) {
    const std::string& document = largeAppcast();
    for (auto _ : state) {
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)>
            parser(XML_ParserCreate(nullptr), &XML_ParserFree);
        XML_SetElementHandler(parser.get(), ignoreStart, ignoreEnd);
        XML_SetCharacterDataHandler(parser.get(), ignoreCharacters);
        const auto status = XML_Parse(parser.get(), document.data(),
                                      static_cast<int>(document.size()), XML_TRUE);
        benchmark::DoNotOptimize(status);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
}
BENCHMARK(BM_ExpatEmptyCallbacks)->Unit(benchmark::kMillisecond);

void BM_ParseLargeAppcast(benchmark::State& state) {
    const std::string& document = largeAppcast();
    const auto feedURL = veltrane::URL::fromString("https://example.com/appcast.xml");
    const veltrane::SparkleAppcastParser parser;
    std::size_t records = 0;
    for (auto _ : state) {
        const auto feed = parser.parse(bytes(document), feedURL);
        records = feed.items.size();
        benchmark::DoNotOptimize(feed);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["MB"] = static_cast<double>(document.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
}
BENCHMARK(BM_ParseLargeAppcast)->Unit(benchmark::kMillisecond);

} // namespace
