#include "Veltrane/Scanning/AndroidStudioComponentRefresh.h"

#include <exception>
#include <utility>

#include "Veltrane/Model/ApplicationReleasePreference.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/CatalogProviderLookupRun.h"
#include "Veltrane/Scanning/SingleApplicationCheck.h"
#include "Veltrane/Support/Error.h"

namespace veltrane {

namespace {

constexpr std::string_view androidStudioLogCategory = "scan-android-studio";

std::shared_ptr<const AndroidStudioComponentScanner>
makeComponentScanner(const ApplicationScanner& scanner) {
    if (!scanner.androidStudioComponentScannerFactory) {
        return nullptr;
    }
    return scanner.androidStudioComponentScannerFactory(
        androidStudioComponentScannerSettings(scanner));
}

bool globalBetaAnswer(const ApplicationScanner& scanner) {
    return scanner.includesBetaUpdates && scanner.includesBetaUpdates();
}

} // namespace

AndroidStudioComponentScannerSettings
androidStudioComponentScannerSettings(const ApplicationScanner& scanner) {
    const ScanRootEnvironment environment =
        scanner.rootEnvironment ? scanner.rootEnvironment() : currentScanRootEnvironment();
    return {environment.home, androidStudioComponentArchitecture(scanner.runtimeArchitecture)};
}

std::optional<AppInventoryItem> refreshAndroidStudioComponent(const ApplicationScanner& scanner,
                                                              const AppInventoryItem& row,
                                                              std::stop_token stop) {
    // Without a component scanner nothing could be produced: nothing is inspected or asked.
    if (!row.isAndroidStudioComponent() || !scanner.androidStudioComponentScannerFactory) {
        return std::nullopt;
    }
    try {
        const URL parentURL =
            URL::fileURL(row.catalogUpdatePolicy->androidStudioComponent->parentPath, true);
        // A parent that was moved, deleted or replaced makes the row disappear from the result.
        auto application = inspectApplicationInDetachedTask(scanner, parentURL, true);
        if (!application || !scanner.isAndroidStudioApplication ||
            !scanner.isAndroidStudioApplication(*application)) {
            return std::nullopt;
        }
        // Failed providers do not stop the refresh: the scan runs with whatever was found.
        const CatalogProviderLookupSummary summary = lookUpCatalogEntries(
            {*application}, CatalogMetadataRefreshPolicy::reloadIgnoringCache, {}, std::nullopt,
            catalogsCheckedTitle, scanner.catalogLookup, stop);
        const auto componentScanner = makeComponentScanner(scanner);
        if (!componentScanner) {
            return std::nullopt;
        }

        AndroidStudioComponentScanRequest request;
        request.includePrereleases = includesPrereleases(
            globalBetaAnswer(scanner),
            storedApplicationReleasePreference(*application, scanner.inspector.ruleEnvironment));
        request.applications = {std::move(*application)};
        request.catalogEntriesByBundleIdentifier = summary.catalogEntriesByBundleIdentifier;
        request.targetRowID = row.id;
        request.includePlugins = true;
        request.includeSDKPackages = true;

        for (auto& component : componentScanner->scan(request, stop)) {
            if (component.id == row.id) {
                return std::move(component);
            }
        }
        return std::nullopt;
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (...) {
        scanner.record(VeltraneDebugLogLevel::warning, androidStudioLogCategory,
                       "Android Studio component refresh failed: " +
                           localizedErrorDescription(std::current_exception()));
        return std::nullopt;
    }
}

std::vector<AppInventoryItem>
scanAndroidStudioComponents(const ApplicationScanner& scanner,
                            const std::vector<AppInventoryItem>& applications,
                            const CatalogEntriesByKey& catalogEntriesByBundleIdentifier,
                            const UpdateScanCategories& categories, std::stop_token stop) {
    try {
        const auto componentScanner = makeComponentScanner(scanner);
        if (!componentScanner) {
            return {};
        }
        AndroidStudioComponentScanRequest request;
        request.applications = applications;
        request.catalogEntriesByBundleIdentifier = catalogEntriesByBundleIdentifier;
        // One answer for every component: no per-application preference in a full scan.
        request.includePrereleases = globalBetaAnswer(scanner);
        request.includePlugins = categories.plugins;
        request.includeSDKPackages = categories.components;
        return componentScanner->scan(request, stop);
    } catch (const CancellationError&) {
        return {};
    } catch (...) {
        scanner.record(VeltraneDebugLogLevel::warning, androidStudioLogCategory,
                       "Android Studio component scan failed: " +
                           localizedErrorDescription(std::current_exception()));
        return {};
    }
}

} // namespace veltrane
