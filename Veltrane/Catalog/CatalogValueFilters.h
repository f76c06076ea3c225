#pragma once

// Fixed filters the catalog code applies to values it reads or sends, and the order of keyed
// identity pairs before a hosted-catalog request is built.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

// The entries whose key is exactly "arm64", "x86_64" or "universal" and whose value is one or
// more groups of ASCII digits joined by single dots. Nothing passing gives an empty map.
[[nodiscard]] std::map<std::string, std::string>
filterArchitectureBuilds(const std::map<std::string, std::string>& builds);

// The names that are neither empty nor exactly "Unknown".
[[nodiscard]] std::set<std::string> removingUnknownNames(const std::set<std::string>& names);

// Sorts ascending by key in byte order (code-point order for the composed keys the callers pass);
// the values take no part.
template <class Value>
void sortPairsByKey(std::vector<std::pair<std::string, Value>>& pairs) {
    std::ranges::stable_sort(pairs, {}, &std::pair<std::string, Value>::first);
}

} // namespace veltrane
