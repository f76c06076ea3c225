#include "Veltrane/Scanning/ScanProviderTasks.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "Veltrane/Homebrew/HomebrewFormulaScanner.h"
#include "Veltrane/Homebrew/HomebrewNonAppCaskScanner.h"
#include "Veltrane/Scanning/ScanProviderTasksSupport.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace scan_provider_tasks {

const Clock& clockOf(const ApplicationScanner& scanner) {
    return scanner.context.clock();
}

bool includesBetaUpdates(const ApplicationScanner& scanner) {
    return scanner.includesBetaUpdates ? scanner.includesBetaUpdates() : false;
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

// Sends one report with phase `loadingCatalog` and no counts, when the scan asked for progress.
void reportLoadingCatalogProgress(const InventorySourceInputs& inputs, std::string_view title,
                                  std::string_view detail, std::string_view systemImage) {
    if (!inputs.progress) {
        return;
    }
    ApplicationScanProgress report;
    report.phase = ApplicationScanPhase::loadingCatalog;
    report.title = std::string(title);
    report.detail = std::string(detail);
    report.systemImage = std::string(systemImage);
    inputs.progress(report);
}

void recordInfo(const InventorySourceInputs& inputs, const std::string& message) {
    inputs.record(VeltraneDebugLogLevel::info, scanProviderLogCategory, message);
}

void recordError(const InventorySourceInputs& inputs, const std::string& message) {
    inputs.record(VeltraneDebugLogLevel::error, scanProviderLogCategory, message);
}

template <typename Scanner>
std::shared_ptr<const Scanner> required(std::shared_ptr<const Scanner> scanner,
                                        std::string_view source) {
    if (!scanner) {
        throw std::invalid_argument(std::string(source) + " needs a scanner");
    }
    return scanner;
}

// The Homebrew pattern: progress, timed scan, completion or failure entry, failures reported.
template <typename Scan>
std::vector<AppInventoryItem> runHomebrewTask(const InventorySourceInputs& inputs,
                                              std::string_view providerName,
                                              std::string_view progressDetail, Scan&& scan) {
    reportLoadingCatalogProgress(inputs, checkingHomebrewTitle, progressDetail, "terminal");
    const Clock& clock = inputs.clock;
    const Date start = clock.now();
    try {
        std::vector<AppInventoryItem> items = scan();
        recordInfo(inputs, fmt::format("Provider completed; provider={}; matches={}; "
                                       "durationSeconds={}.",
                                       providerName, items.size(), durationSince(clock, start)));
        return items;
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error)) {
            return {};
        }
        recordError(inputs, fmt::format("Provider failed; provider={}; error={}.", providerName,
                                        localizedDescription(error)));
        reportFailures(inputs.reportFailures, {failureFromError(providerName, error)});
        return {};
    }
}

