#include "Veltrane/Packages/NPMGlobalPackageSource.h"

#include <utility>

#include <fmt/format.h>

namespace veltrane {

NPMGlobalPackageSource::NPMGlobalPackageSource(
    std::shared_ptr<const NPMGlobalPackageScanner> scanner)
    : scanner_(std::move(scanner)) {}

InventorySourceResult NPMGlobalPackageSource::run(const InventorySourceInputs& inputs,
                                                  std::stop_token stop) const {
    if (!inputs.categories.npm) {
        return {};
    }
    const Date start = inputs.clock.now();
    InventorySourceResult result;
    if (scanner_) {
        result.rows = scanner_->scan(std::nullopt, inputs.betaAnswer(), std::move(stop));
    }
    inputs.record(VeltraneDebugLogLevel::info, scanProviderLogCategory,
                  fmt::format("Provider completed; provider=npm; matches={}; durationSeconds={}.",
                              result.rows.size(), durationSince(inputs.clock, start)));
    return result;
}

} // namespace veltrane
