#pragma once

// Inventory items for tests of the rules on an item. Each builder gives a complete, plausible row
// that the test then changes in the one or two fields it is about.

#include <functional>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane::testing {

// A directly downloaded, validly signed application that is up to date:
//   id and path "/Applications/Example.app", name "Example", bundle identifier
//   "com.example.app", version "1.0", build "100", source `direct`, signing `valid` with team
//   "ABCDE12345", channel `direct`, status `current`, architectures arm64 and x86_64, minimum
//   system "13.0", homepage "https://example.com/".
// No offer, no errors, no catalog policy, no metadata.
[[nodiscard]] AppInventoryItem makeTestItem();

// The same item, then `adjust` applied to it:
//   makeTestItem([](AppInventoryItem& item) { item.source = AppInventoryItem::Source::appStore; })
[[nodiscard]] AppInventoryItem makeTestItem(const std::function<void(AppInventoryItem&)>& adjust);

// The plain item offering `latestVersion` as an update: status `updateAvailable`, the download
// "https://example.com/downloads/Example-<version>.zip" with a SHA-256 digest, and the check time
// 2024-01-01 00:00:00 UTC.
[[nodiscard]] AppInventoryItem makeTestItemOfferingUpdate(std::string_view latestVersion = "2.0");

// The URL of a text the test knows is valid; fails loudly (throws) when it is not.
[[nodiscard]] URL testURL(std::string_view text);

// The five package kinds that are told apart by a path and a bundle-identifier prefix.
enum class TestPackageKind { go, composer, cargo, npm, python };

// A package row of that kind named `name`: both identity prefixes, the package manager's update
// channel, source `direct`, signing `unknown`, status `current`. The key (in `id` and `path`)
// ends in an installation path for npm and Composer and in a fixed digest for the others.
[[nodiscard]] AppInventoryItem makeTestPackageRow(TestPackageKind kind,
                                                  std::string_view name = "example");

} // namespace veltrane::testing
