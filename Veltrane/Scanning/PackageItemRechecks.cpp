#include "Veltrane/Scanning/PackageItemRechecks.h"

#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <utility>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Homebrew/HomebrewAPIMetadataRefresher.h"
#include "Veltrane/Homebrew/HomebrewFormulaScanner.h"
#include "Veltrane/Homebrew/HomebrewNonAppCaskScanner.h"
#include "Veltrane/Packages/CargoPackageSource.h"
#include "Veltrane/Packages/ComposerGlobalPackageSource.h"
#include "Veltrane/Packages/GoPackageSource.h"
#include "Veltrane/Packages/NPMGlobalPackageSource.h"
#include "Veltrane/Packages/PythonPackageSource.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/ScanMetadataSession.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Updates/UpdateRunTimingRecorder.h"

namespace veltrane {

namespace {

bool betaAnswer(const ApplicationScanner& scanner) {
    return scanner.includesBetaUpdates && scanner.includesBetaUpdates();
}

std::optional<AppInventoryItem> firstOf(std::vector<AppInventoryItem> items) {
    if (items.empty()) {
        return std::nullopt;
    }
    return std::move(items.front());
}

// Adds the time since `start` to the current update run's "inventoryObservation", when there is
// a run.
class InventoryObservationTiming {
public:
    explicit InventoryObservationTiming(const Clock& clock)
        : clock_(clock)
        , start_(clock.monotonicNow()) {}

