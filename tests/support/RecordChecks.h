#pragma once

// Checks shared by the tests of stored records: exact JSON text both ways, required keys, and
// that every field takes part in equality and hashing.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Support/JSON.h"

namespace veltrane::testing {

// `value` encodes to exactly `text`, and `text` decodes to `value`.
template <class T>
void expectJSONText(const T& value, std::string_view text) {
    EXPECT_EQ(encodeToString(value), text);
    EXPECT_EQ(decodeFromString<T>(text), value);
}

// The JSON decoding error that decoding `json` as T throws; fails the test when none is thrown.
template <class T>
std::optional<JSONDecodingError> decodingError(const JSON& json) {
    try {
        (void)decodeFromJSON<T>(json);
    } catch (const JSONDecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded although it should not: " << json.dump();
    return std::nullopt;
}

// The same for a JSON text.
template <class T>
std::optional<JSONDecodingError> decodingErrorOfText(std::string_view text) {
    try {
        (void)decodeFromString<T>(text);
    } catch (const JSONDecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded although it should not: " << text;
    return std::nullopt;
}

// `value` encoded and decoded again.
template <class T>
T roundTrip(const T& value) {
    return decodeFromString<T>(encodeToString(value));
}

// Removing any one of `keys` from the object `text` fails the whole value with keyNotFound.
template <class T>
void expectRequiredKeys(std::string_view text, std::initializer_list<std::string_view> keys) {
    const JSON full = parseJSON(text);
    for (const auto key : keys) {
        SCOPED_TRACE(std::string(key));
        JSON json = full;
        ASSERT_EQ(json.erase(std::string(key)), 1U) << "no such key in the fixture";
        const auto error = decodingError<T>(json);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), JSONDecodingError::Kind::keyNotFound);
    }
}

// Each change alters one field of `base`; each changed copy must differ from `base` both in
// equality and in its hash, so no field is left out of either.
template <class T>
void expectEveryFieldCounts(const T& base, const std::vector<std::function<void(T&)>>& changes) {
    const std::size_t baseHash = std::hash<T>{}(base);
    for (std::size_t index = 0; index < changes.size(); ++index) {
        T changed = base;
        changes[index](changed);
        EXPECT_FALSE(changed == base) << "change " << index;
        EXPECT_NE(std::hash<T>{}(changed), baseHash) << "change " << index;
    }
}

} // namespace veltrane::testing
