#include "Veltrane/Sources/SparkleAppcastParser.h"

#include <chrono>
#include <random>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "Veltrane/Support/PropertyList.h"

namespace veltrane {
namespace {

using Arch = UpdateArtifactArchitecture;
using Format = ApplicationUpdateFeedFormat;

const std::optional<URL> feedURL = URL::fromString("https://updates.example.com/app/appcast.xml");

SparkleAppcastFeed parse(std::string_view xml, const std::optional<URL>& base = feedURL) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(xml.data());
    return SparkleAppcastParser().parse({bytes, xml.size()}, base);
}

std::vector<SparkleAppcastItem> parseItems(std::string_view itemsXML,
                                           const std::optional<URL>& base = feedURL) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><title>App</title>" +
        std::string(itemsXML) + "</channel></rss>";
    return parse(document, base).items;
}

std::optional<std::string> text(const std::optional<URL>& url) {
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

const std::string digest(64, 'a');

TEST(SparkleAppcastParserTest, OneRecordPerEnclosureSharingTheItemsMetadata) {
    const auto feed = parse(R"(<?xml version="1.0"?>
<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
 <channel>
  <title>Feed title is not an item title</title>
  <item>
   <title>Version 2.0</title>
   <sparkle:version>200</sparkle:version>
   <sparkle:shortVersionString>2.0</sparkle:shortVersionString>
   <sparkle:channel> beta </sparkle:channel>
   <sparkle:minimumSystemVersion>v12.0</sparkle:minimumSystemVersion>
   <sparkle:maximumSystemVersion>15.9</sparkle:maximumSystemVersion>
   <sparkle:minimumUpdateVersion>150</sparkle:minimumUpdateVersion>
   <sparkle:releaseNotesLink>notes/2.0.html</sparkle:releaseNotesLink>
   <description><![CDATA[<ul><li>Faster &amp; smaller</li><li>Fixes</li></ul>]]></description>
   <pubDate>Tue, 05 Mar 2024 10:00:00 +0000</pubDate>
   <enclosure url="https://cdn.example.com/App-2.0-arm64.zip" sparkle:version="201"
              sparkle:edSignature=" ed== " sparkle:dsaSignature="dsa==" length="+1234"
              sparkle:sha256=" )" + std::string(64, 'A') + R"( " sparkle:os="macos"
              sparkle:hardwareRequirements="arm64"/>
   <enclosure url="http://cdn.example.com/App-2.0-x86_64.zip" length="-1"
              sparkle:shortVersionString="2.0 Intel"/>
   <sparkle:deltas>
    <enclosure url="https://cdn.example.com/App-199-200.delta" sparkle:deltaFrom="199"/>
   </sparkle:deltas>
  </item>
  <item><title>2.5.1</title></item>
 </channel>
</rss>)");
    EXPECT_EQ(feed.format, Format::sparkleAppcast);
    ASSERT_EQ(feed.items.size(), 3U);

    const auto& arm = feed.items[0];
    EXPECT_EQ(arm.version, "201");
    EXPECT_EQ(arm.shortVersion, "2.0");
    EXPECT_EQ(arm.channel, "beta");
    EXPECT_EQ(arm.minimumSystemVersion, "12.0");
    EXPECT_EQ(arm.maximumSystemVersion, "15.9");
    EXPECT_EQ(arm.minimumUpdateVersion, "150");
    EXPECT_EQ(text(arm.releaseNotesURL), "https://updates.example.com/app/notes/2.0.html");
    EXPECT_EQ(arm.releaseNotesSummary, "Faster & smaller\nFixes");
    EXPECT_EQ(arm.publicationDate, fromUnixSeconds(1709632800));
    EXPECT_EQ(text(arm.downloadURL), "https://cdn.example.com/App-2.0-arm64.zip");
    EXPECT_EQ(arm.archiveSignature, "ed==");
    EXPECT_EQ(arm.archiveDSASignature, "dsa==");
    EXPECT_EQ(arm.archiveLength, 1234);
    EXPECT_EQ(arm.expectedSHA256, digest);
    EXPECT_EQ(arm.enclosureOperatingSystem, "macos");
    EXPECT_EQ(arm.enclosureHardwareRequirements, "arm64");
    EXPECT_EQ(arm.artifactArchitecture, Arch::arm64);
    EXPECT_EQ(arm.sourceItemIndex, 0);
    EXPECT_EQ(arm.sourceEnclosureIndex, 0);

    const auto& intel = feed.items[1];
    EXPECT_EQ(intel.version, "200");
    EXPECT_EQ(intel.shortVersion, "2.0 Intel");
    EXPECT_EQ(text(intel.downloadURL), "https://cdn.example.com/App-2.0-x86_64.zip");
    EXPECT_EQ(intel.archiveLength, -1);
    EXPECT_EQ(intel.archiveSignature, std::nullopt);
    EXPECT_EQ(intel.artifactArchitecture, Arch::x86_64);
    EXPECT_EQ(intel.sourceItemIndex, 0);
    EXPECT_EQ(intel.sourceEnclosureIndex, 1);
    EXPECT_EQ(intel.releaseNotesSummary, arm.releaseNotesSummary);
    EXPECT_EQ(intel.channel, arm.channel);

    // An item without enclosure still gives a record and advances the item index.
    const auto& bare = feed.items[2];
    EXPECT_EQ(bare.shortVersion, "2.5.1");
    EXPECT_EQ(bare.downloadURL, std::nullopt);
    EXPECT_EQ(bare.sourceEnclosureIndex, std::nullopt);
    EXPECT_EQ(bare.sourceItemIndex, 1);
    EXPECT_EQ(bare.channel, std::nullopt); // nothing of the first item leaks into the next
}

TEST(SparkleAppcastParserTest, ReadsEnclosureAttributeValuesStrictly) {
    const struct {
        std::string attributes;
        std::optional<std::int64_t> length;
        std::optional<std::string> sha256;
        std::optional<std::string> signature;
    } cases[] = {
        {R"(length=" 123" sha256="abc")", std::nullopt, std::nullopt, std::nullopt},
        {R"(length="12a" sparkle:sha256=")" + std::string(63, 'b') + "\"", std::nullopt,
         std::nullopt, std::nullopt},
        {R"(length="9223372036854775808" sha256=")" + std::string(65, 'c') + "\"", std::nullopt,
         std::nullopt, std::nullopt},
        {R"(length="-" edSignature="x")", std::nullopt, std::nullopt, "x"},
        {R"(length="9223372036854775807" sp:sha256=")" + digest + "\"", INT64_MAX, digest,
         std::nullopt},
        // A present but blank or malformed first name hides the second.
        {R"(sparkle:edSignature="  " edSignature="x" sparkle:sha256="bad" sha256=")" + digest +
             "\"",
         std::nullopt, std::nullopt, std::nullopt},
        {R"(x:sparkle:edSignature="prefixed")", std::nullopt, std::nullopt, "prefixed"},
    };
    for (const auto& c : cases) {
        const auto items =
            parseItems("<item><enclosure url=\"https://e.example/a.zip\" " + c.attributes +
                       "/></item>");
        ASSERT_EQ(items.size(), 1U) << c.attributes;
        EXPECT_EQ(items[0].archiveLength, c.length) << c.attributes;
        EXPECT_EQ(items[0].expectedSHA256, c.sha256) << c.attributes;
        EXPECT_EQ(items[0].archiveSignature, c.signature) << c.attributes;
    }
}

