#pragma once

// Checks that refresh one item rather than a whole scan: the Command Line Tools row, and the four
// publisher-service tasks run over a list holding only the one item.

#include <optional>
#include <stop_token>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"

namespace veltrane {

// The Command Line Tools row brought up to date with the software update check; every other row
// unchanged without any check. Never throws.
[[nodiscard]] AppInventoryItem checkCommandLineToolsRow(const ApplicationScanner& scanner,
                                                        const AppInventoryItem& item,
                                                        std::stop_token stop = {});

[[nodiscard]] std::optional<AdobeCreativeCloudDesktopUpdateResults>
scanAdobeCreativeCloudDesktopForItem(const ApplicationScanner& scanner,
                                     const AppInventoryItem& item, std::stop_token stop = {});
[[nodiscard]] AdobeCreativeCloudScanResults
scanAdobeCreativeCloudForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                              const ApplicationScanProgressHandler& progress,
                              std::stop_token stop = {});
[[nodiscard]] LogitechOptionsUpdateResults
scanLogitechOptionsForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                           const ApplicationScanProgressHandler& progress,
                           std::stop_token stop = {});
[[nodiscard]] HermesAgentUpdateResults
scanHermesAgentForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                       const ApplicationScanProgressHandler& progress, std::stop_token stop = {});

} // namespace veltrane
