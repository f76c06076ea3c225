#include "Veltrane/Support/PropertyList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <plist/plist.h>

#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

// ---------------------------------------------------------------------------------------------
// Errors

std::string kindText(PropertyListError::Kind kind) {
    switch (kind) {
    case PropertyListError::Kind::empty:
        return "empty";
    case PropertyListError::Kind::malformed:
        return "malformed";
    case PropertyListError::Kind::tooDeep:
        return "tooDeep";
    case PropertyListError::Kind::unsupportedValue:
        return "unsupportedValue";
    case PropertyListError::Kind::notADictionary:
        return "notADictionary";
    case PropertyListError::Kind::tooLarge:
        return "tooLarge";
    }
    return "unknown";
}

std::string userText(PropertyListError::Kind kind) {
    switch (kind) {
    case PropertyListError::Kind::empty:
        return "The property list is empty.";
    case PropertyListError::Kind::malformed:
        return "The property list could not be read because it is damaged or not in a known "
               "format.";
    case PropertyListError::Kind::tooDeep:
        return "The property list is nested too deeply to be read.";
    case PropertyListError::Kind::unsupportedValue:
        return "The property list holds a value that cannot be used.";
    case PropertyListError::Kind::notADictionary:
        return "The property list does not hold a dictionary.";
    case PropertyListError::Kind::tooLarge:
        return "The property list is too large to be read.";
    }
    return "The property list could not be used.";
}

[[noreturn]] void fail(PropertyListError::Kind kind, std::string detail) {
    throw PropertyListError(kind, std::move(detail));
}

// ---------------------------------------------------------------------------------------------
// Ownership of what libplist allocates

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
using MallocPtr = std::unique_ptr<char, FreeDeleter>;

struct BinaryOutputDeleter {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};
struct XmlOutputDeleter {
    void operator()(char* text) const { plist_to_xml_free(text); }
};

PlistPtr checkedNode(plist_t node) {
    if (node == nullptr) {
        throw std::bad_alloc();
    }
    return PlistPtr(node);
}

// ---------------------------------------------------------------------------------------------
// UTF-8

// libplist writes C strings and converts them to UTF-16 in the binary form, so text must be
// valid UTF-8 without NUL characters to be written as it is.
void checkWritableText(std::string_view text, std::string_view what) {
    if (text.find('\0') != std::string_view::npos) {
        fail(PropertyListError::Kind::unsupportedValue,
             fmt::format("{} holds a NUL character", what));
    }
    if (!text::isValidUTF8(text)) {
        fail(PropertyListError::Kind::unsupportedValue, fmt::format("{} is not UTF-8", what));
    }
}

// ---------------------------------------------------------------------------------------------
// Structure checks before libplist sees the bytes. Its parsers recurse once per nesting level,
// so a small hostile file could overflow the stack; these checks bound the depth first.

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t binaryTrailerSize = 32;

std::uint64_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

class BinaryStructureCheck {
public:
    explicit BinaryStructureCheck(std::span<const std::uint8_t> bytes)
        : bytes_(bytes) {}

    void run() {
        if (bytes_.size() < binaryMagic.size() + 1 + binaryTrailerSize) {
            fail(PropertyListError::Kind::malformed, "binary property list is truncated");
        }
        const auto trailer = bytes_.size() - binaryTrailerSize;
        offsetSize_ = bytes_[trailer + 6];
        referenceSize_ = bytes_[trailer + 7];
        objectCount_ = readBigEndian(bytes_, trailer + 8, 8);
        const auto top = readBigEndian(bytes_, trailer + 16, 8);
        tableOffset_ = readBigEndian(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) {
            fail(PropertyListError::Kind::malformed, "binary property list has a bad trailer");
        }
        if (tableOffset_ < binaryMagic.size() || tableOffset_ >= trailer || objectCount_ == 0 ||
            objectCount_ > (trailer - tableOffset_) / offsetSize_ || top >= objectCount_) {
            fail(PropertyListError::Kind::malformed,
                 "binary property list is truncated or has a bad object table");
        }
        checkedKeys_.assign(static_cast<std::size_t>(objectCount_), false);
        measure(top);
    }

private:
    struct Container {
        std::uint64_t referencesOffset = 0;
        std::uint64_t referenceCount = 0;
    };

