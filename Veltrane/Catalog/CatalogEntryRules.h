#pragma once

// Small pieces that the rules combining and judging catalog entries share.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The preferred value when present, else the other one.
template <typename T>
[[nodiscard]] std::optional<T> firstPresent(const std::optional<T>& preferred,
                                            const std::optional<T>& other) {
    return preferred ? preferred : other;
}

// Whether the version comparison finds the two texts equal (as given, not trimmed).
[[nodiscard]] bool versionTextsEqual(std::string_view a, std::string_view b);

// Whether the text is not empty and every character of it is a Unicode number character.
[[nodiscard]] bool consistsOfNumberCharacters(std::string_view text);

// The paths of every list, each once, in ascending order.
[[nodiscard]] std::vector<std::string>
sortedUniquePaths(std::initializer_list<const std::vector<std::string>*> lists);

} // namespace veltrane
