#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/CatalogUpdatePolicy.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Platform/UserDefaults.h"

namespace veltrane {

// Reads an integer setting of another application (its identifier, the key).
using IntegerApplicationPreferenceReader = std::function<std::optional<std::int64_t>(
    std::string_view applicationID, std::string_view key)>;

// The extra appcast channel names the pinned Sparkle rule allows for the item
// (`CatalogSparkleStableChannelPolicy.stableChannels`): empty unless the installed copy is
// provably the rule's application, recent enough, and its own setting has reached the rule's
// value. A null reader reads as no setting.
[[nodiscard]] std::set<std::string>
stableChannels(const CatalogSparkleStableChannelPolicy& policy, const AppInventoryItem& item,
               const IntegerApplicationPreferenceReader& readPreference);
// The same, reading the setting through the environment.
[[nodiscard]] std::set<std::string> stableChannels(const CatalogSparkleStableChannelPolicy& policy,
                                                   const AppInventoryItem& item,
                                                   const InventoryRuleEnvironment& environment);

// The rule's channel names that are non-empty, lower case, untrimmed-equal and no pre-release
// channel name (`CatalogSparkleStableChannelPolicy.acceptableChannelNames`).
[[nodiscard]] std::set<std::string>
acceptableChannelNames(const CatalogSparkleStableChannelPolicy& policy);

// An integer setting of another application, read from its preferences domain through `defaults`
// (`readIntegerApplicationPreference`). Booleans, texts, fractional and non-finite numbers and
// unreadable domains read as absent.
[[nodiscard]] std::optional<std::int64_t>
readIntegerApplicationPreference(const UserDefaults& defaults, std::string_view applicationID,
                                 std::string_view key);

// The release-channel gate of a catalog offer (`CatalogUpdatePolicy.allowsOfferedReleaseChannel`):
// true without a required channel or when the installed copy is on it; otherwise only the pinned
// Droppy beta rule can allow the offer, following the item's release preference (read from the
// environment's defaults) and `includeBetaUpdates`.
[[nodiscard]] bool allowsOfferedReleaseChannel(const CatalogUpdatePolicy& policy,
                                               const AppInventoryItem& item,
                                               bool includeBetaUpdates,
                                               const InventoryRuleEnvironment& environment);

} // namespace veltrane
