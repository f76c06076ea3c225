#include "Veltrane/Support/PropertyList.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/FileIO.h"

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using Array = PropertyListValue::Array;
using Dictionary = PropertyListValue::Dictionary;
using Kind = PropertyListError::Kind;
using namespace std::chrono_literals;

Data bytesOf(std::string_view text) {
    return dataFromString(text);
}

Date referencePlus(std::chrono::microseconds offset) {
    return referenceDate + offset;
}

// A value holding every type, containers nested, keys and text beyond ASCII.
PropertyListValue everyType(Date date) {
    return Dictionary{
        {"yes", true},
        {"no", false},
        {"zero", 0},
        {"negative", -1},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"real", 0.1},
        {"negativeReal", -2.5},
        {"huge", 1e300},
        {"infinite", std::numeric_limits<double>::infinity()},
        {"text", "héllo <&> \"quoted\" 😀"},
        {"empty text", ""},
        {"data", Data{0x00, 0xFF, 0x10, 0x00}},
        {"empty data", Data{}},
        {"date", date},
        {"empty array", Array{}},
        {"empty dictionary", Dictionary{}},
        {"nested", Array{Dictionary{{"inner", Array{1, "two", 3.5}}}, Array{Array{}}}},
        {"ключ 🔑", "value"},
    };
}

TEST(PropertyList, EveryTypeRoundTripsThroughBothFormats) {
    const auto withMicroseconds = referencePlus(700'000'000'123'457us);
    const auto binary = everyType(withMicroseconds);
    EXPECT_EQ(
        PropertyListValue::parse(PropertyListValue::serialize(binary, PropertyListFormat::binary)),
        binary);
    // The XML form keeps whole seconds of a date; everything else comes back exactly.
    const auto xmlBytes = PropertyListValue::serialize(binary, PropertyListFormat::xml);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(xmlBytes.data()), 5), "<?xml");
    EXPECT_EQ(PropertyListValue::parse(xmlBytes),
              everyType(std::chrono::floor<std::chrono::seconds>(withMicroseconds)));
}

