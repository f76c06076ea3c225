#include "Veltrane/Scanning/CommandLineToolsRowCheck.h"

#include "Veltrane/Scanning/MacOSUpdateProviders.h"
#include "Veltrane/Scanning/ScanProviderTasksSupport.h"
#include "Veltrane/Scanning/UpdateSourcePassTasks.h"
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

namespace {

// Runs `check` of the registered source of type `Source` over the one item; `absent` when the
// source is not registered.
template <typename Source, typename Result>
Result checkForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                    const ApplicationScanProgressHandler& progress, std::stop_token stop,
                    Result absent) {
    const auto source = scanner.inventorySource<Source>();
    if (!source) {
        return absent;
    }
    const std::vector<AppInventoryItem> applications{item};
    const UpdateScanCategories categories = UpdateScanCategories::all();
    const auto inputs = scannerSourceInputs(scanner, applications, {}, categories,
                                            sourceProgressOnMainThread(scanner, progress, stop));
    return source->check(inputs, std::move(stop));
}

} // namespace

std::optional<AdobeCreativeCloudDesktopUpdateResults>
scanAdobeCreativeCloudDesktopForItem(const ApplicationScanner& scanner,
                                     const AppInventoryItem& item, std::stop_token stop) {
    return checkForItem<AdobeCreativeCloudDesktopSource>(
        scanner, item, {}, std::move(stop),
        std::optional<AdobeCreativeCloudDesktopUpdateResults>{});
}

AdobeCreativeCloudScanResults
scanAdobeCreativeCloudForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                              const ApplicationScanProgressHandler& progress,
                              std::stop_token stop) {
    return checkForItem<AdobeCreativeCloudSource>(scanner, item, progress, std::move(stop),
                                                  AdobeCreativeCloudScanResults{});
}

LogitechOptionsUpdateResults
scanLogitechOptionsForItem(const ApplicationScanner& scanner, const AppInventoryItem& item,
                           const ApplicationScanProgressHandler& progress, std::stop_token stop) {
    return checkForItem<LogitechOptionsSource>(scanner, item, progress, std::move(stop),
                                               LogitechOptionsUpdateResults{});
}

HermesAgentUpdateResults scanHermesAgentForItem(const ApplicationScanner& scanner,
                                                const AppInventoryItem& item,
                                                const ApplicationScanProgressHandler& progress,
                                                std::stop_token stop) {
    return checkForItem<HermesAgentSource>(scanner, item, progress, std::move(stop),
                                           HermesAgentUpdateResults{});
}

} // namespace veltrane
