#pragma once

// JSON coding of records, following the platform coder's defaults: keys are field names in the
// order the record writes them, compact output, dates as seconds since 2001 unless another date
// strategy is chosen, data as Base64, URLs as absolute strings, UUIDs in upper case, enumerations
// as raw values, sets as arrays, absent optionals omitted. Decoding is strict: a missing required
// key, a wrong type or an unknown raw value fails the whole value with a JSONDecodingError that
// names the coding path; unknown keys are ignored.
//
// A record opts in with two functions found by argument-dependent lookup:
//
//   void encodeJSON(JSONWriter& w, const Item& v) {
//       w.field("id", v.id);
//       w.field("note", v.note);                 // std::optional: omitted when absent
//   }
//   Item decodeJSON(const JSONReader& r, std::type_identity<Item>) {
//       return {.id = r.field<std::string>("id"), .note = r.optionalField<std::string>("note")};
//   }
//
// The same pair codes a type as a single value (a version as a string, say) with w.value(...)
// and r.value<T>(), throwing r.dataCorrupted("...") for text it cannot read.
//
// Built in: bool, integer types, double/float, std::string (and string views / literals for
// encoding), Date, Data (which is std::vector<std::uint8_t>, so such a vector codes as Base64),
// URL, UUID, std::optional, std::vector, std::set, std::map<std::string, T>, enumerations with
// raw values (see RawValue.h), records, and JSON itself (passed through).

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/RawValue.h"
#include "Veltrane/Support/URL.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

using JSON = nlohmann::ordered_json;

enum class JSONDateStrategy {
    secondsSinceReferenceDate,    // number: seconds since 2001-01-01 00:00:00 UTC (the default)
    secondsSince1970,             // number: seconds since 1970-01-01 00:00:00 UTC
    iso8601,                      // "2024-03-05T07:08:09Z"; reading refuses fractional seconds
    iso8601WithFractionalSeconds, // "2024-03-05T07:08:09.123Z"; reading requires them
};

struct JSONCodingOptions {
    JSONDateStrategy dateStrategy = JSONDateStrategy::secondsSinceReferenceDate;
    // Output only. Keys sorted at every level as the platform sorts them: ASCII letters without
    // regard to case, digit runs by numeric value ("a2" before "a10"), ties by bytes.
    bool sortedKeys = false;
    // Output only. Two-space indentation, `"key" : value`, one member per line; empty arrays and
    // objects stay "[]" and "{}".
    bool prettyPrinted = false;
    // Output only. By default "/" is written as "\/", as the platform's encoder does.
    bool withoutEscapingSlashes = false;
};

class JSONDecodingError : public Error {
public:
    enum class Kind {
        dataCorrupted, // not JSON, or a value that cannot be read (bad date, raw value, number)
        keyNotFound,   // a required key is missing
        typeMismatch,  // a value of the wrong JSON type
        valueNotFound, // null where a value is required
    };

    // `codingPath` is like "items[2].version"; empty for the top level.
    JSONDecodingError(Kind kind, std::string codingPath, std::string detail);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& codingPath() const { return codingPath_; }
    [[nodiscard]] const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string codingPath_;
    std::string detail_;
};

// A value JSON cannot hold: a non-finite number.
class JSONEncodingError : public Error {
public:
    JSONEncodingError(std::string codingPath, std::string detail);

    [[nodiscard]] const std::string& codingPath() const { return codingPath_; }

private:
    std::string codingPath_;
};

// One step of the path from the top-level value to the value being coded. Steps live on the stack
// of the coder and point to their parent; the top level is a null pointer.
struct JSONCodingPath {
    const JSONCodingPath* parent = nullptr;
    std::string_view key;
    std::optional<std::size_t> index;
};

// "items[2].version"; keys that are not plain names are quoted: `apps["com.example.app"]`.
[[nodiscard]] std::string describeCodingPath(const JSONCodingPath* path);

// Compact (or pretty) text with the platform's number forms: integral doubles without ".0"
// (3.0 gives 3, 1e16 gives 1e+16, 0.5 gives 0.5). Strings that are not valid UTF-8 have each bad
// sequence replaced by U+FFFD, since JSON text must be UTF-8. Throws JSONEncodingError for a
// non-finite number. Use this rather than JSON::dump, which writes 3.0 as "3.0".
[[nodiscard]] std::string serializeJSON(const JSON& json, const JSONCodingOptions& options = {});

// Throws JSONDecodingError (dataCorrupted) for text that is not JSON (invalid UTF-8 included) or
// that nests arrays and objects more than 512 deep; never lets a library exception through.
[[nodiscard]] JSON parseJSON(std::string_view text);