    std::uint64_t objectOffset(std::uint64_t object) const {
        const auto offset = readBigEndian(
            bytes_, static_cast<std::size_t>(tableOffset_ + object * offsetSize_), offsetSize_);
        if (offset < binaryMagic.size() || offset >= tableOffset_) {
            fail(PropertyListError::Kind::malformed,
                 "binary property list refers outside its objects");
        }
        return offset;
    }

    // The count an object's marker carries (extended past 14 by an integer that follows the
    // marker), and the offset of what the object holds.
    std::pair<std::uint64_t, std::uint64_t> countedContent(std::uint64_t object) const {
        auto position = objectOffset(object);
        std::uint64_t count = bytes_[position] & 0x0F;
        ++position;
        if (count == 0x0F) {
            if (position >= tableOffset_ || (bytes_[position] >> 4) != 0x1) {
                fail(PropertyListError::Kind::malformed, "binary property list has a bad count");
            }
            const auto width = std::uint64_t{1} << (bytes_[position] & 0x0F);
            if (width > 8 || position + 1 + width > tableOffset_) {
                fail(PropertyListError::Kind::malformed, "binary property list has a bad count");
            }
            count = readBigEndian(bytes_, static_cast<std::size_t>(position + 1),
                                  static_cast<std::size_t>(width));
            position += 1 + width;
        }
        return {count, position};
    }