    void record() const {
        const auto recorder = UpdateRunTimingRecorder::current();
        if (!recorder) {
            return;
        }
        const std::chrono::duration<double> elapsed = clock_.monotonicNow() - start_;
        recorder->record(std::string(inventoryObservationMeasurement), elapsed.count());
    }

private:
    const Clock& clock_;
    MonotonicTime start_;
};

const Clock& scannerClock(const ApplicationScanner& scanner) {
    return scanner.inspector.clock != nullptr ? *scanner.inspector.clock : systemClock();
}

// The row among `candidates` with the item's id or, when the item has a Homebrew name, with that
// name.
std::optional<AppInventoryItem> pickHomebrewRow(std::vector<AppInventoryItem> candidates,
                                                const AppInventoryItem& item) {
    for (auto& candidate : candidates) {
        if (candidate.id == item.id ||
            (item.homebrewCaskToken && candidate.homebrewCaskToken == item.homebrewCaskToken)) {
            return std::move(candidate);
        }
    }
    return std::nullopt;
}

// Runs `check` with the tapped-repository refresh skipped and a metadata session of its own as
// the current one; the caller's values come back when the scope ends.
template <typename Check>
std::optional<AppInventoryItem> withFreshHomebrewMetadata(Check&& check) {
    // The context refers to the session weakly; this call owns it.
    const auto session = std::make_shared<ScanMetadataSession>();
    TaskContext context = TaskContext::current();
    context.setValue(std::string(ScanMetadataSession::currentContextKey),
                     std::weak_ptr<ScanMetadataSession>(session));
    context.setValue(std::string(homebrewSkipsTappedRepositoryRefreshContextKey), true);
    const TaskContext::Scope scope(std::move(context));
    return check();
}

} // namespace

bool carriesPackagePrefixes(const AppInventoryItem& item, const PackageIdentityPrefixes& prefixes) {
    return item.path.starts_with(prefixes.path) &&
           item.bundleIdentifier.starts_with(prefixes.bundleIdentifier);
}

std::vector<AppInventoryItem> recheckPythonEnvironment(const ApplicationScanner& scanner,
                                                       const AppInventoryItem& item,
                                                       std::stop_token stop) {
    const auto source = scanner.inventorySource<PythonPackageSource>();
    if (!carriesPackagePrefixes(item, pythonPackagePrefixes) || !item.installedVersionMetadata ||
        !item.installedVersionMetadata->pythonPackage || !source) {
        return {};
    }
    const URL root =
        realpathResolvedURL(item.installedVersionMetadata->pythonPackage->candidate.root);
    return source->scanner().scan(std::nullopt, betaAnswer(scanner), root.path(), {}, stop);
}

std::optional<AppInventoryItem> recheckPythonPackage(const ApplicationScanner& scanner,
                                                     const AppInventoryItem& item,
                                                     std::stop_token stop) {
    const auto source = scanner.inventorySource<PythonPackageSource>();
    if (!carriesPackagePrefixes(item, pythonPackagePrefixes) || !source) {
        return std::nullopt;
    }
    return firstOf(source->scanner().scan(item.id, betaAnswer(scanner), std::nullopt, {}, stop));
}

std::optional<AppInventoryItem> recheckGoTool(const ApplicationScanner& scanner,
                                              const AppInventoryItem& item, std::stop_token stop) {
    const auto source = scanner.inventorySource<GoPackageSource>();
    if (!carriesPackagePrefixes(item, goToolPrefixes) || !source) {
        return std::nullopt;
    }
    return firstOf(source->scanner().scan(item.id, betaAnswer(scanner), {item}, stop));
}

std::optional<AppInventoryItem> recheckCargoCrate(const ApplicationScanner& scanner,
                                                  const AppInventoryItem& item,
                                                  std::stop_token stop) {
    const auto source = scanner.inventorySource<CargoPackageSource>();
    if (!carriesPackagePrefixes(item, cargoCratePrefixes) || !source) {
        return std::nullopt;
    }
    return firstOf(source->scanner().scan(item.id, betaAnswer(scanner), {item}, stop));
}

std::optional<AppInventoryItem> recheckComposerPackage(const ApplicationScanner& scanner,
                                                       const AppInventoryItem& item,
                                                       std::stop_token stop) {
    const auto source = scanner.inventorySource<ComposerGlobalPackageSource>();
    if (!carriesPackagePrefixes(item, composerPackagePrefixes) || !source) {
        return std::nullopt;
    }
    return firstOf(source->scanner().scan(item.id, {item}, stop));
}

std::optional<AppInventoryItem> recheckNPMPackage(const ApplicationScanner& scanner,
                                                  const AppInventoryItem& item,
                                                  std::stop_token stop) {
    const auto source = scanner.inventorySource<NPMGlobalPackageSource>();
    if (!carriesPackagePrefixes(item, npmPackagePrefixes) || !source || !source->scanner()) {
        return std::nullopt;
    }
    return firstOf(source->scanner()->scan(item.id, betaAnswer(scanner), stop));
}

std::optional<AppInventoryItem> checkHomebrewFormulaItem(const ApplicationScanner& scanner,
                                                         const AppInventoryItem& item,
                                                         std::stop_token stop) {
    const InventoryObservationTiming timing(scannerClock(scanner));
    const auto source = scanner.inventorySource<HomebrewFormulaSource>();
    if (item.updateChannel != AppInventoryItem::UpdateChannel::homebrewFormula ||
        !item.path.starts_with(identity_key::homebrewFormulaPathPrefix) || !source) {
        timing.record();
        throw CatalogProviderError::missingHomebrewExecutable();
    }
    std::set<std::string> names;
    if (item.homebrewCaskToken) {
        names.insert(*item.homebrewCaskToken);
    }
    HomebrewFormulaScanResult result;
    try {
        result = source->scanner().scan(names, stop);
    } catch (...) {
        timing.record();
        throw;
    }
    if (result.partialFailure) {
        // A formula read beside a partial failure is not trusted as the whole answer.
        timing.record();
        throw CatalogProviderError::commandFailed(result.partialFailure->errorDescription);
    }
    auto picked = pickHomebrewRow(std::move(result.items), item);
    timing.record();
    return picked;
}

std::optional<AppInventoryItem> checkHomebrewNonAppCaskItem(const ApplicationScanner& scanner,
                                                            const AppInventoryItem& item,
                                                            std::stop_token stop) {
    const InventoryObservationTiming timing(scannerClock(scanner));
    const auto source = scanner.inventorySource<HomebrewNonAppCaskSource>();
    if (item.updateChannel != AppInventoryItem::UpdateChannel::homebrewCask ||
        !item.path.starts_with(identity_key::homebrewCaskPathPrefix) || !source) {
        timing.record();
        throw CatalogProviderError::missingHomebrewExecutable();
    }
    std::vector<AppInventoryItem> casks;
    try {
        casks = source->scanner().scan({}, stop);
    } catch (...) {
        timing.record();
        throw;
    }
    auto picked = pickHomebrewRow(std::move(casks), item);
    timing.record();
    return picked;
}

std::optional<AppInventoryItem>
checkHomebrewFormulaItemWithFreshMetadata(const ApplicationScanner& scanner,
                                          const AppInventoryItem& item, std::stop_token stop) {
    return withFreshHomebrewMetadata(
        [&] { return checkHomebrewFormulaItem(scanner, item, std::move(stop)); });
}

std::optional<AppInventoryItem>
checkHomebrewNonAppCaskItemWithFreshMetadata(const ApplicationScanner& scanner,
                                             const AppInventoryItem& item, std::stop_token stop) {
    return withFreshHomebrewMetadata(
        [&] { return checkHomebrewNonAppCaskItem(scanner, item, std::move(stop)); });
}

void prefetchHomebrewTaps(const ApplicationScanner& scanner,
                          std::shared_ptr<ScanMetadataSession> session, const URL& brewExecutable,
                          std::stop_token stop) {
    if (!scanner.homebrewMetadataRefresher) {
        return;
    }
    try {
        const ScanMetadataSessionScope scope(std::move(session));
        scanner.homebrewMetadataRefresher->refreshTaps(brewExecutable, stop);
        scanner.record(VeltraneDebugLogLevel::info, homebrewScanLogCategory,
                       homebrewTapPrefetchCompletedMessage);
    } catch (...) {
        scanner.record(VeltraneDebugLogLevel::warning, homebrewScanLogCategory,
                       homebrewTapPrefetchFailedMessage);
    }
}

} // namespace veltrane
