#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Sources/AppVersionComparator.h"

// Sorting by version. Each element's version text is read once into an `AppVersionSortKey`, and
// the sort compares keys: comparing texts directly would parse both texts again at every step
// once a list outgrows the parse cache.
//
// The version order is not a strict weak order everywhere (two texts can each rank with a third
// and not with each other: "1.2 (45)" ranks with "1.2", "1.2" with "1.2.0", yet "1.2 (45)" is
// newer than "1.2.0"), and the library's sorts are undefined for such an order. These sorts are
// a stable merge that asks one question per step and assumes nothing else, so every input gives a
// permutation in which equal versions keep their order and no element is older than the one
// before it.
namespace veltrane {

// The positions 0 to `count` - 1 in stable merge order: position `right` goes before position
// `left` only when `before(right, left)`. Any answers of `before` give a permutation; when
// `before` never holds both ways round, no position is directly followed by one that goes before
// it.
template <typename Before>
[[nodiscard]] std::vector<std::size_t> stableMergeOrder(std::size_t count, Before before) {
    std::vector<std::size_t> order(count);
    for (std::size_t index = 0; index < count; ++index) {
        order[index] = index;
    }
    std::vector<std::size_t> merged(count);
    // Bottom-up: merge neighbouring runs of `width` positions into runs of twice that. Every
    // index stays within its run, whatever the comparisons answer.
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start;
            std::size_t right = middle;
            std::size_t out = start;
            while (left < middle && right < end) {
                merged[out++] = before(order[right], order[left]) ? order[right++] : order[left++];
            }
            while (left < middle) {
                merged[out++] = order[left++];
            }
            while (right < end) {
                merged[out++] = order[right++];
            }
        }
        order.swap(merged);
    }
    return order;
}

// The positions of `keys`, oldest version first.
[[nodiscard]] std::vector<std::size_t> versionSortOrder(std::span<const AppVersionSortKey> keys);

// Sorts `items` oldest version first; `versionOf(item)` gives the item's version text.
template <typename T, typename VersionOf>
void sortByVersion(std::vector<T>& items, VersionOf versionOf) {
    std::vector<AppVersionSortKey> keys;
    keys.reserve(items.size());
    for (const T& item : items) {
        keys.emplace_back(std::string_view(versionOf(item)));
    }
    const std::vector<std::size_t> order = versionSortOrder(keys);
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(items[index]));
    }
    items = std::move(sorted);
}

// Sorts version texts oldest first.
void sortVersionTexts(std::vector<std::string>& texts);

} // namespace veltrane
