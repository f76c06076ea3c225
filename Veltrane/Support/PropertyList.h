#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

class PropertyListError : public Error {
public:
    enum class Kind {
        // No bytes at all.
        empty,
        // Neither a readable XML nor a readable binary property list (truncated, garbled).
        malformed,
        // Containers nested deeper than `PropertyListValue::maximumDepth`.
        tooDeep,
        // A value this type does not hold (a keyed-archive UID), or one that cannot be written
        // (text that is not UTF-8 or holds a NUL character).
        unsupportedValue,
        // The root is not a dictionary where one was required.
        notADictionary,
        // A binary list whose shared objects would expand far beyond the size of the file.
        tooLarge,
    };

    PropertyListError(Kind kind, std::string detail);

    [[nodiscard]] Kind kind() const { return kind_; }

private:
    Kind kind_;
};

enum class PropertyListFormat { xml, binary };

// One property-list value: Boolean, integer, real, text, data, date, array or dictionary.
//
// Integers are signed 64-bit. A file may hold an unsigned integer above INT64_MAX; it is read as a
// real (the nearest double), since no signed integer can hold it and dropping the file would lose
// everything else in it. An unsigned C++ integer above INT64_MAX becomes a real for the same
// reason.
//
// Dates keep microseconds. The binary form stores seconds since 2001 as a double and keeps them
// exactly; the XML form writes whole seconds (the fraction is dropped, rounding down), which is
// how XML property lists write dates.
//
// The constructors are implicit on purpose: a value is written where a Boolean, number, text or
// container is expected (`defaults.set("count", 3)`, `Dictionary{{"name", "x"}}`).
class PropertyListValue {
public:
    using Array = std::vector<PropertyListValue>;
    using Dictionary = std::map<std::string, PropertyListValue, std::less<>>;

    enum class Type { boolean, integer, real, text, data, date, array, dictionary };

    // Containers nested deeper than this are refused when reading and writing, so hostile input
    // cannot exhaust the stack.
    static constexpr std::size_t maximumDepth = 512;

    // An empty dictionary, the usual root of a property list.
    PropertyListValue();
    PropertyListValue(bool value);
    PropertyListValue(double value);
    PropertyListValue(std::string value);
    PropertyListValue(std::string_view value);
    PropertyListValue(const char* value);
    PropertyListValue(Data value);
    PropertyListValue(Date value);
    PropertyListValue(Array value);
    PropertyListValue(Dictionary value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) PropertyListValue(T value) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                storage_ = static_cast<double>(value);
                return;
            }
        }
        storage_ = static_cast<std::int64_t>(value);
    }

    [[nodiscard]] Type type() const;

    [[nodiscard]] bool isBoolean() const { return type() == Type::boolean; }
    [[nodiscard]] bool isInteger() const { return type() == Type::integer; }
    [[nodiscard]] bool isReal() const { return type() == Type::real; }
    [[nodiscard]] bool isText() const { return type() == Type::text; }
    [[nodiscard]] bool isData() const { return type() == Type::data; }
    [[nodiscard]] bool isDate() const { return type() == Type::date; }
    [[nodiscard]] bool isArray() const { return type() == Type::array; }
    [[nodiscard]] bool isDictionary() const { return type() == Type::dictionary; }

    // The value when it has that type, absent (or null) otherwise. No conversions.
    [[nodiscard]] std::optional<bool> asBoolean() const;
    [[nodiscard]] std::optional<std::int64_t> asInteger() const;
    [[nodiscard]] std::optional<double> asReal() const;
    [[nodiscard]] std::optional<Date> asDate() const;
    [[nodiscard]] const std::string* asText() const;
    [[nodiscard]] const Data* asData() const;
    [[nodiscard]] const Array* asArray() const;
    [[nodiscard]] Array* asArray();
    [[nodiscard]] const Dictionary* asDictionary() const;
    [[nodiscard]] Dictionary* asDictionary();

    // The member of a dictionary; null when this is no dictionary or has no such key.
    [[nodiscard]] const PropertyListValue* find(std::string_view key) const;

    // Reads an XML or binary property list (told apart by the binary header). Throws
    // PropertyListError for empty, truncated, malformed or too deeply nested input, and for UIDs.
    // Text that is not valid UTF-8 is repaired with U+FFFD.
    [[nodiscard]] static PropertyListValue parse(std::span<const std::uint8_t> bytes);
    // As `parse`, and throws PropertyListError (notADictionary) when the root is no dictionary.
    [[nodiscard]] static Dictionary parseDictionary(std::span<const std::uint8_t> bytes);

    // Writes the value. Throws PropertyListError (unsupportedValue) for text or keys that are not
    // UTF-8 or hold a NUL character, and (tooDeep) past `maximumDepth`.
    [[nodiscard]] static Data serialize(const PropertyListValue& value, PropertyListFormat format);
    // Checks that `serialize` would accept the value, with the same errors, without writing it.
    static void validate(const PropertyListValue& value);

    // A short readable form for logs and test output; not a storage format.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const PropertyListValue& lhs, const PropertyListValue& rhs);
    friend void PrintTo(const PropertyListValue& value, std::ostream* out);

private:
    // The alternatives are in the order of `Type`, which `type()` relies on.
    std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> storage_;
};

// Reads a property-list file of at most `maxBytes` bytes. Throws FileIOError when it is missing,
// not a regular file or too large, and PropertyListError when its contents are not a property list.
[[nodiscard]] PropertyListValue readPropertyListFile(const std::filesystem::path& path,
                                                     std::size_t maxBytes);

} // namespace veltrane
