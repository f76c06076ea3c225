#pragma once

// The scanner's view of macOS Software Update: the check, the public security feed, the items
// built from the offers, and the re-check of one system row.

#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Updates/MacOSSoftwareUpdate.h"
#include "Veltrane/Updates/SOFAMacOSSecurityFeed.h"

namespace veltrane {

// The outcome of re-checking one system row.
struct MacOSSystemUpdateScanResult {
    enum class Kind { update, unavailable, noUpdate };

    Kind kind = Kind::unavailable;
    // Present exactly for `update`.
    std::optional<AppInventoryItem> item;

    bool operator==(const MacOSSystemUpdateScanResult&) const = default;
};

// Runs the scanner's software update check and logs its outcome; `unavailable` without a log
// line when the scanner has no checker. Never throws.
[[nodiscard]] MacOSSoftwareUpdateCheckResult
checkMacOSSoftwareUpdates(const ApplicationScanner& scanner, std::stop_token stop = {});

// Fetches the public macOS security feed and logs the outcome; null when the scanner has no
// provider (no log line) or the fetch failed (logged as an error). Never throws.
[[nodiscard]] std::shared_ptr<const SOFAMacOSSecurityFeed>
fetchSOFAMacOSSecurityFeed(const ApplicationScanner& scanner, std::stop_token stop = {});

// One item per offer (the first offer wins for an id), security status only for macOS offers
// when a feed is given, put after the existing items that are not system rows. Without an item
// builder the existing items come back unchanged: no offer can become an item then, and the
// system rows must not vanish for that.
[[nodiscard]] std::vector<AppInventoryItem>
mergeMacOSSoftwareUpdateItems(const ApplicationScanner& scanner,
                              const std::vector<AppInventoryItem>& existingItems,
                              const std::vector<MacOSSoftwareUpdate>& offers,
                              const std::shared_ptr<const SOFAMacOSSecurityFeed>& feed);

// Re-checks the system row `itemID`: the check, the feed when an offer is for macOS, the items,
// and the item of that id. An offer list without it gives `noUpdate` after a complete check and
// `unavailable` after a partial one. Never throws.
[[nodiscard]] MacOSSystemUpdateScanResult recheckMacOSItem(const ApplicationScanner& scanner,
                                                           std::string_view itemID,
                                                           std::stop_token stop = {});

} // namespace veltrane