TEST(PropertyList, DatesKeepEveryMicrosecondInBinary) {
    const std::vector<Date> dates = {
        referenceDate,
        referencePlus(1us),
        referencePlus(-1us),
        referencePlus(-500'000us), // between -1 and 0 seconds, where a sign is easily lost
        referencePlus(-1'500'000us),
        referencePlus(700'000'000'999'999us),
        // Beyond 32-bit seconds on either side: 4001 and 1800.
        referencePlus(63'113'904'000'000'000us),
        referencePlus(-6'342'969'600'000'001us),
    };
    for (const auto& date : dates) {
        const PropertyListValue value = date;
        EXPECT_EQ(PropertyListValue::parse(
                      PropertyListValue::serialize(value, PropertyListFormat::binary)),
                  value)
            << value.description();
        // XML rounds down to the second, also before 2001.
        EXPECT_EQ(
            PropertyListValue::parse(PropertyListValue::serialize(value, PropertyListFormat::xml)),
            PropertyListValue(std::chrono::floor<std::chrono::seconds>(date)))
            << value.description();
    }
}

TEST(PropertyList, IntegersBeyondSignedRangeBecomeReals) {
    struct Case {
        std::string xml;
        PropertyListValue expected;
    };
    const std::vector<Case> cases = {
        {"<plist><integer>-1</integer></plist>", -1},
        {"<plist><integer>-9223372036854775808</integer></plist>",
         std::numeric_limits<std::int64_t>::min()},
        {"<plist><integer>9223372036854775807</integer></plist>",
         std::numeric_limits<std::int64_t>::max()},
        {"<plist><integer>18446744073709551615</integer></plist>", 18446744073709551615.0},
        {"<plist><integer>9223372036854775808</integer></plist>", 9223372036854775808.0},
    };
    for (const auto& c : cases) {
        const auto parsed = PropertyListValue::parse(bytesOf(c.xml));
        EXPECT_EQ(parsed, c.expected) << c.xml;
        // The same holds after a trip through the binary form, which writes them differently.
        const auto binary = PropertyListValue::serialize(parsed, PropertyListFormat::binary);
        EXPECT_EQ(PropertyListValue::parse(binary), c.expected) << c.xml;
    }
    EXPECT_EQ(PropertyListValue(std::numeric_limits<std::uint64_t>::max()),
              PropertyListValue(18446744073709551615.0));
    EXPECT_EQ(PropertyListValue(std::uint64_t{42}), PropertyListValue(42));
}

// A binary list whose objects are arrays: object i refers to object i + 1 `fanOut` times, the
// last is empty. `loop` makes the last array refer back to the first.
Data chainedBinaryArrays(std::size_t count, std::size_t fanOut, bool loop = false) {
    Data bytes = bytesOf("bplist00");
    std::vector<std::uint32_t> offsets;
    const auto put = [&](std::uint64_t value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        const bool last = i + 1 == count;
        if (last && !loop) {
            bytes.push_back(0xA0);
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(0xA0 | fanOut));
        for (std::size_t n = 0; n < fanOut; ++n) {
            put(last ? 0 : i + 1, 4);
        }
    }
    const auto table = bytes.size();
    for (const auto offset : offsets) {
        put(offset, 4);
    }
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(4); // offset size
    bytes.push_back(4); // reference size
    put(count, 8);
    put(0, 8);
    put(table, 8);
    return bytes;
}

std::string deepXml(std::size_t depth) {
    std::string xml = "<plist>";
    for (std::size_t i = 0; i < depth; ++i) {
        xml += "<array>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        xml += "</array>";
    }
    return xml + "</plist>";
}

// A binary list of one dictionary whose only key is the object `key` (marker and contents) and
// whose value is the text "v".
Data binaryDictionaryWithKey(const Data& key) {
    Data bytes = bytesOf("bplist00");
    const auto dictionary = bytes.size();
    bytes.insert(bytes.end(), {0xD1, 0x01, 0x02});
    const auto keyOffset = bytes.size();
    bytes.insert(bytes.end(), key.begin(), key.end());
    const auto value = bytes.size();
    bytes.insert(bytes.end(), {0x51, 'v'});
    const auto table = bytes.size();
    for (const auto offset : {dictionary, keyOffset, value}) {
        bytes.push_back(static_cast<std::uint8_t>(offset));
    }
    Data trailer(32, 0);
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = 3; // objects
    trailer[31] = static_cast<std::uint8_t>(table);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

TEST(PropertyList, BadInputFailsWithItsKind) {
    const auto valid =
        PropertyListValue::serialize(everyType(referenceDate), PropertyListFormat::binary);
    // One UID object (marker 0x80, value 1), then its offset table and the trailer.
    Data keyedArchiveUid = bytesOf("bplist00");
    keyedArchiveUid.insert(keyedArchiveUid.end(),
                           {0x80, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                            1,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10});
    struct Case {
        std::string name;
        Data bytes;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"empty", {}, Kind::empty},
        {"magic only", bytesOf("bplist00"), Kind::malformed},
        {"unknown binary version", bytesOf("bplist15" + std::string(40, '\0')), Kind::malformed},
        {"truncated binary", Data(valid.begin(), valid.end() - 1), Kind::malformed},
        {"garbage", bytesOf("not a property list"), Kind::malformed},
        {"truncated XML", bytesOf("<plist><dict><key>a</key><string>b</string>"), Kind::malformed},
        {"value without key", bytesOf("<plist><dict><string>x</string></dict></plist>"),
         Kind::malformed},
        {"deep XML", bytesOf(deepXml(100'000)), Kind::tooDeep},
        {"deep binary", chainedBinaryArrays(100'000, 1), Kind::tooDeep},
        {"binary containing itself", chainedBinaryArrays(3, 1, true), Kind::malformed},
        {"binary expanding exponentially", chainedBinaryArrays(40, 2), Kind::tooLarge},
        {"keyed-archive UID", keyedArchiveUid, Kind::unsupportedValue},
        // The library aborts the process when it hands out a key holding a NUL.
        {"UTF-16 key holding U+0000", binaryDictionaryWithKey({0x62, 0x00, 'a', 0x00, 0x00}),
         Kind::malformed},
        {"ASCII key holding NUL", binaryDictionaryWithKey({0x53, 'a', 0x00, 'b'}), Kind::malformed},
        {"XML key holding &#0;",
         bytesOf("<plist><dict><key>a&#0;b</key><string>v</string></dict></plist>"),
         Kind::malformed},
    };
    for (const auto& c : cases) {
        try {
            (void)PropertyListValue::parse(c.bytes);
            ADD_FAILURE() << c.name << ": parsed";
        } catch (const PropertyListError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.debugDescription();
            EXPECT_NE(std::string(error.what()), "") << c.name;
        }
    }
    // Every cut of a valid binary list is refused, never a crash.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        EXPECT_THROW((void)PropertyListValue::parse(std::span(valid.data(), length)),
                     PropertyListError)
            << length;
    }
}

TEST(PropertyList, AcceptsWhatOrdinaryFilesHold) {
    // Nesting within the limit, shared leaves, a byte-order mark, a repeated key, keys in both
    // binary encodings, and text that is not UTF-8 (repaired rather than refused).
    EXPECT_NO_THROW((void)PropertyListValue::parse(bytesOf(deepXml(100))));
    EXPECT_NO_THROW((void)PropertyListValue::parse(chainedBinaryArrays(100, 1)));
    EXPECT_EQ(PropertyListValue::parse(binaryDictionaryWithKey({0x62, 0x00, 'a', 0x00, 0xE9})),
              PropertyListValue(Dictionary{{"aé", "v"}}));
    EXPECT_EQ(PropertyListValue::parse(binaryDictionaryWithKey({0x52, 'a', 'b'})),
              PropertyListValue(Dictionary{{"ab", "v"}}));
    EXPECT_EQ(PropertyListValue::parse(bytesOf("\xEF\xBB\xBF<?xml version=\"1.0\"?>"
                                               "<plist><dict><key>k</key><true/></dict></plist>")),
              PropertyListValue(Dictionary{{"k", true}}));
    EXPECT_EQ(PropertyListValue::parse(bytesOf("<plist><dict><key>k</key><string>1</string>"
                                               "<key>k</key><string>2</string></dict></plist>")),
              PropertyListValue(Dictionary{{"k", "2"}}));
    EXPECT_EQ(PropertyListValue::parse(bytesOf("<plist><string>a\xFF"
                                               "b</string></plist>")),
              PropertyListValue("a\uFFFDb"));
}

TEST(PropertyList, ParseDictionaryRequiresADictionaryRoot) {
    const auto array = PropertyListValue::serialize(Array{1, 2}, PropertyListFormat::xml);
    try {
        (void)PropertyListValue::parseDictionary(array);
        FAIL() << "expected PropertyListError";
    } catch (const PropertyListError& error) {
        EXPECT_EQ(error.kind(), Kind::notADictionary);
    }
    const auto dictionary =
        PropertyListValue::serialize(Dictionary{{"a", 1}}, PropertyListFormat::binary);
    EXPECT_EQ(PropertyListValue::parseDictionary(dictionary), (Dictionary{{"a", 1}}));
}

TEST(PropertyList, RefusesToWriteWhatCannotBeReadBack) {
    PropertyListValue deep = Array{};
    for (std::size_t i = 0; i < PropertyListValue::maximumDepth; ++i) {
        deep = Array{deep};
    }
    struct Case {
        std::string name;
        PropertyListValue value;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"NUL in text", std::string("a\0b", 3), Kind::unsupportedValue},
        {"text not UTF-8", Array{"ok", "\xC3\x28"}, Kind::unsupportedValue},
        {"key not UTF-8", Dictionary{{"\xFF", 1}}, Kind::unsupportedValue},
        {"NUL in key", Dictionary{{std::string("a\0b", 3), 1}}, Kind::unsupportedValue},
        {"too deep", deep, Kind::tooDeep},
    };
    for (const auto& c : cases) {
        for (const auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
            try {
                (void)PropertyListValue::serialize(c.value, format);
                ADD_FAILURE() << c.name << ": written";
            } catch (const PropertyListError& error) {
                EXPECT_EQ(error.kind(), c.kind) << c.name;
            }
        }
        EXPECT_THROW(PropertyListValue::validate(c.value), PropertyListError) << c.name;
    }
}

TEST(PropertyList, AccessorsAnswerOnlyForTheirType) {
    const PropertyListValue text = "12";
    EXPECT_TRUE(text.isText());
    EXPECT_EQ(*text.asText(), "12");
    EXPECT_EQ(text.asInteger(), std::nullopt);
    EXPECT_EQ(text.asBoolean(), std::nullopt);
    EXPECT_EQ(text.asDictionary(), nullptr);
    EXPECT_EQ(text.find("x"), nullptr);
    const PropertyListValue dictionary = Dictionary{{"count", 3}};
    ASSERT_NE(dictionary.find("count"), nullptr);
    EXPECT_EQ(dictionary.find("count")->asInteger(), 3);
    EXPECT_EQ(dictionary.find("missing"), nullptr);
    // Booleans and integers stay apart, as do integers and reals.
    EXPECT_NE(PropertyListValue(true), PropertyListValue(1));
    EXPECT_NE(PropertyListValue(1), PropertyListValue(1.0));
    EXPECT_TRUE(PropertyListValue().isDictionary());
}

TEST(PropertyList, ReadsFilesWithinALimit) {
    testing::Sandbox sandbox;
    const auto path = sandbox / "Info.plist";
    const auto bytes = PropertyListValue::serialize(Dictionary{{"CFBundleIdentifier", "x.y"}},
                                                    PropertyListFormat::xml);
    writeFileAtomically(path, bytes);
    EXPECT_EQ(readPropertyListFile(path, bytes.size()).find("CFBundleIdentifier")->asText()[0],
              "x.y");
    EXPECT_THROW((void)readPropertyListFile(path, bytes.size() - 1), FileIOError);
    EXPECT_THROW((void)readPropertyListFile(sandbox / "missing.plist", 1024), FileIOError);
    writeFileAtomically(path, std::string_view("<plist><dict>"));
    EXPECT_THROW((void)readPropertyListFile(path, 1024), PropertyListError);
}

} // namespace
} // namespace veltrane