    // The references of an array, set or dictionary; absent for every other object. The keys of
    // a dictionary are checked on the way.
    std::optional<Container> container(std::uint64_t object) {
        const auto kind = bytes_[objectOffset(object)] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) {
            return std::nullopt;
        }
        const auto [count, position] = countedContent(object);
        const std::uint64_t perEntry = kind == 0xD ? 2 : 1;
        if (count > (tableOffset_ - position) / referenceSize_ / perEntry) {
            fail(PropertyListError::Kind::malformed,
                 "binary property list has a container past its end");
        }
        if (kind == 0xD) {
            checkKeys(position, count);
        }
        return Container{position, count * perEntry};
    }

    // libplist aborts the whole process (a failed assertion) when it hands out a dictionary key
    // that holds a NUL character, which a UTF-16 key with U+0000 becomes. No honest writer puts
    // one in a key, so such a key, in either encoding, makes the list malformed. Each key object
    // is read once however many dictionaries share it.
    void checkKeys(std::uint64_t keyReferences, std::uint64_t count) {
        for (std::uint64_t index = 0; index < count; ++index) {
            const auto key = reference(keyReferences + index * referenceSize_);
            if (checkedKeys_[key]) {
                continue;
            }
            checkedKeys_[key] = true;
            const auto kind = bytes_[objectOffset(key)] >> 4;
            if (kind != 0x5 && kind != 0x6) {
                continue; // not text: the parser refuses it as a key
            }
            const auto [length, position] = countedContent(key);
            const std::uint64_t unitSize = kind == 0x6 ? 2 : 1;
            // Only the bytes present are looked at; the parser refuses text that runs past them.
            const std::uint64_t end = length > (bytes_.size() - position) / unitSize
                                          ? bytes_.size()
                                          : position + length * unitSize;
            for (auto at = position; at + unitSize <= end; at += unitSize) {
                if (bytes_[at] == 0 && (unitSize == 1 || bytes_[at + 1] == 0)) {
                    fail(PropertyListError::Kind::malformed,
                         "binary property list has a dictionary key holding a NUL character");
                }
            }
        }
    }

    std::uint64_t reference(std::uint64_t offset) const {
        const auto object = readBigEndian(bytes_, static_cast<std::size_t>(offset), referenceSize_);
        if (object >= objectCount_) {
            fail(PropertyListError::Kind::malformed,
                 "binary property list refers to a missing object");
        }
        return object;
    }

    // Walks the containers from the top object without recursion. Each object's height (the
    // containers on the longest path down from it) and expanded size (the values it becomes once
    // shared objects are copied, as the parser does) are remembered, so shared objects are visited
    // once and the walk stays linear in the size of the file.
    void measure(std::uint64_t top) {
        constexpr std::int32_t unvisited = -2;
        constexpr std::int32_t inProgress = -1;
        // A file whose objects are shared so often that it expands far beyond its own size is an
        // attack on memory; honest writers share only leaves, which stays within this bound.
        const std::uint64_t largestExpansion = 4 * std::uint64_t{bytes_.size()} + 65536;
        std::vector<std::int32_t> heights(static_cast<std::size_t>(objectCount_), unvisited);
        std::vector<std::uint64_t> sizes(static_cast<std::size_t>(objectCount_), 0);
        struct Frame {
            std::uint64_t object;
            Container container;
            std::int32_t tallestChild;
            std::uint64_t size;
        };
        std::vector<Frame> path;
        const auto tooDeep = [] {
            fail(PropertyListError::Kind::tooDeep,
                 fmt::format("more than {} nested containers", PropertyListValue::maximumDepth));
        };
        const auto addChild = [&](Frame& parent, std::int32_t height, std::uint64_t size) {
            parent.tallestChild = std::max(parent.tallestChild, height);
            parent.size += size;
            if (parent.size > largestExpansion) {
                fail(PropertyListError::Kind::tooLarge,
                     fmt::format("its shared objects expand to more than {} values",
                                 largestExpansion));
            }
        };
        const auto visit = [&](std::uint64_t object) {
            if (const auto found = container(object)) {
                if (path.size() + 1 > PropertyListValue::maximumDepth) {
                    tooDeep();
                }
                heights[object] = inProgress;
                path.push_back(Frame{object, *found, 0, 1});
                return;
            }
            heights[object] = 0;
            sizes[object] = 1;
            if (!path.empty()) {
                addChild(path.back(), 0, 1);
            }
        };
        visit(top);
        while (!path.empty()) {
            auto& frame = path.back();
            if (frame.container.referenceCount == 0) {
                const auto height = frame.tallestChild + 1;
                const auto size = frame.size;
                heights[frame.object] = height;
                sizes[frame.object] = size;
                path.pop_back();
                if (!path.empty()) {
                    addChild(path.back(), height, size);
                }
                continue;
            }
            const auto child = reference(frame.container.referencesOffset);
            frame.container.referencesOffset += referenceSize_;
            --frame.container.referenceCount;
            const auto height = heights[child];
            if (height == inProgress) {
                fail(PropertyListError::Kind::malformed, "binary property list contains itself");
            }
            if (height == unvisited) {
                visit(child);
                continue;
            }
            if (path.size() + static_cast<std::size_t>(height) > PropertyListValue::maximumDepth) {
                tooDeep();
            }
            addChild(frame, height, sizes[child]);
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t offsetSize_ = 0;
    std::uint64_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::vector<bool> checkedKeys_;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// Counts nested <array> and <dict> elements, skipping comments and character data. An
// unbalanced document is left to the parser to refuse.
void checkXmlDepth(std::string_view xml) {
    std::size_t depth = 0;
    std::size_t i = 0;
    const auto isTagEnd = [&](std::size_t at) {
        return at < xml.size() && (xml[at] == '>' || xml[at] == '/' || xml[at] == ' ' ||
                                   xml[at] == '\t' || xml[at] == '\r' || xml[at] == '\n');
    };
    while (i < xml.size()) {
        i = xml.find('<', i);
        if (i == std::string_view::npos) {
            return;
        }
        const auto skipPast = [&](std::string_view terminator) {
            const auto end = xml.find(terminator, i);
            i = end == std::string_view::npos ? xml.size() : end + terminator.size();
        };
        if (startsWith(xml, i, "<!--")) {
            skipPast("-->");
        } else if (startsWith(xml, i, "<![CDATA[")) {
            skipPast("]]>");
        } else if ((startsWith(xml, i, "</array") && isTagEnd(i + 7)) ||
                   (startsWith(xml, i, "</dict") && isTagEnd(i + 6))) {
            depth = depth > 0 ? depth - 1 : 0;
            skipPast(">");
        } else if ((startsWith(xml, i, "<array") && isTagEnd(i + 6)) ||
                   (startsWith(xml, i, "<dict") && isTagEnd(i + 5))) {
            const auto end = xml.find('>', i);
            if (end == std::string_view::npos) {
                return;
            }
            if (xml[end - 1] != '/' && ++depth > PropertyListValue::maximumDepth) {
                fail(
                    PropertyListError::Kind::tooDeep,
                    fmt::format("more than {} nested containers", PropertyListValue::maximumDepth));
            }
            i = end + 1;
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dates and wide integers. libplist 2.2 hands dates out only as whole seconds plus a truncated,
// unsigned fraction, and does not say whether an integer above INT64_MAX was written as a
// negative or as a large unsigned number. Its binary writer keeps both exactly, so a single node
// is written on its own and the value read from the bytes.

constexpr std::uint8_t binaryDateMarker = 0x33;
constexpr std::uint8_t binaryEightByteIntegerMarker = 0x13;

Data singleNodeBinary(plist_t node) {
    const auto copy = checkedNode(plist_copy(node));
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(copy.get(), &raw, &length);
    const std::unique_ptr<char, BinaryOutputDeleter> bytes(raw);
    if (bytes == nullptr) {
        fail(PropertyListError::Kind::malformed, "a value could not be decoded");
    }
    return Data(bytes.get(), bytes.get() + length);
}

double dateSeconds(plist_t node) {
    const auto bytes = singleNodeBinary(node);
    if (bytes.size() < binaryMagic.size() + 9 || bytes[binaryMagic.size()] != binaryDateMarker) {
        fail(PropertyListError::Kind::malformed, "a date could not be decoded");
    }
    return std::bit_cast<double>(readBigEndian(bytes, binaryMagic.size() + 1, 8));
}

// A date node holding exactly `seconds` since 2001, made by reading a one-object binary list.
PlistPtr makeDateNode(double seconds) {
    Data bytes(binaryMagic.begin(), binaryMagic.end());
    bytes.push_back(binaryDateMarker);
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    const auto tableOffset = bytes.size();
    bytes.push_back(static_cast<std::uint8_t>(binaryMagic.size())); // offset of object 0
    std::array<std::uint8_t, binaryTrailerSize> trailer{};
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = 1; // one object
    trailer[31] = static_cast<std::uint8_t>(tableOffset);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::uint32_t>(bytes.size()), &node);
    return checkedNode(node);
}

// Microseconds since 2001 that still fit a Date with room to spare (about 292,000 years).
constexpr double largestDateSeconds = 9.0e12;

// ---------------------------------------------------------------------------------------------
// libplist nodes -> values

PropertyListValue fromNode(plist_t node, std::size_t depth);

PropertyListValue fromContainer(plist_t node, std::size_t depth) {
    if (depth + 1 > PropertyListValue::maximumDepth) {
        fail(PropertyListError::Kind::tooDeep,
             fmt::format("more than {} nested containers", PropertyListValue::maximumDepth));
    }
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        PropertyListValue::Array array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter rawIterator = nullptr;
        plist_array_new_iter(node, &rawIterator);
        const std::unique_ptr<void, FreeDeleter> iterator(rawIterator);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator.get(), &item);
            if (item == nullptr) {
                break;
            }
            array.push_back(fromNode(item, depth + 1));
        }
        return array;
    }
    PropertyListValue::Dictionary dictionary;
    plist_dict_iter rawIterator = nullptr;
    plist_dict_new_iter(node, &rawIterator);
    const std::unique_ptr<void, FreeDeleter> iterator(rawIterator);
    for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        // This call aborts on a key holding a NUL; the structure check refused those, and the XML
        // reader never makes one.
        plist_dict_next_item(node, iterator.get(), &rawKey, &item);
        const MallocPtr key(rawKey);
        if (item == nullptr) {
            break;
        }
        // A repeated key keeps its last value.
        dictionary.insert_or_assign(text::repairedUTF8(key ? key.get() : ""),
                                    fromNode(item, depth + 1));
    }
    return dictionary;
}

