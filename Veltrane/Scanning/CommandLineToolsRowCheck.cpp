#include "Veltrane/Scanning/CommandLineToolsRowCheck.h"

#include "Veltrane/Scanning/MacOSUpdateProviders.h"
#include "Veltrane/Scanning/ScanProviderTasksSupport.h"
#include "Veltrane/Updates/SystemSoftwareRules.h"

namespace veltrane {

AppInventoryItem checkCommandLineToolsRow(const ApplicationScanner& scanner,
                                          const AppInventoryItem& item, std::stop_token stop) {
    if (!isXcodeCommandLineToolsItem(item)) {
        return item;
    }
    const MacOSSoftwareUpdateCheckResult result = checkMacOSSoftwareUpdates(scanner, stop);
    const bool includesBetaUpdates = scan_provider_tasks::includesBetaUpdates(scanner);
    const Date now = scan_provider_tasks::clockOf(scanner).now();
    return applyCommandLineToolsUpdateCheck(result, item, includesBetaUpdates, now);
}

std::optional<AdobeCreativeCloudDesktopUpdateResults>
scanAdobeCreativeCloudDesktopForItem(const ApplicationScanner& scanner,
                                     const AppInventoryItem& item, std::stop_token stop) {
    return scanAdobeCreativeCloudDesktop(scanner, {item}, std::move(stop));
}

AdobeCreativeCloudScanResults
scanAdobeCreativeCloudForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                              const ApplicationScanProgressHandler& progress,
                              std::stop_token stop) {
    return scanAdobeCreativeCloud(scanner, {item}, progress, std::move(stop));
}

LogitechOptionsUpdateResults
scanLogitechOptionsForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                           const ApplicationScanProgressHandler& progress, std::stop_token stop) {
    return scanLogitechOptions(scanner, {item}, progress, std::move(stop));
}

HermesAgentUpdateResults scanHermesAgentForItem(const ApplicationScanner& scanner,
                                                const AppInventoryItem& item,
                                                const ApplicationScanProgressHandler& progress,
                                                std::stop_token stop) {
    return scanHermesAgent(scanner, {item}, progress, std::move(stop));
}

} // namespace veltrane