TEST(SparkleAppcastParserTest, KeepsOnlyHTTPSLinks) {
    const struct {
        std::string url;
        std::optional<URL> base;
        std::optional<std::string> expected;
    } cases[] = {
        {"http://cdn.example.com/a.zip", feedURL, "https://cdn.example.com/a.zip"},
        {"ftp://cdn.example.com/a.zip", feedURL, std::nullopt},
        {"../files/a.zip", feedURL, "https://updates.example.com/files/a.zip"},
        {"../files/a.zip", std::nullopt, std::nullopt},
        {"file:///etc/passwd", feedURL, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto items =
            parseItems("<item><enclosure url=\"" + c.url + "\"/></item>", c.base);
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(text(items[0].downloadURL), c.expected) << c.url;
    }

    // The Sparkle link wins over "link" in either order, and an unusable one clears the other.
    const auto link = [](std::string_view elements) {
        return text(parseItems("<item>" + std::string(elements) + "</item>")[0].releaseNotesURL);
    };
    EXPECT_EQ(link("<link>https://a.example/l</link>"
                   "<sparkle:releaseNotesLink>https://a.example/s</sparkle:releaseNotesLink>"),
              "https://a.example/s");
    EXPECT_EQ(link("<sparkle:releaseNotesLink>https://a.example/s</sparkle:releaseNotesLink>"
                   "<link>https://a.example/l</link>"),
              "https://a.example/s");
    EXPECT_EQ(link("<link>https://a.example/l</link>"
                   "<sparkle:releaseNotesLink>ftp://a.example/s</sparkle:releaseNotesLink>"),
              std::nullopt);
    EXPECT_EQ(link("<link>https://a.example/l</link>"
                   "<sparkle:releaseNotesLink>  </sparkle:releaseNotesLink>"),
              "https://a.example/l");
}

TEST(SparkleAppcastParserTest, ReadsItemElementValues) {
    const auto one = [](std::string_view elements) {
        auto items = parseItems("<item>" + std::string(elements) + "</item>");
        EXPECT_EQ(items.size(), 1U);
        return items.empty() ? SparkleAppcastItem{} : items[0];
    };
    for (const auto& [value, expected] : std::vector<std::pair<std::string, std::optional<double>>>{
             {"0", std::nullopt},
             {"-5", std::nullopt},
             {"abc", std::nullopt},
             {"", std::nullopt},
             {"inf", std::nullopt},
             {"86400", 86400.0},
             {" 1.5e3 ", 1500.0}}) {
        EXPECT_EQ(one("<sparkle:phasedRolloutInterval>" + value + "</sparkle:phasedRolloutInterval>")
                      .phasedRolloutInterval,
                  expected)
            << value;
    }
    EXPECT_EQ(one("<sparkle:minimumSystemVersion>V12.0</sparkle:minimumSystemVersion>")
                  .minimumSystemVersion,
              "V12.0");
    // An empty element never clears a value set before it; the maximum version rule does.
    const auto item = one("<sparkle:version>5</sparkle:version><sparkle:version> </sparkle:version>"
                          "<sparkle:maximumSystemVersion>14</sparkle:maximumSystemVersion>"
                          "<sparkle:maximumSystemVersion/>");
    EXPECT_EQ(item.version, "5");
    EXPECT_EQ(item.maximumSystemVersion, std::nullopt);
    // An element keeps only the text after its last child element.
    EXPECT_EQ(one("<description>A<b>B</b>C</description>").releaseNotesSummary, "C");
    // Unprefixed version elements are not the item's version.
    EXPECT_EQ(one("<title>Version 2.5.1</title><version>7</version>").displayVersion(), "Unknown");
    EXPECT_EQ(one("<title>Version 2.5.1</title><sparkle:version>7</sparkle:version>")
                  .displayVersion(),
              "7");
    // One pattern only: a date in another form is left out.
    EXPECT_EQ(one("<pubDate>2024-03-05T10:00:00Z</pubDate>").publicationDate, std::nullopt);
    EXPECT_EQ(one("<pubDate>Tue, 05 Mar 2024 12:00:00 +0200</pubDate>").publicationDate,
              fromUnixSeconds(1709632800));
}

TEST(SparkleAppcastParserTest, ReadsCriticalAndInformationalMarkers) {
    const auto items = parseItems(R"(
<item>
 <sparkle:version>300</sparkle:version>
 <sparkle:criticalUpdate sparkle:version=""/>
 <sparkle:informationalUpdate>
  <sparkle:version>1.0</sparkle:version>
  <sparkle:belowVersion>2.0</sparkle:belowVersion>
  <sparkle:version> </sparkle:version>
  <sparkle:shortVersionString>ignored</sparkle:shortVersionString>
 </sparkle:informationalUpdate>
 <sparkle:shortVersionString>3.0</sparkle:shortVersionString>
</item>
<item><sparkle:criticalUpdate/></item>)");
    ASSERT_EQ(items.size(), 2U);
    EXPECT_TRUE(items[0].isCriticalUpdate);
    EXPECT_EQ(items[0].criticalUpdateBelowVersion, "");
    EXPECT_TRUE(items[0].isInformationalUpdate);
    EXPECT_EQ(items[0].informationalVersions, std::vector<std::string>{"1.0"});
    EXPECT_EQ(items[0].informationalBelowVersions, std::vector<std::string>{"2.0"});
    EXPECT_EQ(items[0].version, "300");
    EXPECT_EQ(items[0].shortVersion, "3.0");
    EXPECT_TRUE(items[1].isCriticalUpdate);
    EXPECT_EQ(items[1].criticalUpdateBelowVersion, std::nullopt);
    EXPECT_FALSE(items[1].isInformationalUpdate);
}

TEST(SparkleAppcastParserTest, WeighsArchitectureEvidence) {
    const struct {
        std::string itemHardware;
        std::string enclosureHardware;
        std::string fileName;
        Arch architecture;
        bool conflicting;
    } cases[] = {
        {"x86_64", "arm64", "App.zip", Arch::arm64, true},
        {"arm64", "x86_64", "App.zip", Arch::x86_64, true},
        {"", "arm64 x86_64", "App.zip", Arch::unspecified, false},
        {"arm64", "arm64 x86_64", "App-intel.zip", Arch::arm64, true},
        {"", "", "App-x86_64.zip", Arch::x86_64, false},
        {"", "aarch64", "App-universal.zip", Arch::arm64, false},
        {"amd64", "", "App-arm64.zip", Arch::x86_64, true},
        {"", "", "App-universal.zip", Arch::universal, false},
    };
    for (const auto& c : cases) {
        std::string xml = "<item>";
        if (!c.itemHardware.empty()) {
            xml += "<sparkle:hardwareRequirements>" + c.itemHardware +
                   "</sparkle:hardwareRequirements>";
        }
        xml += "<enclosure url=\"https://e.example/" + c.fileName + "\"";
        if (!c.enclosureHardware.empty()) {
            xml += " sparkle:hardwareRequirements=\"" + c.enclosureHardware + "\"";
        }
        xml += "/></item>";
        const auto items = parseItems(xml);
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(items[0].artifactArchitecture, c.architecture) << xml;
        EXPECT_EQ(items[0].hasConflictingArchitectureEvidence, c.conflicting) << xml;
    }
}

TEST(SparkleAppcastParserTest, OmniElementsInsideItemsSetTheFormat) {
    EXPECT_EQ(parse("<rss><channel><omniappcast:note>x</omniappcast:note>"
                    "<item><title>1</title></item></channel></rss>")
                  .format,
              Format::sparkleAppcast);
    const auto omni = parse("<rss><channel><item>"
                            "<omniappcast:buildVersion>42</omniappcast:buildVersion>"
                            "<omniappcast:marketingVersion>4.2</omniappcast:marketingVersion>"
                            "<omniappcast:updateTrack>test</omniappcast:updateTrack>"
                            "</item></channel></rss>");
    EXPECT_EQ(omni.format, Format::omniSoftwareUpdateAppcast);
    ASSERT_EQ(omni.items.size(), 1U);
    EXPECT_EQ(omni.items[0].version, "42");
    EXPECT_EQ(omni.items[0].shortVersion, "4.2");
    EXPECT_EQ(omni.items[0].channel, "test");
}

TEST(SparkleAppcastParserTest, ReadsPropertyListFeeds) {
    using Dictionary = PropertyListValue::Dictionary;
    const PropertyListValue root = Dictionary{
        {"SUFeedEntries",
         PropertyListValue::Array{
             Dictionary{{"SUFeedEntryVersion", 120},
                        {"SUFeedEntryShortVersionString", " 1.2 "},
                        {"SUFeedEntryDownloadURL", "ftp://a.example/App.zip"},
                        {"SUFeedEntryUpdateURL", "App-arm64.zip"},
                        {"SUFeedEntryReleaseNotesURL", "http://a.example/notes"},
                        {"SUFeedEntryMinimumSystemVersion", "v13"},
                        {"SUFeedEntryDownloadChecksum", std::string(64, 'F')}},
             Dictionary{{"SUFeedEntryDownloadURL", "https://a.example/b.zip"}},
             Dictionary{{"SUFeedEntryShortVersionString", 1.5}}}}};
    for (const auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        const auto bytes = PropertyListValue::serialize(root, format);
        const auto feed = SparkleAppcastParser().parse(bytes, feedURL);
        EXPECT_EQ(feed.format, Format::softwareUpdatePropertyList);
        ASSERT_EQ(feed.items.size(), 2U);
        const auto& first = feed.items[0];
        EXPECT_EQ(first.version, "120");
        EXPECT_EQ(first.shortVersion, "1.2");
        EXPECT_EQ(text(first.downloadURL), "https://updates.example.com/app/App-arm64.zip");
        EXPECT_EQ(text(first.releaseNotesURL), "https://a.example/notes");
        EXPECT_EQ(first.minimumSystemVersion, "v13");
        EXPECT_EQ(first.expectedSHA256, std::string(64, 'f'));
        EXPECT_EQ(first.sourceEnclosureIndex, 0);
        EXPECT_EQ(first.artifactArchitecture, Arch::arm64);
        EXPECT_EQ(feed.items[1].sourceItemIndex, 2);
        EXPECT_EQ(feed.items[1].shortVersion, "1.5");
        EXPECT_EQ(feed.items[1].sourceEnclosureIndex, std::nullopt);
    }

    // A property list that is no feed goes to the XML reader: an appcast without items in XML
    // form, a parse failure in binary form.
    const PropertyListValue other = Dictionary{{"SUFeedEntries", PropertyListValue::Array{1}}};
    const auto xml = PropertyListValue::serialize(other, PropertyListFormat::xml);
    const auto fromXML = SparkleAppcastParser().parse(xml, feedURL);
    EXPECT_EQ(fromXML.format, Format::sparkleAppcast);
    EXPECT_TRUE(fromXML.items.empty());
    const auto binary = PropertyListValue::serialize(other, PropertyListFormat::binary);
    EXPECT_THROW((void)SparkleAppcastParser().parse(binary, feedURL), XMLParserError);
}

TEST(SparkleAppcastParserTest, RefusesMalformedXMLAndNeverExpandsExternalEntities) {
    for (const std::string_view bad :
         {"", "<rss><channel><item><title>1</title></channel></rss>", "not xml at all",
          "<rss><item><title>1</title></item></rss><extra/>"}) {
        EXPECT_THROW((void)parse(bad), XMLParserError) << bad;
    }
    try {
        (void)parse("<rss>\n<item></rss>");
        FAIL() << "no error";
    } catch (const XMLParserError& error) {
        EXPECT_EQ(error.line(), 2U);
        EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos);
    }

    // An external entity naming a local file is skipped, never read.
    const auto external = parse(R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<rss><channel><item><title>&secret;</title><description>x&secret;y</description></item></channel></rss>)");
    ASSERT_EQ(external.items.size(), 1U);
    EXPECT_EQ(external.items[0].releaseNotesSummary, "xy");
    EXPECT_EQ(external.items[0].shortVersion, "");

    // Exponential expansion of internal entities is stopped by the reader.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level <= 12; ++level) {
        laughs += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int copy = 0; copy < 10; ++copy) {
            laughs += "&l" + std::to_string(level - 1) + ";";
        }
        laughs += "\">\n";
    }
    laughs += "]>\n<rss><channel><item><description>&l12;</description></item></channel></rss>";
    EXPECT_THROW((void)parse(laughs), XMLParserError);
}

