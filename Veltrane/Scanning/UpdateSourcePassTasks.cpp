#include "Veltrane/Scanning/UpdateSourcePassTasks.h"

#include <utility>

#include "Veltrane/Scanning/AndroidStudioComponentRefresh.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/PluginsAndComponentsProvider.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"

namespace veltrane {

UpdateSourcePassTasks withScannerProviderTasks(UpdateSourcePassTasks tasks,
                                               const ApplicationScanner& scanner) {
    using Items = std::vector<AppInventoryItem>;
    using Handler = ApplicationScanProgressHandler;
    if (!tasks.scanPluginsAndComponents) {
        tasks.scanPluginsAndComponents =
            [&scanner](const Items& applications, const Items& existing,
                       const UpdateScanCategories& categories,
                       const ScanProviderFailuresHandler& failures, std::stop_token stop) {
                return veltrane::scanPluginsAndComponents(scanner, applications, existing,
                                                          categories, failures, std::move(stop));
            };
    }
    if (!tasks.scanGoTools) {
        tasks.scanGoTools = [&scanner](const UpdateScanCategories& categories,
                                       const Items& existing, std::stop_token stop) {
            return veltrane::scanGoTools(scanner, categories, existing, std::move(stop));
        };
    }
    if (!tasks.scanCargoCrates) {
        tasks.scanCargoCrates = [&scanner](const UpdateScanCategories& categories,
                                           const Items& existing, std::stop_token stop) {
            return veltrane::scanCargoCrates(scanner, categories, existing, std::move(stop));
        };
    }
    if (!tasks.scanPythonPackages) {
        tasks.scanPythonPackages = [&scanner](const UpdateScanCategories& categories,
                                              const Items& existing, std::stop_token stop) {
            return veltrane::scanPythonPackages(scanner, categories, existing, std::move(stop));
        };
    }
    if (!tasks.scanNPMGlobalPackages) {
        tasks.scanNPMGlobalPackages = [&scanner](const UpdateScanCategories& categories,
                                                 std::stop_token stop) {
            return veltrane::scanNPMGlobalPackages(scanner, categories, std::move(stop));
        };
    }
    if (!tasks.scanComposerGlobalPackages) {
        tasks.scanComposerGlobalPackages = [&scanner](const UpdateScanCategories& categories,
                                                      const Items& existing, std::stop_token stop) {
            return veltrane::scanComposerGlobalPackages(scanner, categories, existing,
                                                        std::move(stop));
        };
    }
    if (!tasks.scanHomebrewFormulae) {
        tasks.scanHomebrewFormulae = [&scanner](const Handler& progress,
                                                const ScanProviderFailuresHandler& failures,
                                                std::stop_token stop) {
            return veltrane::scanHomebrewFormulae(scanner, progress, failures, std::move(stop));
        };
    }
    if (!tasks.scanHomebrewNonAppCasks) {
        tasks.scanHomebrewNonAppCasks =
            [&scanner](const Items& applications, const Handler& progress,
                       const ScanProviderFailuresHandler& failures, std::stop_token stop) {
                return veltrane::scanHomebrewNonAppCasks(scanner, progress, failures, applications,
                                                         std::move(stop));
            };
    }
    if (!tasks.scanAdobeCreativeCloudDesktop) {
        tasks.scanAdobeCreativeCloudDesktop =
            [&scanner](const Items& applications,
                       std::stop_token stop) -> std::optional<UpdateSourcePassTasks::ResultRules> {
            if (!veltrane::scanAdobeCreativeCloudDesktop(scanner, applications, std::move(stop))) {
                return std::nullopt;
            }
            return UpdateSourcePassTasks::ResultRules{};
        };
    }
    if (!tasks.scanAdobeCreativeCloud) {
        tasks.scanAdobeCreativeCloud = [&scanner](const Items& applications,
                                                  const Handler& progress, std::stop_token stop) {
            auto results =
                veltrane::scanAdobeCreativeCloud(scanner, applications, progress, std::move(stop));
            return AdobeCreativeCloudPassResult{{}, std::move(results.components)};
        };
    }
    if (!tasks.scanLogitechOptions) {
        tasks.scanLogitechOptions = [&scanner](const Items& applications, const Handler& progress,
                                               std::stop_token stop) {
            (void)veltrane::scanLogitechOptions(scanner, applications, progress, std::move(stop));
            return UpdateSourcePassTasks::ResultRules{};
        };
    }
    if (!tasks.scanHermesAgent) {
        tasks.scanHermesAgent = [&scanner](const Items& applications, const Handler& progress,
                                           std::stop_token stop) {
            (void)veltrane::scanHermesAgent(scanner, applications, progress, std::move(stop));
            return UpdateSourcePassTasks::ResultRules{};
        };
    }
    if (!tasks.scanAndroidStudioComponents) {
        tasks.scanAndroidStudioComponents =
            [&scanner](const Items& applications, const CatalogEntriesByKey& entries,
                       const UpdateScanCategories& categories, std::stop_token stop) {
                return veltrane::scanAndroidStudioComponents(scanner, applications, entries,
                                                             categories, std::move(stop));
            };
    }
    return tasks;
}

} // namespace veltrane
