#include "Veltrane/Support/JSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {
namespace {

// Deeper documents are refused before parsing: the platform's reader stops at the same depth, and
// it keeps every recursive walk over a parsed tree well within the stack.
constexpr std::size_t maximumNestingDepth = 512;

// U+2019, as in the platform's own sentences.
constexpr std::string_view readFailureMissing =
    "The data couldn\u2019t be read because it is missing.";
constexpr std::string_view readFailureFormat =
    "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
constexpr std::string_view writeFailureFormat =
    "The data couldn\u2019t be written because it isn\u2019t in the correct format.";

std::string_view kindName(JSONDecodingError::Kind kind) {
    switch (kind) {
    case JSONDecodingError::Kind::dataCorrupted:
        return "dataCorrupted";
    case JSONDecodingError::Kind::keyNotFound:
        return "keyNotFound";
    case JSONDecodingError::Kind::typeMismatch:
        return "typeMismatch";
    case JSONDecodingError::Kind::valueNotFound:
        return "valueNotFound";
    }
    return "unknown";
}

std::string pathForMessage(const std::string& codingPath) {
    return codingPath.empty() ? std::string("(top level)") : codingPath;
}

bool isPlainKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// --- Writing -------------------------------------------------------------------------------

void writeString(std::string& out, std::string_view text, const JSONCodingOptions& options) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = text::validUTF8SequenceLength(text, i);
            if (length == 0) {
                out += "\uFFFD";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += options.withoutEscapingSlashes ? "/" : "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += c;
            }
        }
        ++i;
    }
    out += '"';
}

template <class Integer>
void writeInteger(std::string& out, Integer value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string numberText(double value) {
    std::string text = formatDoubleDescription(value);
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

// The platform's key order: ASCII case ignored, digit runs compared by value, then bytes.
bool keyPrecedes(std::string_view a, std::string_view b) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            std::string_view runA = a.substr(i, endA - i);
            std::string_view runB = b.substr(j, endB - j);
            runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
            runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            i = endA;
            j = endB;
            continue;
        }
        const auto ca = static_cast<unsigned char>(lower(a[i]));
        const auto cb = static_cast<unsigned char>(lower(b[j]));
        if (ca != cb) {
            return ca < cb;
        }
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size())) {
        return j < b.size();
    }
    return a < b;
}

void writeIndent(std::string& out, std::size_t depth) {
    out.append(depth * 2, ' ');
}

void writeValue(std::string& out, const JSON& json, const JSONCodingOptions& options,
                std::size_t depth) {
    switch (json.type()) {
    case JSON::value_t::null:
        out += "null";
        return;
    case JSON::value_t::boolean:
        out += json.get<bool>() ? "true" : "false";
        return;
    case JSON::value_t::number_integer:
        writeInteger(out, json.get<std::int64_t>());
        return;
    case JSON::value_t::number_unsigned:
        writeInteger(out, json.get<std::uint64_t>());
        return;
    case JSON::value_t::number_float: {
        const double value = json.get<double>();
        if (!std::isfinite(value)) {
            throw JSONEncodingError("", "non-finite number " + formatDoubleDescription(value));
        }
        out += numberText(value);
        return;
    }
    case JSON::value_t::string:
        writeString(out, json.get_ref<const std::string&>(), options);
        return;
    case JSON::value_t::array: {
        if (json.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& element : json) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (options.prettyPrinted) {
                out += '\n';
                writeIndent(out, depth + 1);
            }
            writeValue(out, element, options, depth + 1);
        }
        if (options.prettyPrinted) {
            out += '\n';
            writeIndent(out, depth);
        }
        out += ']';
        return;
    }
    case JSON::value_t::object: {
        if (json.empty()) {
            out += "{}";
            return;
        }
        std::vector<std::pair<const std::string*, const JSON*>> members;
        members.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        if (options.sortedKeys) {
            std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
                return keyPrecedes(*a.first, *b.first);
            });
        }
        out += '{';
        bool first = true;
        for (const auto& [key, value] : members) {
            if (!first) {
                out += ',';
            }
            first = false;
            if (options.prettyPrinted) {
                out += '\n';
                writeIndent(out, depth + 1);
            }
            writeString(out, *key, options);
            out += options.prettyPrinted ? " : " : ":";
            writeValue(out, *value, options, depth + 1);
        }
        if (options.prettyPrinted) {
            out += '\n';
            writeIndent(out, depth);
        }
        out += '}';
        return;
    }
    case JSON::value_t::binary:
    case JSON::value_t::discarded:
        break;
    }
    throw JSONEncodingError("", std::string("a ") + json.type_name() + " value has no JSON text");
}

