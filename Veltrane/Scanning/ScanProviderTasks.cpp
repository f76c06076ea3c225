#include "Veltrane/Scanning/ScanProviderTasks.h"

#include <utility>

#include <fmt/format.h>

#include "Veltrane/Homebrew/HomebrewFormulaScanner.h"
#include "Veltrane/Homebrew/HomebrewNonAppCaskScanner.h"
#include "Veltrane/Packages/CargoPackageScanner.h"
#include "Veltrane/Packages/ComposerGlobalPackageScanner.h"
#include "Veltrane/Packages/GoPackageScanner.h"
#include "Veltrane/Packages/NPMGlobalPackageScanner.h"
#include "Veltrane/Packages/PythonPackageScanner.h"
#include "Veltrane/Scanning/ScanProviderTasksSupport.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/NumberText.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace scan_provider_tasks {

const Clock& clockOf(const ApplicationScanner& scanner) {
    return scanner.context.clock();
}

std::string durationSince(const Clock& clock, Date start) {
    const auto elapsed = std::chrono::duration<double>(clock.now() - start);
    return formatScanDurationSeconds(elapsed.count());
}

bool includesBetaUpdates(const ApplicationScanner& scanner) {
    return scanner.includesBetaUpdates ? scanner.includesBetaUpdates() : false;
}

void reportLoadingCatalogProgress(const ApplicationScanner& scanner,
                                  const ApplicationScanProgressHandler& progress,
                                  std::string_view title, std::string_view detail,
                                  std::string_view systemImage, const std::stop_token& stop) {
    if (!progress) {
        return;
    }
    ApplicationScanProgress report;
    report.phase = ApplicationScanPhase::loadingCatalog;
    report.title = std::string(title);
    report.detail = std::string(detail);
    report.systemImage = std::string(systemImage);
    // A stopped scan skips the report; the task itself then goes on to its empty result.
    (void)scanner.context.mainExecutor().invokeAndWait([&] { progress(report); }, stop);
}

std::string localizedDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "The operation couldn\u2019t be completed.";
    }
}

ScanProviderFailure failureFromError(std::string_view providerName,
                                     const std::exception_ptr& error) {
    ScanProviderFailure failure;
    failure.providerName = std::string(providerName);
    failure.errorDescription = localizedDescription(error);
    failure.isNetworkTransportError = ScanProviderFailure::detectsNetworkTransportError(error);
    failure.isLocalConnectivityFailure =
        ScanProviderFailure::detectsLocalConnectivityFailure(error);
    return failure;
}

void reportFailures(const ScanProviderFailureHandler& reportFailures,
                    std::vector<ScanProviderFailure> failures) {
    if (reportFailures) {
        reportFailures(failures);
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace scan_provider_tasks

namespace {

using namespace scan_provider_tasks;

constexpr std::string_view checkingHomebrewTitle = "Checking Homebrew";
constexpr std::string_view checkingPublisherFeedsTitle = "Checking Publisher Feeds";

void recordInfo(const ApplicationScanner& scanner, const std::string& message) {
    scanner.record(VeltraneDebugLogLevel::info, scanProviderLogCategory, message);
}

void recordError(const ApplicationScanner& scanner, const std::string& message) {
    scanner.record(VeltraneDebugLogLevel::error, scanProviderLogCategory, message);
}

// The Homebrew pattern: progress, timed scan, completion or failure entry, failures reported.
template <typename Scan>
std::vector<AppInventoryItem>
runHomebrewTask(const ApplicationScanner& scanner, std::string_view providerName,
                std::string_view progressDetail, const ApplicationScanProgressHandler& progress,
                const ScanProviderFailureHandler& failures, const std::stop_token& stop,
                Scan&& scan) {
    reportLoadingCatalogProgress(scanner, progress, checkingHomebrewTitle, progressDetail,
                                 "terminal", stop);
    const Clock& clock = clockOf(scanner);
    const Date start = clock.now();
    try {
        std::vector<AppInventoryItem> items = scan();
        recordInfo(scanner, fmt::format("Provider completed; provider={}; matches={}; "
                                        "durationSeconds={}.",
                                        providerName, items.size(), durationSince(clock, start)));
        return items;
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error)) {
            return {};
        }
        recordError(scanner, fmt::format("Provider failed; provider={}; error={}.", providerName,
                                         localizedDescription(error)));
        reportFailures(failures, {failureFromError(providerName, error)});
        return {};
    }
}

// The publisher-service pattern after its gate: progress, timed scan, completion entry with the
// counts `describe` gives, or the failure entry and `onFailure`'s result.
template <typename Result, typename Scan, typename Describe, typename OnFailure>
Result runPublisherTask(const ApplicationScanner& scanner, std::string_view providerName,
                        std::string_view progressTitle, std::string_view progressDetail,
                        std::string_view systemImage,
                        const ApplicationScanProgressHandler& progress, const std::stop_token& stop,
                        Scan&& scan, Describe&& describe, OnFailure&& onFailure) {
    reportLoadingCatalogProgress(scanner, progress, progressTitle, progressDetail, systemImage,
                                 stop);
    const Clock& clock = clockOf(scanner);
    const Date start = clock.now();
    try {
        Result result = scan();
        recordInfo(scanner,
                   fmt::format("Provider completed; provider={}; {}; durationSeconds={}.",
                               providerName, describe(result), durationSince(clock, start)));
        return result;
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error)) {
            return Result{};
        }
        const std::string description = localizedDescription(error);
        recordError(scanner, fmt::format("Provider failed; provider={}; durationSeconds={}; "
                                         "error={}.",
                                         providerName, durationSince(clock, start), description));
        return onFailure(description);
    }
}