class JSONWriter;
class JSONReader;

namespace json_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
concept Encodable = requires(JSONWriter& writer, const T& value) {
    encodeJSON(writer, value);
};
template <class T>
concept Decodable = requires(const JSONReader& reader) {
    { decodeJSON(reader, std::type_identity<T>{}) } -> std::same_as<T>;
};
template <class E>
concept StringRawValueEnum = std::is_enum_v<E> && requires(E value, std::string_view raw) {
    { toRawValue(value) } -> std::convertible_to<std::string_view>;
    { fromRawValue(raw, std::type_identity<E>{}) } -> std::same_as<std::optional<E>>;
};
template <class E>
concept IntegerRawValueEnum = std::is_enum_v<E> && requires(E value, std::int64_t raw) {
    { toRawValue(value) } -> std::integral;
    { fromRawValue(raw, std::type_identity<E>{}) } -> std::same_as<std::optional<E>>;
};

template <class T>
inline constexpr bool alwaysFalse = false;

// Non-template helpers, in JSON.cpp.
JSON encodeDouble(double value, const JSONCodingPath* path);
JSON encodeDate(Date date, const JSONCodingOptions& options);
[[noreturn]] void throwError(JSONDecodingError::Kind kind, const JSONCodingPath* path,
                             std::string detail);
[[noreturn]] void throwTypeMismatch(std::string_view expected, const JSON& found,
                                    const JSONCodingPath* path);
void requireArray(const JSON& json, const JSONCodingPath* path);
void requireObject(const JSON& json, const JSONCodingPath* path);
bool decodeBool(const JSON& json, const JSONCodingPath* path);
std::int64_t decodeSigned(const JSON& json, std::int64_t minimum, std::int64_t maximum,
                          const JSONCodingPath* path);
std::uint64_t decodeUnsigned(const JSON& json, std::uint64_t maximum, const JSONCodingPath* path);
double decodeDouble(const JSON& json, const JSONCodingPath* path);
std::string decodeString(const JSON& json, const JSONCodingPath* path);
Date decodeDate(const JSON& json, const JSONCodingOptions& options, const JSONCodingPath* path);
Data decodeData(const JSON& json, const JSONCodingPath* path);
URL decodeURL(const JSON& json, const JSONCodingPath* path);
UUID decodeUUID(const JSON& json, const JSONCodingPath* path);
const JSON* findMember(const JSON& object, std::string_view key);

template <class T>
JSON encodeValue(const T& value, const JSONCodingOptions& options, const JSONCodingPath* path);
template <class T>
T decodeValue(const JSON& json, const JSONCodingOptions& options, const JSONCodingPath* path);

} // namespace json_detail

// Writes one value: the members of a record with field(), or a single value with value().
class JSONWriter {
public:
    JSONWriter(JSON& target, const JSONCodingOptions& options, const JSONCodingPath* path = nullptr)
        : target_(&target)
        , options_(&options)
        , path_(path) {}

    // Adds (or replaces) the member `key`. An absent std::optional adds nothing.
    template <class T>
    void field(std::string_view key, const T& value) {
        if constexpr (json_detail::IsOptional<T>::value) {
            if (!value) {
                return;
            }
        }
        const JSONCodingPath step{path_, key, std::nullopt};
        JSON encoded = json_detail::encodeValue(value, *options_, &step);
        if (!target_->is_object()) {
            *target_ = JSON::object();
        }
        (*target_)[std::string(key)] = std::move(encoded);
    }

    template <class T>
    void optionalField(std::string_view key, const std::optional<T>& value) {
        field(key, value);
    }

    // Makes the value a single encoded value instead of an object.
    template <class T>
    void value(const T& value) {
        *target_ = json_detail::encodeValue(value, *options_, path_);
    }

    [[nodiscard]] const JSONCodingOptions& options() const { return *options_; }

private:
    JSON* target_;
    const JSONCodingOptions* options_;
    const JSONCodingPath* path_;
};

// Reads one value: the members of an object with field(), or the value itself with value().
class JSONReader {
public:
    JSONReader(const JSON& json, const JSONCodingOptions& options,
               const JSONCodingPath* path = nullptr)
        : json_(&json)
        , options_(&options)
        , path_(path) {}

    // The member `key` decoded as T. Throws keyNotFound when it is missing, valueNotFound when it
    // is null, typeMismatch when this value is no object. For T = std::optional<U> this is
    // optionalField<U>.
    template <class T>
    [[nodiscard]] T field(std::string_view key) const {
        if constexpr (json_detail::IsOptional<T>::value) {
            return optionalField<typename T::value_type>(key);
        } else {
            const JSONCodingPath step{path_, key, std::nullopt};
            const JSON* member = findMember(key);
            if (member == nullptr) {
                json_detail::throwError(JSONDecodingError::Kind::keyNotFound, &step,
                                        "no value for this key");
            }
            return json_detail::decodeValue<T>(*member, *options_, &step);
        }
    }