// --- Reading -------------------------------------------------------------------------------

bool nestsTooDeeply(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximumNestingDepth) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string describeNumber(const JSON& json) {
    if (json.is_number_float()) {
        return formatDoubleDescription(json.get<double>());
    }
    return json.is_number_unsigned() ? std::to_string(json.get<std::uint64_t>())
                                     : std::to_string(json.get<std::int64_t>());
}

[[noreturn]] void throwNumberDoesNotFit(const JSON& json, const JSONCodingPath* path) {
    json_detail::throwError(JSONDecodingError::Kind::dataCorrupted, path,
                            "number " + describeNumber(json) + " does not fit the field's type");
}

} // namespace

JSONDecodingError::JSONDecodingError(Kind kind, std::string codingPath, std::string detail)
    : Error(std::string(kind == Kind::keyNotFound ? readFailureMissing : readFailureFormat),
            std::string(kindName(kind)) + " at " + pathForMessage(codingPath) + ": " + detail)
    , kind_(kind)
    , codingPath_(std::move(codingPath))
    , detail_(std::move(detail)) {}

JSONEncodingError::JSONEncodingError(std::string codingPath, std::string detail)
    : Error(std::string(writeFailureFormat),
            "invalidValue at " + pathForMessage(codingPath) + ": " + detail)
    , codingPath_(std::move(codingPath)) {}

std::string describeCodingPath(const JSONCodingPath* path) {
    std::vector<const JSONCodingPath*> steps;
    for (const JSONCodingPath* step = path; step != nullptr; step = step->parent) {
        steps.push_back(step);
    }
    std::string out;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const JSONCodingPath& step = **it;
        if (step.index) {
            out += '[';
            out += std::to_string(*step.index);
            out += ']';
        } else if (isPlainKey(step.key)) {
            if (!out.empty()) {
                out += '.';
            }
            out += step.key;
        } else {
            out += '[';
            writeString(out, step.key, JSONCodingOptions{.withoutEscapingSlashes = true});
            out += ']';
        }
    }
    return out;
}

std::string serializeJSON(const JSON& json, const JSONCodingOptions& options) {
    std::string out;
    writeValue(out, json, options, 0);
    return out;
}

JSON parseJSON(std::string_view text) {
    if (nestsTooDeeply(text)) {
        throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, "",
                                "the JSON text nests more than " +
                                    std::to_string(maximumNestingDepth) + " levels deep");
    }
    try {
        return JSON::parse(text.begin(), text.end());
    } catch (const JSON::exception& error) {
        throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, "",
                                std::string("the given data was not valid JSON: ") + error.what());
    }
}

namespace json_detail {

JSON encodeDouble(double value, const JSONCodingPath* path) {
    if (!std::isfinite(value)) {
        throw JSONEncodingError(describeCodingPath(path),
                                "non-finite number " + formatDoubleDescription(value));
    }
    return JSON(value);
}

JSON encodeDate(Date date, const JSONCodingOptions& options) {
    switch (options.dateStrategy) {
    case JSONDateStrategy::secondsSinceReferenceDate:
        return JSON(toReferenceSeconds(date));
    case JSONDateStrategy::secondsSince1970:
        return JSON(toUnixSeconds(date));
    case JSONDateStrategy::iso8601:
        return JSON(formatISO8601(date, false));
    case JSONDateStrategy::iso8601WithFractionalSeconds:
        return JSON(formatISO8601(date, true));
    }
    return JSON(toReferenceSeconds(date));
}

void throwError(JSONDecodingError::Kind kind, const JSONCodingPath* path, std::string detail) {
    throw JSONDecodingError(kind, describeCodingPath(path), std::move(detail));
}

void throwTypeMismatch(std::string_view expected, const JSON& found, const JSONCodingPath* path) {
    throwError(JSONDecodingError::Kind::typeMismatch, path,
               "expected " + std::string(expected) + " but found " +
                   (found.is_number() ? "a number" : std::string("a ") + found.type_name()));
}

void requireArray(const JSON& json, const JSONCodingPath* path) {
    if (!json.is_array()) {
        throwTypeMismatch("an array", json, path);
    }
}

void requireObject(const JSON& json, const JSONCodingPath* path) {
    if (!json.is_object()) {
        throwTypeMismatch("an object", json, path);
    }
}

bool decodeBool(const JSON& json, const JSONCodingPath* path) {
    if (!json.is_boolean()) {
        throwTypeMismatch("a boolean", json, path);
    }
    return json.get<bool>();
}

std::int64_t decodeSigned(const JSON& json, std::int64_t minimum, std::int64_t maximum,
                          const JSONCodingPath* path) {
    std::int64_t value = 0;
    if (json.is_number_unsigned()) {
        const auto unsignedValue = json.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(maximum)) {
            throwNumberDoesNotFit(json, path);
        }
        value = static_cast<std::int64_t>(unsignedValue);
    } else if (json.is_number_integer()) {
        value = json.get<std::int64_t>();
    } else if (json.is_number_float()) {
        // An integral number written with a fraction or exponent ("3.0", "1e3") still reads;
        // 1.5 does not.
        const double number = json.get<double>();
        if (number != std::trunc(number) || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0) {
            throwNumberDoesNotFit(json, path);
        }
        value = static_cast<std::int64_t>(number);
    } else {
        throwTypeMismatch("an integer", json, path);
    }
    if (value < minimum || value > maximum) {
        throwNumberDoesNotFit(json, path);
    }
    return value;
}