PropertyListValue fromNode(plist_t node, std::size_t depth) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value);
        }
        const auto bytes = singleNodeBinary(node);
        if (bytes.size() > binaryMagic.size() &&
            bytes[binaryMagic.size()] == binaryEightByteIntegerMarker) {
            return static_cast<std::int64_t>(value); // a negative number
        }
        return static_cast<double>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (text == nullptr) {
            return std::string();
        }
        // The stored length may count past a NUL the text was cut at; stop at the terminator.
        return text::repairedUTF8(std::string_view(text, ::strnlen(text, length)));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (bytes == nullptr) {
            return Data();
        }
        return Data(reinterpret_cast<const std::uint8_t*>(bytes),
                    reinterpret_cast<const std::uint8_t*>(bytes) + length);
    }
    case PLIST_DATE: {
        const auto seconds = dateSeconds(node);
        if (!std::isfinite(seconds) || std::fabs(seconds) > largestDateSeconds) {
            fail(PropertyListError::Kind::unsupportedValue,
                 fmt::format("date {} seconds from 2001 is out of range", seconds));
        }
        return fromReferenceSeconds(seconds);
    }
    case PLIST_ARRAY:
    case PLIST_DICT:
        return fromContainer(node, depth);
    case PLIST_UID:
        fail(PropertyListError::Kind::unsupportedValue,
             "keyed-archive UIDs are not property-list values");
    case PLIST_NONE:
        break;
    }
    fail(PropertyListError::Kind::malformed, "a value of unknown type");
}