    // Absent when the member is missing or null; a present value must decode.
    template <class T>
    [[nodiscard]] std::optional<T> optionalField(std::string_view key) const {
        const JSON* member = findMember(key);
        if (member == nullptr || member->is_null()) {
            return std::nullopt;
        }
        const JSONCodingPath step{path_, key, std::nullopt};
        return json_detail::decodeValue<T>(*member, *options_, &step);
    }

    // For records read leniently: absent when the member is missing, null or does not decode.
    template <class T>
    [[nodiscard]] std::optional<T> lenientField(std::string_view key) const {
        try {
            return optionalField<T>(key);
        } catch (const JSONDecodingError&) {
            return std::nullopt;
        }
    }

    // This value decoded as T.
    template <class T>
    [[nodiscard]] T value() const {
        return json_detail::decodeValue<T>(*json_, *options_, path_);
    }

    // Whether this value is an object with the member `key` (null counts as present).
    [[nodiscard]] bool contains(std::string_view key) const {
        return json_->is_object() && json_detail::findMember(*json_, key) != nullptr;
    }

    [[nodiscard]] const JSON& json() const { return *json_; }
    [[nodiscard]] const JSONCodingOptions& options() const { return *options_; }
    [[nodiscard]] std::string codingPath() const { return describeCodingPath(path_); }

    // An error at this value, for `throw reader.dataCorrupted("...")` in custom decoders.
    [[nodiscard]] JSONDecodingError dataCorrupted(std::string detail) const {
        return JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, codingPath(),
                                 std::move(detail));
    }

private:
    const JSON* findMember(std::string_view key) const {
        json_detail::requireObject(*json_, path_);
        return json_detail::findMember(*json_, key);
    }

    const JSON* json_;
    const JSONCodingOptions* options_;
    const JSONCodingPath* path_;
};