// The publisher-service pattern after its gate: progress, timed scan, completion entry with the
// counts `describe` gives, or the failure entry and `onFailure`'s result.
template <typename Result, typename Scan, typename Describe, typename OnFailure>
Result runPublisherTask(const InventorySourceInputs& inputs, std::string_view providerName,
                        std::string_view progressTitle, std::string_view progressDetail,
                        std::string_view systemImage, Scan&& scan, Describe&& describe,
                        OnFailure&& onFailure) {
    reportLoadingCatalogProgress(inputs, progressTitle, progressDetail, systemImage);
    const Clock& clock = inputs.clock;
    const Date start = clock.now();
    try {
        Result result = scan();
        recordInfo(inputs,
                   fmt::format("Provider completed; provider={}; {}; durationSeconds={}.",
                               providerName, describe(result), durationSince(clock, start)));
        return result;
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error)) {
            return Result{};
        }
        const std::string description = localizedDescription(error);
        recordError(inputs, fmt::format("Provider failed; provider={}; durationSeconds={}; "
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

} // namespace

bool isAdobeApplication(const AppInventoryItem& item, std::string_view adobeTeamIdentifier) {
    if (!adobeTeamIdentifier.empty() && item.teamIdentifier == adobeTeamIdentifier) {
        return true;
    }
    return text::lowercased(item.bundleIdentifier).starts_with("com.adobe.");
}

HomebrewFormulaSource::HomebrewFormulaSource(std::shared_ptr<const HomebrewFormulaScanner> scanner)
    : scanner_(required(std::move(scanner), sourceName)) {}

InventorySourceResult HomebrewFormulaSource::run(const InventorySourceInputs& inputs,
                                                 std::stop_token stop) const {
    return {runHomebrewTask(inputs, homebrewFormulaProviderName,
                            "Reading installed command-line tools from Homebrew.",
                            [&] {
                                HomebrewFormulaScanResult result = scanner_->scan({}, stop);
                                // Reported before the items are handed back, so the scan has
                                // registered the failure when it reads the result.
                                if (result.partialFailure) {
                                    reportFailures(inputs.reportFailures, {*result.partialFailure});
                                }
                                return std::move(result.items);
                            }),
            {},
            {}};
}

HomebrewNonAppCaskSource::HomebrewNonAppCaskSource(
    std::shared_ptr<const HomebrewNonAppCaskScanner> scanner)
    : scanner_(required(std::move(scanner), sourceName)) {}

InventorySourceResult HomebrewNonAppCaskSource::run(const InventorySourceInputs& inputs,
                                                    std::stop_token stop) const {
    return {runHomebrewTask(inputs, homebrewNonAppCaskProviderName,
                            "Reading installed command-line and non-app casks from Homebrew.",
                            [&] { return scanner_->scan(inputs.applications, stop); }),
            {},
            {}};
}

AdobeCreativeCloudDesktopSource::AdobeCreativeCloudDesktopSource(
    std::shared_ptr<const AdobeCreativeCloudDesktopUpdateScanner> scanner)
    : scanner_(required(std::move(scanner), sourceName)) {}

AdobeCreativeCloudDesktopUpdateResults
AdobeCreativeCloudDesktopSource::check(const InventorySourceInputs& inputs,
                                       std::stop_token stop) const {
    return scanner_->scan(inputs.applications, std::move(stop));
}

InventorySourceResult AdobeCreativeCloudDesktopSource::run(const InventorySourceInputs& inputs,
                                                           std::stop_token stop) const {
    (void)check(inputs, std::move(stop));
    return {};
}

AdobeCreativeCloudSource::AdobeCreativeCloudSource(
    std::shared_ptr<const AdobeCreativeCloudUpdateScanner> scanner, std::string adobeTeamIdentifier)
    : scanner_(required(std::move(scanner), sourceName))
    , adobeTeamIdentifier_(std::move(adobeTeamIdentifier)) {}

AdobeCreativeCloudScanResults AdobeCreativeCloudSource::check(const InventorySourceInputs& inputs,
                                                              std::stop_token stop) const {
    bool hasAdobeApplication = false;
    for (const auto& application : inputs.applications) {
        if (isAdobeApplication(application, adobeTeamIdentifier_)) {
            hasAdobeApplication = true;
            break;
        }
    }
    if (!hasAdobeApplication) {
        return {};
    }
    return runPublisherTask<AdobeCreativeCloudScanResults>(
        inputs, "Adobe Creative Cloud", "Checking Adobe Creative Cloud",
        "Checking Adobe's live product catalog against installed products.", "cloud",
        [&] { return scanner_->scan(inputs.applications, stop); },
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

InventorySourceResult AdobeCreativeCloudSource::run(const InventorySourceInputs& inputs,
                                                    std::stop_token stop) const {
    InventorySourceResult result;
    for (auto& component : check(inputs, std::move(stop)).components) {
        if (inputs.categories.includes(component)) {
            result.rows.push_back(std::move(component));
        }
    }
    return result;
}

LogitechOptionsSource::LogitechOptionsSource(
    std::shared_ptr<const LogitechOptionsUpdateScanner> scanner)
    : scanner_(required(std::move(scanner), sourceName)) {}

LogitechOptionsUpdateResults LogitechOptionsSource::check(const InventorySourceInputs& inputs,
                                                          std::stop_token stop) const {
    if (!hasBundleIdentifierIgnoringCase(inputs.applications, logitechOptionsBundleIdentifier)) {
        return {};
    }
    return runPublisherTask<LogitechOptionsUpdateResults>(
        inputs, "Logitech Options+", checkingPublisherFeedsTitle,
        "Reading available updates from installed publisher services.", "computermouse",
        [&] { return scanner_->scan(inputs.applications, stop); },
        [](const LogitechOptionsUpdateResults& results) {
            return fmt::format("matches={}", results.size());
        },
        [](const std::string&) { return LogitechOptionsUpdateResults{}; });
}

InventorySourceResult LogitechOptionsSource::run(const InventorySourceInputs& inputs,
                                                 std::stop_token stop) const {
    (void)check(inputs, std::move(stop));
    return {};
}

HermesAgentSource::HermesAgentSource(std::shared_ptr<const HermesAgentUpdateScanner> scanner,
                                     Discovery discoverInstallation)
    : scanner_(required(std::move(scanner), sourceName))
    , discoverInstallation_(std::move(discoverInstallation)) {}

HermesAgentUpdateResults HermesAgentSource::check(const InventorySourceInputs& inputs,
                                                  std::stop_token stop) const {
    if (!discoverInstallation_) {
        return {};
    }
    const bool installed =
        std::any_of(inputs.applications.begin(), inputs.applications.end(),
                    [this](const AppInventoryItem& application) {
                        return !application.path.empty() &&
                               discoverInstallation_(URL::fileURL(application.path, true),
                                                     application.bundleIdentifier);
                    });
    if (!installed) {
        return {};
    }
    return runPublisherTask<HermesAgentUpdateResults>(
        inputs, "Hermes Agent", checkingPublisherFeedsTitle,
        "Checking official release revisions for installed applications.", "bolt.horizontal.circle",
        [&] { return scanner_->scan(inputs.applications, stop); },
        [](const HermesAgentUpdateResults& results) {
            return fmt::format("matches={}", results.size());
        },
        [](const std::string&) { return HermesAgentUpdateResults{}; });
}

InventorySourceResult HermesAgentSource::run(const InventorySourceInputs& inputs,
                                             std::stop_token stop) const {
    (void)check(inputs, std::move(stop));
    return {};
}

} // namespace veltrane