// ---------------------------------------------------------------------------------------------
// Values -> libplist nodes

void validateValue(const PropertyListValue& value, std::size_t depth) {
    if (const auto* text = value.asText()) {
        checkWritableText(*text, "a text value");
        return;
    }
    if (!value.isArray() && !value.isDictionary()) {
        return;
    }
    if (depth + 1 > PropertyListValue::maximumDepth) {
        fail(PropertyListError::Kind::tooDeep,
             fmt::format("more than {} nested containers", PropertyListValue::maximumDepth));
    }
    if (const auto* array = value.asArray()) {
        for (const auto& item : *array) {
            validateValue(item, depth + 1);
        }
        return;
    }
    for (const auto& [key, item] : *value.asDictionary()) {
        checkWritableText(key, fmt::format("the key “{}”", text::repairedUTF8(key)));
        validateValue(item, depth + 1);
    }
}

PlistPtr toNode(const PropertyListValue& value, PropertyListFormat format) {
    switch (value.type()) {
    case PropertyListValue::Type::boolean:
        return checkedNode(plist_new_bool(*value.asBoolean() ? 1 : 0));
    case PropertyListValue::Type::integer:
        // libplist keeps integers as 64 bits and writes them signed.
        return checkedNode(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
    case PropertyListValue::Type::real:
        return checkedNode(plist_new_real(*value.asReal()));
    case PropertyListValue::Type::text:
        return checkedNode(plist_new_string(value.asText()->c_str()));
    case PropertyListValue::Type::data: {
        const auto& data = *value.asData();
        static const char none = 0;
        const char* bytes = data.empty() ? &none : reinterpret_cast<const char*>(data.data());
        return checkedNode(plist_new_data(bytes, data.size()));
    }
    case PropertyListValue::Type::date: {
        auto date = *value.asDate();
        if (format == PropertyListFormat::xml) {
            date = std::chrono::floor<std::chrono::seconds>(date);
        }
        return makeDateNode(toReferenceSeconds(date));
    }
    case PropertyListValue::Type::array: {
        auto node = checkedNode(plist_new_array());
        for (const auto& item : *value.asArray()) {
            auto child = toNode(item, format);
            plist_array_append_item(node.get(), child.release());
        }
        return node;
    }
    case PropertyListValue::Type::dictionary: {
        auto node = checkedNode(plist_new_dict());
        for (const auto& [key, item] : *value.asDictionary()) {
            auto child = toNode(item, format);
            plist_dict_set_item(node.get(), key.c_str(), child.release());
        }
        return node;
    }
    }
    fail(PropertyListError::Kind::unsupportedValue, "a value of unknown type");
}

// ---------------------------------------------------------------------------------------------
// Description

std::string describeDouble(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string describeDate(Date date) {
    const auto day = std::chrono::floor<std::chrono::days>(date);
    const std::chrono::year_month_day ymd(day);
    const std::chrono::hh_mm_ss time(date - day);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06} +0000", int(ymd.year()),
                       unsigned(ymd.month()), unsigned(ymd.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string quotedText(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            result += '\\';
        }
        result += c;
    }
    return result + "\"";
}

void describe(const PropertyListValue& value, std::string& out) {
    switch (value.type()) {
    case PropertyListValue::Type::boolean:
        out += *value.asBoolean() ? "true" : "false";
        return;
    case PropertyListValue::Type::integer:
        out += std::to_string(*value.asInteger());
        return;
    case PropertyListValue::Type::real:
        out += describeDouble(*value.asReal());
        return;
    case PropertyListValue::Type::text:
        out += quotedText(*value.asText());
        return;
    case PropertyListValue::Type::data: {
        constexpr std::size_t shown = 32;
        const auto& data = *value.asData();
        out += '<';
        for (std::size_t i = 0; i < std::min(data.size(), shown); ++i) {
            out += fmt::format("{:02x}", data[i]);
        }
        if (data.size() > shown) {
            out += fmt::format("… {} bytes", data.size());
        }
        out += '>';
        return;
    }
    case PropertyListValue::Type::date:
        out += describeDate(*value.asDate());
        return;
    case PropertyListValue::Type::array: {
        out += '(';
        bool first = true;
        for (const auto& item : *value.asArray()) {
            out += first ? "" : ", ";
            first = false;
            describe(item, out);
        }
        out += ')';
        return;
    }
    case PropertyListValue::Type::dictionary:
        out += '{';
        for (const auto& [key, item] : *value.asDictionary()) {
            out += quotedText(key);
            out += " = ";
            describe(item, out);
            out += "; ";
        }
        out += '}';
        return;
    }
}

} // namespace