std::uint64_t decodeUnsigned(const JSON& json, std::uint64_t maximum, const JSONCodingPath* path) {
    std::uint64_t value = 0;
    if (json.is_number_unsigned()) {
        value = json.get<std::uint64_t>();
    } else if (json.is_number_integer()) {
        throwNumberDoesNotFit(json, path); // negative: non-negative integers parse as unsigned
    } else if (json.is_number_float()) {
        const double number = json.get<double>();
        if (number != std::trunc(number) || number < 0 || number >= 18446744073709551616.0) {
            throwNumberDoesNotFit(json, path);
        }
        value = static_cast<std::uint64_t>(number);
    } else {
        throwTypeMismatch("an integer", json, path);
    }
    if (value > maximum) {
        throwNumberDoesNotFit(json, path);
    }
    return value;
}

double decodeDouble(const JSON& json, const JSONCodingPath* path) {
    if (!json.is_number()) {
        throwTypeMismatch("a number", json, path);
    }
    return json.get<double>();
}

std::string decodeString(const JSON& json, const JSONCodingPath* path) {
    if (!json.is_string()) {
        throwTypeMismatch("a string", json, path);
    }
    return json.get<std::string>();
}

Date decodeDate(const JSON& json, const JSONCodingOptions& options, const JSONCodingPath* path) {
    switch (options.dateStrategy) {
    case JSONDateStrategy::secondsSinceReferenceDate:
        return fromReferenceSeconds(decodeDouble(json, path));
    case JSONDateStrategy::secondsSince1970:
        return fromUnixSeconds(decodeDouble(json, path));
    case JSONDateStrategy::iso8601:
    case JSONDateStrategy::iso8601WithFractionalSeconds:
        break;
    }
    const bool fractional = options.dateStrategy == JSONDateStrategy::iso8601WithFractionalSeconds;
    const std::string text = decodeString(json, path);
    if (auto date = parseISO8601(text, fractional)) {
        return *date;
    }
    throwError(JSONDecodingError::Kind::dataCorrupted, path,
               "expected an ISO 8601 date" +
                   std::string(fractional ? " with fractional seconds" : "") + " but found \"" +
                   text + "\"");
}

Data decodeData(const JSON& json, const JSONCodingPath* path) {
    if (auto data = base64Decoded(decodeString(json, path))) {
        return *std::move(data);
    }
    throwError(JSONDecodingError::Kind::dataCorrupted, path, "the text is not valid Base64");
}

URL decodeURL(const JSON& json, const JSONCodingPath* path) {
    const std::string text = decodeString(json, path);
    if (auto url = URL::fromString(text)) {
        return *std::move(url);
    }
    throwError(JSONDecodingError::Kind::dataCorrupted, path, "invalid URL \"" + text + "\"");
}

UUID decodeUUID(const JSON& json, const JSONCodingPath* path) {
    const std::string text = decodeString(json, path);
    if (auto uuid = UUID::fromString(text)) {
        return *uuid;
    }
    throwError(JSONDecodingError::Kind::dataCorrupted, path, "invalid UUID \"" + text + "\"");
}

const JSON* findMember(const JSON& object, std::string_view key) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == key) {
            return &it.value();
        }
    }
    return nullptr;
}

} // namespace json_detail
} // namespace veltrane