TEST(SparkleAppcastParserTest, PublicationDatesReadAsTheDateFormatterReadsThem) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"EEE, dd MMM yyyy HH:mm:ss Z"),
                                    icu::Locale("en_US_POSIX"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    formatter.setLenient(false);
    const auto formatterDate = [&](const std::string& text) -> std::optional<Date> {
        const auto unicodeText = icu::UnicodeString::fromUTF8(text);
        icu::ParsePosition position(0);
        const UDate milliseconds = formatter.parse(unicodeText, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != unicodeText.length()) {
            return std::nullopt;
        }
        return fromUnixSeconds(milliseconds / 1000.0);
    };

    std::vector<std::string> texts = {
        "Tue, 05 Mar 2024 10:00:00 +0000", "Mon, 05 Mar 2024 10:00:00 +0000",
        "Thu, 29 Feb 2024 23:59:59 -1400", "Thu, 29 Feb 2023 10:00:00 +0000",
        "Tue, 31 Apr 2024 10:00:00 +0000", "Tue, 00 Apr 2024 10:00:00 +0000",
        "Tue, 05 Mar 2024 24:00:00 +0000", "Tue, 05 Mar 2024 10:00:60 +0000",
        "Tue, 05 Mar 2024 10:00:00 +1860", "Tue, 05 Mar 2024 10:00:00 +2330",
        "Tue, 05 mar 2024 10:00:00 +0000", "TUE, 05 MAR 2024 10:00:00 +0000",
        "Tue, 05 Mar 2024 10:00:00 GMT",   "Tue, 5 Mar 2024 10:00:00 +0000",
        "Tue, 05 Mar 1500 10:00:00 +0000", "Tue, 05 Mar 2024 10:00:00 +0000 x",
        "Tue, 05 Mar 2024 10:00:00 +00:00"};
    std::mt19937 random(7);
    const char* weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int index = 0; index < 2000; ++index) {
        char text[64];
        std::snprintf(text, sizeof text, "%s, %02u %s %04u %02u:%02u:%02u %c%02u%02u",
                      weekdays[random() % 7], static_cast<unsigned>(random() % 32),
                      months[random() % 12], static_cast<unsigned>(1890 + random() % 300),
                      static_cast<unsigned>(random() % 25), static_cast<unsigned>(random() % 61),
                      static_cast<unsigned>(random() % 61), random() % 2 ? '+' : '-',
                      static_cast<unsigned>(random() % 16), static_cast<unsigned>(random() % 61));
        texts.emplace_back(text);
    }
    for (const auto& text : texts) {
        EXPECT_EQ(parseAppcastPublicationDate(text), formatterDate(text)) << text;
    }
    EXPECT_EQ(parseAppcastPublicationDate("Thu, 29 Feb 2024 23:59:59 -1400"),
              fromUnixSeconds(1709301599));
}