namespace json_detail {

template <class T>
JSON encodeValue(const T& value, const JSONCodingOptions& options, const JSONCodingPath* path) {
    if constexpr (std::is_same_v<T, JSON>) {
        return value;
    } else if constexpr (IsOptional<T>::value) {
        return value ? encodeValue(*value, options, path) : JSON(nullptr);
    } else if constexpr (std::is_same_v<T, bool>) {
        return JSON(value);
    } else if constexpr (std::is_integral_v<T>) {
        return JSON(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return encodeDouble(static_cast<double>(value), path);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return JSON(std::string(std::string_view(value)));
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeDate(value, options);
    } else if constexpr (std::is_same_v<T, Data>) {
        return JSON(base64Encoded(value));
    } else if constexpr (std::is_same_v<T, URL>) {
        return JSON(value.absoluteString());
    } else if constexpr (std::is_same_v<T, UUID>) {
        return JSON(value.uuidString());
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        JSON array = JSON::array();
        std::size_t index = 0;
        for (const auto& element : value) {
            const JSONCodingPath step{path, {}, index++};
            array.push_back(
                encodeValue(static_cast<const typename T::value_type&>(element), options, &step));
        }
        return array;
    } else if constexpr (IsStringMap<T>::value) {
        JSON object = JSON::object();
        for (const auto& [key, element] : value) {
            const JSONCodingPath step{path, key, std::nullopt};
            object[key] = encodeValue(element, options, &step);
        }
        return object;
    } else if constexpr (Encodable<T>) {
        JSON object = JSON::object();
        JSONWriter writer(object, options, path);
        encodeJSON(writer, value);
        return object;
    } else if constexpr (StringRawValueEnum<T>) {
        return JSON(std::string(std::string_view(toRawValue(value))));
    } else if constexpr (IntegerRawValueEnum<T>) {
        return JSON(toRawValue(value));
    } else {
        static_assert(alwaysFalse<T>, "no JSON coding for this type: provide encodeJSON() / "
                                      "decodeJSON(), or toRawValue() / fromRawValue() for an enum");
    }
}

template <class T>
T decodeValue(const JSON& json, const JSONCodingOptions& options, const JSONCodingPath* path) {
    if constexpr (std::is_same_v<T, JSON>) {
        return json;
    } else if constexpr (IsOptional<T>::value) {
        if (json.is_null()) {
            return std::nullopt;
        }
        return T(decodeValue<typename T::value_type>(json, options, path));
    } else {
        if (json.is_null()) {
            throwError(JSONDecodingError::Kind::valueNotFound, path,
                       "expected a value but found null");
        }
        if constexpr (std::is_same_v<T, bool>) {
            return decodeBool(json, path);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return static_cast<T>(decodeSigned(json, std::numeric_limits<T>::min(),
                                               std::numeric_limits<T>::max(), path));
        } else if constexpr (std::is_integral_v<T>) {
            return static_cast<T>(decodeUnsigned(json, std::numeric_limits<T>::max(), path));
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(decodeDouble(json, path));
        } else if constexpr (std::is_same_v<T, std::string>) {
            return decodeString(json, path);
        } else if constexpr (std::is_same_v<T, Date>) {
            return decodeDate(json, options, path);
        } else if constexpr (std::is_same_v<T, Data>) {
            return decodeData(json, path);
        } else if constexpr (std::is_same_v<T, URL>) {
            return decodeURL(json, path);
        } else if constexpr (std::is_same_v<T, UUID>) {
            return decodeUUID(json, path);
        } else if constexpr (IsVector<T>::value) {
            requireArray(json, path);
            T result;
            result.reserve(json.size());
            for (std::size_t index = 0; index < json.size(); ++index) {
                const JSONCodingPath step{path, {}, index};
                result.push_back(decodeValue<typename T::value_type>(json[index], options, &step));
            }
            return result;
        } else if constexpr (IsSet<T>::value) {
            requireArray(json, path);
            T result;
            for (std::size_t index = 0; index < json.size(); ++index) {
                const JSONCodingPath step{path, {}, index};
                result.insert(decodeValue<typename T::value_type>(json[index], options, &step));
            }
            return result;
        } else if constexpr (IsStringMap<T>::value) {
            requireObject(json, path);
            T result;
            for (const auto& [key, element] : json.items()) {
                const JSONCodingPath step{path, key, std::nullopt};
                result.insert_or_assign(
                    key, decodeValue<typename T::mapped_type>(element, options, &step));
            }
            return result;
        } else if constexpr (Decodable<T>) {
            return decodeJSON(JSONReader(json, options, path), std::type_identity<T>{});
        } else if constexpr (StringRawValueEnum<T>) {
            const std::string raw = decodeString(json, path);
            if (auto value = fromRawValue(std::string_view(raw), std::type_identity<T>{})) {
                return *value;
            }
            throwError(JSONDecodingError::Kind::dataCorrupted, path,
                       "unknown raw value \"" + raw + "\"");
        } else if constexpr (IntegerRawValueEnum<T>) {
            const std::int64_t raw = decodeSigned(json, std::numeric_limits<std::int64_t>::min(),
                                                  std::numeric_limits<std::int64_t>::max(), path);
            if (auto value = fromRawValue(raw, std::type_identity<T>{})) {
                return *value;
            }
            throwError(JSONDecodingError::Kind::dataCorrupted, path,
                       "unknown raw value " + std::to_string(raw));
        } else {
            static_assert(alwaysFalse<T>, "no JSON decoding for this type: provide decodeJSON(), "
                                          "or toRawValue() / fromRawValue() for an enum");
        }
    }
}

} // namespace json_detail

// The value as a JSON tree. Throws JSONEncodingError for non-finite numbers.
template <class T>
[[nodiscard]] JSON encodeToJSON(const T& value, const JSONCodingOptions& options = {}) {
    return json_detail::encodeValue(value, options, nullptr);
}

// The value as JSON text (see serializeJSON). Throws JSONEncodingError for non-finite numbers.
template <class T>
[[nodiscard]] std::string encodeToString(const T& value, const JSONCodingOptions& options = {}) {
    return serializeJSON(encodeToJSON(value, options), options);
}

template <class T>
[[nodiscard]] Data encodeToData(const T& value, const JSONCodingOptions& options = {}) {
    return dataFromString(encodeToString(value, options));
}

// Throws JSONDecodingError.
template <class T>
[[nodiscard]] T decodeFromJSON(const JSON& json, const JSONCodingOptions& options = {}) {
    return json_detail::decodeValue<T>(json, options, nullptr);
}

// Throws JSONDecodingError, for malformed text as for a value that does not fit T.
template <class T>
[[nodiscard]] T decodeFromString(std::string_view text, const JSONCodingOptions& options = {}) {
    return decodeFromJSON<T>(parseJSON(text), options);
}

template <class T>
[[nodiscard]] T decodeFromData(const Data& data, const JSONCodingOptions& options = {}) {
    return decodeFromString<T>(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), options);
}

} // namespace veltrane
