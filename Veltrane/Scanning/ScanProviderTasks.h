#pragma once

// The provider tasks of a full scan: one per package ecosystem and per publisher service, run at
// once by the update-source pass. Each decides whether it applies, reports what it checks, calls
// its scanner, logs the outcome in "scan-provider" and returns a result; none throws.

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/ScanProgress.h"
#include "Veltrane/Updates/UpdateScanCategories.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudDesktopUpdateScanner.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudUpdateScanner.h"
#include "Veltrane/Vendors/Hermes/HermesAgentUpdateScanner.h"
#include "Veltrane/Vendors/Logitech/LogitechOptionsUpdateScanner.h"

namespace veltrane {

// Receives the failures of a provider for the scan's network banner; the task waits for it to
// return before it returns itself.
using ScanProviderFailureHandler = std::function<void(const std::vector<ScanProviderFailure>&)>;
inline constexpr std::string_view homebrewFormulaProviderName = "Homebrew Formula";
inline constexpr std::string_view homebrewNonAppCaskProviderName = "Homebrew Non-App Cask";
inline constexpr std::string_view logitechOptionsBundleIdentifier = "com.logi.optionsplus";

using AdobeCreativeCloudDesktopUpdateResults =
    std::map<std::string, AdobeCreativeCloudDesktopUpdateResult>;
using LogitechOptionsUpdateResults = std::map<std::string, LogitechOptionsUpdateResult>;
using HermesAgentUpdateResults = std::map<std::string, HermesAgentUpdateResult>;

// Seconds with three decimals, as the scanner's log lines write durations.
[[nodiscard]] std::string formatScanDurationSeconds(double seconds);

// Whether the application is Adobe's: its team identifier equals `adobeTeamIdentifier` (never
// when that is not configured) or its lower-cased bundle identifier begins with "com.adobe.".
[[nodiscard]] bool isAdobeApplication(const AppInventoryItem& item,
                                      std::string_view adobeTeamIdentifier);

// ---- Package ecosystems (gated by their category and their scanner; no log, no progress) ----

[[nodiscard]] std::vector<AppInventoryItem>
scanGoTools(const ApplicationScanner& scanner, const UpdateScanCategories& categories,
            const std::vector<AppInventoryItem>& existingItems, std::stop_token stop = {});
[[nodiscard]] std::vector<AppInventoryItem>
scanCargoCrates(const ApplicationScanner& scanner, const UpdateScanCategories& categories,
                const std::vector<AppInventoryItem>& existingItems, std::stop_token stop = {});
[[nodiscard]] std::vector<AppInventoryItem>
scanPythonPackages(const ApplicationScanner& scanner, const UpdateScanCategories& categories,
                   const std::vector<AppInventoryItem>& existingItems, std::stop_token stop = {});
[[nodiscard]] std::vector<AppInventoryItem> scanComposerGlobalPackages(
    const ApplicationScanner& scanner, const UpdateScanCategories& categories,
    const std::vector<AppInventoryItem>& existingItems, std::stop_token stop = {});
// Gated by the `npm` category alone; logs its completion (count 0 without a scanner).
[[nodiscard]] std::vector<AppInventoryItem>
scanNPMGlobalPackages(const ApplicationScanner& scanner, const UpdateScanCategories& categories,
                      std::stop_token stop = {});

// ---- Homebrew (gated by their scanner; failures reported) ----

[[nodiscard]] std::vector<AppInventoryItem>
scanHomebrewFormulae(const ApplicationScanner& scanner,
                     const ApplicationScanProgressHandler& progress,
                     const ScanProviderFailureHandler& reportFailures, std::stop_token stop = {});
[[nodiscard]] std::vector<AppInventoryItem> scanHomebrewNonAppCasks(
    const ApplicationScanner& scanner, const ApplicationScanProgressHandler& progress,
    const ScanProviderFailureHandler& reportFailures,
    const std::vector<AppInventoryItem>& applications, std::stop_token stop = {});

// ---- Publisher services ----

// Absent when the scanner has no Creative Cloud Desktop scanner.
[[nodiscard]] std::optional<AdobeCreativeCloudDesktopUpdateResults>
scanAdobeCreativeCloudDesktop(const ApplicationScanner& scanner,
                              const std::vector<AppInventoryItem>& applications,
                              std::stop_token stop = {});
// A failed check gives empty results carrying the error's text in `failureMessage`.
[[nodiscard]] AdobeCreativeCloudScanResults
scanAdobeCreativeCloud(const ApplicationScanner& scanner,
                       const std::vector<AppInventoryItem>& applications,
                       const ApplicationScanProgressHandler& progress, std::stop_token stop = {});
[[nodiscard]] LogitechOptionsUpdateResults
scanLogitechOptions(const ApplicationScanner& scanner,
                    const std::vector<AppInventoryItem>& applications,
                    const ApplicationScanProgressHandler& progress, std::stop_token stop = {});
[[nodiscard]] HermesAgentUpdateResults
scanHermesAgent(const ApplicationScanner& scanner,
                const std::vector<AppInventoryItem>& applications,
                const ApplicationScanProgressHandler& progress, std::stop_token stop = {});

} // namespace veltrane
