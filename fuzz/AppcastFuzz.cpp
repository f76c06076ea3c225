// Update feeds from outside (appcasts and property-list feeds) with the feed URL
// "https://updates.example.com/app/appcast.xml": reading throws only the reader's own errors, reads
// the same bytes the same way twice, and every record keeps what the reader promises (https links
// only, well-formed digests, usable rollout intervals, bounded clean notes, items in feed order).
// The bytes are also cleaned as release notes on their own.

#include <cmath>
#include <string>

#include "Veltrane/Model/ReleaseNotesMarkdown.h"
#include "Veltrane/Services/URLSafety.h"
#include "Veltrane/Sources/SparkleAppcastParser.h"
#include "Veltrane/Support/Text.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::ReleaseNotesMarkdown;
using veltrane::SparkleAppcastFeed;
using veltrane::SparkleAppcastItem;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "Appcast";

void checkNotes(const std::optional<std::string>& notes) {
    if (!notes) {
        return;
    }
    expect(!notes->empty() && veltrane::text::graphemeCount(*notes) <=
                                  ReleaseNotesMarkdown::maximumCharacters,
           harness, [&] { return "notes empty or past the limit: " + notes->substr(0, 80); });
}

void checkRecord(const SparkleAppcastItem& item) {
    for (const auto& url : {item.downloadURL, item.releaseNotesURL}) {
        expect(!url || veltrane::isSecureWebURL(*url), harness,
               [&] { return "a link that is not https: " + url->absoluteString(); });
    }
    if (item.expectedSHA256) {
        const auto& digest = *item.expectedSHA256;
        expect(digest.size() == 64 &&
                   digest.find_first_not_of("0123456789abcdef") == std::string::npos,
               harness, [&] { return "malformed digest: " + digest; });
    }
    if (item.phasedRolloutInterval) {
        const double interval = *item.phasedRolloutInterval;
        expect(std::isfinite(interval) && interval > 0, harness,
               [] { return std::string("unusable rollout interval"); });
    }
    expect(!item.sourceEnclosureIndex || *item.sourceEnclosureIndex >= 0, harness,
           [] { return std::string("negative enclosure index"); });
    checkNotes(item.releaseNotesSummary);
}

std::optional<SparkleAppcastFeed> read(std::span<const std::uint8_t> bytes,
                                       const std::optional<veltrane::URL>& feedURL) {
    try {
        return veltrane::SparkleAppcastParser().parse(bytes, feedURL);
    } catch (const veltrane::XMLParserError&) {
    } catch (const veltrane::SparkleAppcastParserError&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    checkNotes(ReleaseNotesMarkdown::plainText(std::string(veltrane::fuzz::asText(data, size))));

    static const auto feedURL =
        veltrane::URL::fromString("https://updates.example.com/app/appcast.xml");
    const auto feed = read(bytes, feedURL);
    expect(read(bytes, feedURL) == feed, harness,
           [] { return std::string("the same bytes read differently"); });
    if (!feed) {
        return 0;
    }
    int previousItemIndex = 0;
    for (const auto& item : feed->items) {
        expect(item.sourceItemIndex >= previousItemIndex, harness,
               [] { return std::string("records out of feed order"); });
        previousItemIndex = item.sourceItemIndex;
        checkRecord(item);
    }
    return 0;
}
