#include "Veltrane/Scanning/UpdateSourcePassTasks.h"

#include <utility>

#include "Veltrane/Scanning/AndroidStudioComponentRefresh.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/PluginsAndComponentsProvider.h"

namespace veltrane {

namespace {

// Waits for the catalog lookups: the components are matched against their entries.
class AndroidStudioComponentsSource final : public InventorySource {
public:
    explicit AndroidStudioComponentsSource(const ApplicationScanner& scanner)
        : scanner_(scanner) {}

    [[nodiscard]] std::string_view name() const override { return "androidStudioComponents"; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::afterCatalogs;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override {
        static const CatalogEntriesByKey noEntries;
        const CatalogEntriesByKey& entries =
            inputs.catalogEntries != nullptr ? *inputs.catalogEntries : noEntries;
        return {scanAndroidStudioComponents(scanner_, inputs.applications, entries,
                                            inputs.categories, std::move(stop)),
                {},
                {}};
    }

private:
    const ApplicationScanner& scanner_;
};

class PluginsAndComponentsSource final : public InventorySource {
public:
    explicit PluginsAndComponentsSource(const ApplicationScanner& scanner)
        : scanner_(scanner) {}

    [[nodiscard]] std::string_view name() const override { return "pluginsAndComponents"; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override {
        return {scanPluginsAndComponents(scanner_, inputs.applications, inputs.existingItems,
                                         inputs.categories, inputs.reportFailures, std::move(stop)),
                {},
                {}};
    }

private:
    const ApplicationScanner& scanner_;
};

} // namespace

ApplicationScanProgressHandler
sourceProgressOnMainThread(const ApplicationScanner& scanner,
                           const ApplicationScanProgressHandler& progress, std::stop_token stop) {
    if (!progress) {
        return {};
    }
    return [mainExecutor = &scanner.context.mainExecutor(), progress,
            stop = std::move(stop)](const ApplicationScanProgress& report) {
        // A stopped scan skips the report; the source itself then goes on to its empty result.
        (void)mainExecutor->invokeAndWait([&] { progress(report); }, stop);
    };
}

InventorySourceInputs scannerSourceInputs(const ApplicationScanner& scanner,
                                          const std::vector<AppInventoryItem>& applications,
                                          const std::vector<AppInventoryItem>& existingItems,
                                          const UpdateScanCategories& categories,
                                          ApplicationScanProgressHandler progress,
                                          ScanProviderFailuresHandler reportFailures) {
    return {applications,
            existingItems,
            categories,
            nullptr,
            std::move(progress),
            std::move(reportFailures),
            scanner.context.clock(),
            [context = scanner.context](VeltraneDebugLogLevel level, std::string_view category,
                                        std::string_view message) {
                context.record(level, category, message);
            },
            scanner.includesBetaUpdates};
}

std::vector<std::shared_ptr<const InventorySource>>
scannerInventorySources(const ApplicationScanner& scanner) {
    return {std::make_shared<const AndroidStudioComponentsSource>(scanner),
            std::make_shared<const PluginsAndComponentsSource>(scanner)};
}

} // namespace veltrane