bool hasBundleIdentifierIgnoringCase(const std::vector<AppInventoryItem>& applications,
                                     std::string_view bundleIdentifier) {
    for (const auto& application : applications) {
        if (text::equalsIgnoringCase(application.bundleIdentifier, bundleIdentifier)) {
            return true;
        }
    }
    return false;
}

bool hasHermesAgentInstallation(const ApplicationScanner& scanner,
                                const std::vector<AppInventoryItem>& applications) {
    const auto& discover = scanner.inspector.publisherRules.discoverHermesAgentInstallation;
    if (!discover) {
        return false;
    }
    for (const auto& application : applications) {
        if (application.path.empty()) {
            continue;
        }
        if (discover(URL::fileURL(application.path, true), application.bundleIdentifier)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string formatScanDurationSeconds(double seconds) {
    return formatFixed(seconds, 3);
}

bool isAdobeApplication(const AppInventoryItem& item, std::string_view adobeTeamIdentifier) {
    if (!adobeTeamIdentifier.empty() && item.teamIdentifier == adobeTeamIdentifier) {
        return true;
    }
    return text::lowercased(item.bundleIdentifier).starts_with("com.adobe.");
}

std::vector<AppInventoryItem> scanGoTools(const ApplicationScanner& scanner,
                                          const UpdateScanCategories& categories,
                                          const std::vector<AppInventoryItem>& existingItems,
                                          std::stop_token stop) {
    if (!categories.go || !scanner.goPackageScanner) {
        return {};
    }
    return scanner.goPackageScanner->scan(std::nullopt, includesBetaUpdates(scanner), existingItems,
                                          std::move(stop));
}

std::vector<AppInventoryItem> scanCargoCrates(const ApplicationScanner& scanner,
                                              const UpdateScanCategories& categories,
                                              const std::vector<AppInventoryItem>& existingItems,
                                              std::stop_token stop) {
    if (!categories.cargo || !scanner.cargoPackageScanner) {
        return {};
    }
    return scanner.cargoPackageScanner->scan(std::nullopt, includesBetaUpdates(scanner),
                                             existingItems, std::move(stop));
}

std::vector<AppInventoryItem> scanPythonPackages(const ApplicationScanner& scanner,
                                                 const UpdateScanCategories& categories,
                                                 const std::vector<AppInventoryItem>& existingItems,
                                                 std::stop_token stop) {
    if (!categories.python || !scanner.pythonPackageScanner) {
        return {};
    }
    return scanner.pythonPackageScanner->scan(std::nullopt, includesBetaUpdates(scanner),
                                              std::nullopt, existingItems, std::move(stop));
}

std::vector<AppInventoryItem> scanComposerGlobalPackages(
    const ApplicationScanner& scanner, const UpdateScanCategories& categories,
    const std::vector<AppInventoryItem>& existingItems, std::stop_token stop) {
    if (!categories.composer || !scanner.composerGlobalPackageScanner) {
        return {};
    }
    return scanner.composerGlobalPackageScanner->scan(std::nullopt, existingItems, std::move(stop));
}

std::vector<AppInventoryItem> scanNPMGlobalPackages(const ApplicationScanner& scanner,
                                                    const UpdateScanCategories& categories,
                                                    std::stop_token stop) {
    if (!categories.npm) {
        return {};
    }
    const Clock& clock = clockOf(scanner);
    const Date start = clock.now();
    std::vector<AppInventoryItem> items;
    if (scanner.npmGlobalPackageScanner) {
        items = scanner.npmGlobalPackageScanner->scan(std::nullopt, includesBetaUpdates(scanner),
                                                      std::move(stop));
    }
    recordInfo(scanner,
               fmt::format("Provider completed; provider=npm; matches={}; durationSeconds={}.",
                           items.size(), durationSince(clock, start)));
    return items;
}

std::vector<AppInventoryItem> scanHomebrewFormulae(const ApplicationScanner& scanner,
                                                   const ApplicationScanProgressHandler& progress,
                                                   const ScanProviderFailureHandler& failures,
                                                   std::stop_token stop) {
    if (!scanner.homebrewFormulaScanner) {
        return {};
    }
    return runHomebrewTask(
        scanner, homebrewFormulaProviderName, "Reading installed command-line tools from Homebrew.",
        progress, failures, stop, [&] {
            HomebrewFormulaScanResult result = scanner.homebrewFormulaScanner->scan({}, stop);
            // Reported before the items are handed back, so the scan has
            // registered the failure when it reads the result.
            if (result.partialFailure) {
                reportFailures(failures, {*result.partialFailure});
            }
            return std::move(result.items);
        });
}

std::vector<AppInventoryItem>
scanHomebrewNonAppCasks(const ApplicationScanner& scanner,
                        const ApplicationScanProgressHandler& progress,
                        const ScanProviderFailureHandler& failures,
                        const std::vector<AppInventoryItem>& applications, std::stop_token stop) {
    if (!scanner.homebrewNonAppCaskScanner) {
        return {};
    }
    return runHomebrewTask(
        scanner, homebrewNonAppCaskProviderName,
        "Reading installed command-line and non-app casks from Homebrew.", progress, failures, stop,
        [&] { return scanner.homebrewNonAppCaskScanner->scan(applications, stop); });
}

std::optional<AdobeCreativeCloudDesktopUpdateResults>
scanAdobeCreativeCloudDesktop(const ApplicationScanner& scanner,
                              const std::vector<AppInventoryItem>& applications,
                              std::stop_token stop) {
    if (!scanner.adobeCreativeCloudDesktopUpdateScanner) {
        return std::nullopt;
    }
    return scanner.adobeCreativeCloudDesktopUpdateScanner->scan(applications, std::move(stop));
}

AdobeCreativeCloudScanResults
scanAdobeCreativeCloud(const ApplicationScanner& scanner,
                       const std::vector<AppInventoryItem>& applications,
                       const ApplicationScanProgressHandler& progress, std::stop_token stop) {
    if (!scanner.adobeCreativeCloudUpdateScanner) {
        return {};
    }
    const std::string& teamIdentifier = scanner.inspector.publisherRules.adobeTeamIdentifier;
    bool hasAdobeApplication = false;
    for (const auto& application : applications) {
        if (isAdobeApplication(application, teamIdentifier)) {
            hasAdobeApplication = true;
            break;
        }
    }
    if (!hasAdobeApplication) {
        return {};
    }
    return runPublisherTask<AdobeCreativeCloudScanResults>(
        scanner, "Adobe Creative Cloud", "Checking Adobe Creative Cloud",
        "Checking Adobe's live product catalog against installed products.", "cloud", progress,
        stop, [&] { return scanner.adobeCreativeCloudUpdateScanner->scan(applications, stop); },
        [](const AdobeCreativeCloudScanResults& results) {
            return fmt::format("appMatches={}; components={}", results.applicationUpdates.size(),
                               results.components.size());
        },
        [](const std::string& description) {
            AdobeCreativeCloudScanResults results;
            results.failureMessage = description;
            return results;
        });
}

LogitechOptionsUpdateResults scanLogitechOptions(const ApplicationScanner& scanner,
                                                 const std::vector<AppInventoryItem>& applications,
                                                 const ApplicationScanProgressHandler& progress,
                                                 std::stop_token stop) {
    if (!scanner.logitechOptionsUpdateScanner ||
        !hasBundleIdentifierIgnoringCase(applications, logitechOptionsBundleIdentifier)) {
        return {};
    }
    return runPublisherTask<LogitechOptionsUpdateResults>(
        scanner, "Logitech Options+", checkingPublisherFeedsTitle,
        "Reading available updates from installed publisher services.", "computermouse", progress,
        stop, [&] { return scanner.logitechOptionsUpdateScanner->scan(applications, stop); },
        [](const LogitechOptionsUpdateResults& results) {
            return fmt::format("matches={}", results.size());
        },
        [](const std::string&) { return LogitechOptionsUpdateResults{}; });
}

HermesAgentUpdateResults scanHermesAgent(const ApplicationScanner& scanner,
                                         const std::vector<AppInventoryItem>& applications,
                                         const ApplicationScanProgressHandler& progress,
                                         std::stop_token stop) {
    if (!scanner.hermesAgentUpdateScanner || !hasHermesAgentInstallation(scanner, applications)) {
        return {};
    }
    return runPublisherTask<HermesAgentUpdateResults>(
        scanner, "Hermes Agent", checkingPublisherFeedsTitle,
        "Checking official release revisions for installed applications.", "bolt.horizontal.circle",
        progress, stop, [&] { return scanner.hermesAgentUpdateScanner->scan(applications, stop); },
        [](const HermesAgentUpdateResults& results) {
            return fmt::format("matches={}", results.size());
        },
        [](const std::string&) { return HermesAgentUpdateResults{}; });
}

} // namespace veltrane