PropertyListError::PropertyListError(Kind kind, std::string detail)
    : Error(userText(kind), fmt::format("PropertyListError.{}({})", kindText(kind), detail))
    , kind_(kind) {}

PropertyListValue::PropertyListValue()
    : storage_(Dictionary{}) {}
PropertyListValue::PropertyListValue(bool value)
    : storage_(value) {}
PropertyListValue::PropertyListValue(double value)
    : storage_(value) {}
PropertyListValue::PropertyListValue(std::string value)
    : storage_(std::move(value)) {}
PropertyListValue::PropertyListValue(std::string_view value)
    : storage_(std::string(value)) {}
PropertyListValue::PropertyListValue(const char* value)
    : storage_(std::string(value)) {}
PropertyListValue::PropertyListValue(Data value)
    : storage_(std::move(value)) {}
PropertyListValue::PropertyListValue(Date value)
    : storage_(value) {}
PropertyListValue::PropertyListValue(Array value)
    : storage_(std::move(value)) {}
PropertyListValue::PropertyListValue(Dictionary value)
    : storage_(std::move(value)) {}

PropertyListValue::Type PropertyListValue::type() const {
    return static_cast<Type>(storage_.index());
}

std::optional<bool> PropertyListValue::asBoolean() const {
    if (const auto* value = std::get_if<bool>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyListValue::asInteger() const {
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> PropertyListValue::asReal() const {
    if (const auto* value = std::get_if<double>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Date> PropertyListValue::asDate() const {
    if (const auto* value = std::get_if<Date>(&storage_)) {
        return *value;
    }
    return std::nullopt;
}

const std::string* PropertyListValue::asText() const {
    return std::get_if<std::string>(&storage_);
}
const Data* PropertyListValue::asData() const {
    return std::get_if<Data>(&storage_);
}
const PropertyListValue::Array* PropertyListValue::asArray() const {
    return std::get_if<Array>(&storage_);
}
PropertyListValue::Array* PropertyListValue::asArray() {
    return std::get_if<Array>(&storage_);
}
const PropertyListValue::Dictionary* PropertyListValue::asDictionary() const {
    return std::get_if<Dictionary>(&storage_);
}
PropertyListValue::Dictionary* PropertyListValue::asDictionary() {
    return std::get_if<Dictionary>(&storage_);
}

const PropertyListValue* PropertyListValue::find(std::string_view key) const {
    const auto* dictionary = asDictionary();
    if (dictionary == nullptr) {
        return nullptr;
    }
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}

PropertyListValue PropertyListValue::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        fail(PropertyListError::Kind::empty, "no bytes");
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        fail(PropertyListError::Kind::malformed, "larger than a property list can be");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    plist_t raw = nullptr;
    if (text.starts_with("bplist")) {
        if (!text.starts_with(binaryMagic)) {
            fail(PropertyListError::Kind::malformed, "unknown binary property list version");
        }
        BinaryStructureCheck(bytes).run();
        plist_from_bin(text.data(), static_cast<std::uint32_t>(text.size()), &raw);
    } else {
        auto xml = text;
        if (xml.starts_with("\xEF\xBB\xBF")) {
            xml.remove_prefix(3); // a UTF-8 byte-order mark, which some editors write
        }
        checkXmlDepth(xml);
        plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &raw);
    }
    const PlistPtr root(raw);
    if (root == nullptr) {
        fail(PropertyListError::Kind::malformed, "not a readable XML or binary property list");
    }
    return fromNode(root.get(), 0);
}

PropertyListValue::Dictionary
PropertyListValue::parseDictionary(std::span<const std::uint8_t> bytes) {
    auto value = parse(bytes);
    auto* dictionary = value.asDictionary();
    if (dictionary == nullptr) {
        fail(PropertyListError::Kind::notADictionary,
             fmt::format("the root is {}", value.description().substr(0, 40)));
    }
    return std::move(*dictionary);
}

void PropertyListValue::validate(const PropertyListValue& value) {
    validateValue(value, 0);
}

Data PropertyListValue::serialize(const PropertyListValue& value, PropertyListFormat format) {
    validate(value);
    const auto root = toNode(value, format);
    char* raw = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::binary) {
        plist_to_bin(root.get(), &raw, &length);
        const std::unique_ptr<char, BinaryOutputDeleter> bytes(raw);
        if (bytes != nullptr) {
            return Data(bytes.get(), bytes.get() + length);
        }
    } else {
        plist_to_xml(root.get(), &raw, &length);
        const std::unique_ptr<char, XmlOutputDeleter> bytes(raw);
        if (bytes != nullptr) {
            return Data(bytes.get(), bytes.get() + length);
        }
    }
    fail(PropertyListError::Kind::unsupportedValue, "the property list could not be written");
}

std::string PropertyListValue::description() const {
    std::string out;
    describe(*this, out);
    return out;
}

bool operator==(const PropertyListValue& lhs, const PropertyListValue& rhs) {
    return lhs.storage_ == rhs.storage_;
}

void PrintTo(const PropertyListValue& value, std::ostream* out) {
    *out << value.description();
}

PropertyListValue readPropertyListFile(const std::filesystem::path& path, std::size_t maxBytes) {
    return PropertyListValue::parse(readFileBounded(path, maxBytes));
}

} // namespace veltrane
