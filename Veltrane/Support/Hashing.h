#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Veltrane/Support/Date.h"

namespace veltrane {

// Hashing of records over all their fields. A record specialises std::hash with
//
//   std::size_t operator()(const Record& r) const { return hashFields(r.id, r.name, r.tags); }
//
// and every field type that std::hash knows, plus optionals, lists, sets, maps and dates, is
// combined in order.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
std::size_t hashValue(const T& value);

namespace detail {

template <typename T>
struct Hasher {
    std::size_t operator()(const T& value) const {
        if constexpr (std::is_enum_v<T>) {
            return std::hash<std::underlying_type_t<T>>{}(
                static_cast<std::underlying_type_t<T>>(value));
        } else {
            return std::hash<T>{}(value);
        }
    }
};

template <typename T>
struct Hasher<std::optional<T>> {
    std::size_t operator()(const std::optional<T>& value) const {
        return value ? hashValue(*value) * 31 + 1 : 0x51ed27;
    }
};

template <typename T>
struct Hasher<std::vector<T>> {
    std::size_t operator()(const std::vector<T>& values) const {
        std::size_t seed = values.size();
        for (const auto& value : values) {
            hashCombine(seed, hashValue(value));
        }
        return seed;
    }
};

template <typename T, typename C>
struct Hasher<std::set<T, C>> {
    std::size_t operator()(const std::set<T, C>& values) const {
        std::size_t seed = values.size();
        for (const auto& value : values) {
            hashCombine(seed, hashValue(value));
        }
        return seed;
    }
};

template <typename K, typename V, typename C>
struct Hasher<std::map<K, V, C>> {
    std::size_t operator()(const std::map<K, V, C>& values) const {
        std::size_t seed = values.size();
        for (const auto& [key, value] : values) {
            hashCombine(seed, hashValue(key));
            hashCombine(seed, hashValue(value));
        }
        return seed;
    }
};

template <>
struct Hasher<Date> {
    std::size_t operator()(const Date& date) const {
        return std::hash<long long>{}(date.time_since_epoch().count());
    }
};

} // namespace detail

template <typename T>
std::size_t hashValue(const T& value) {
    return detail::Hasher<T>{}(value);
}

template <typename... Fields>
std::size_t hashFields(const Fields&... fields) {
    std::size_t seed = sizeof...(Fields);
    (hashCombine(seed, hashValue(fields)), ...);
    return seed;
}

} // namespace veltrane