TEST(SparkleAppcastItemTest, ComparesAndHoldsBackReleases) {
    const auto item = [](std::string version, std::string shortVersion) {
        SparkleAppcastItem result;
        result.version = std::move(version);
        result.shortVersion = std::move(shortVersion);
        return result;
    };
    EXPECT_TRUE(item("120", "1.0").isNewer(item("119", "9.0")));
    EXPECT_FALSE(item("119", "9.0").isNewer(item("120", "1.0")));
    EXPECT_TRUE(item("120", "1.1").isNewer(item("120", "1.0")));
    EXPECT_TRUE(item("", "2.0").isNewer(item("120", "1.0")));
    EXPECT_EQ(item("", "").displayVersion(), "Unknown");
    EXPECT_EQ(item("7", "").displayVersion(), "7");

    const Date published = fromUnixSeconds(1'700'000'000);
    const auto days = [&](double count) {
        return published + std::chrono::microseconds(static_cast<std::int64_t>(count * 86400e6));
    };
    SparkleAppcastItem phased = item("2", "2.0");
    phased.phasedRolloutInterval = 86400;
    EXPECT_FALSE(phased.isPhasedRolloutPending("1.0", days(1))); // no publication date
    phased.publicationDate = published;
    EXPECT_TRUE(phased.isPhasedRolloutPending("1.0", days(6.9)));
    EXPECT_FALSE(phased.isPhasedRolloutPending("1.0", days(7)));
    EXPECT_TRUE(phased.isPhasedRolloutPending("1.0", days(-1))); // published in the future

    phased.isCriticalUpdate = true;
    EXPECT_FALSE(phased.isPhasedRolloutPending("1.0", days(1)));
    phased.criticalUpdateBelowVersion = "1.5";
    EXPECT_FALSE(phased.isPhasedRolloutPending("1.0", days(1))); // critical for this copy
    EXPECT_TRUE(phased.isPhasedRolloutPending("1.6", days(1)));
}

} // namespace
} // namespace veltrane
