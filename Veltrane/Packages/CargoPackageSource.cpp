#include "Veltrane/Packages/CargoPackageSource.h"

#include <stdexcept>
#include <utility>

namespace veltrane {

CargoPackageSource::CargoPackageSource(std::shared_ptr<const CargoPackageScanner> scanner)
    : scanner_(std::move(scanner)) {
    if (!scanner_) {
        throw std::invalid_argument("CargoPackageSource needs a scanner");
    }
}

InventorySourceResult CargoPackageSource::run(const InventorySourceInputs& inputs,
                                              std::stop_token stop) const {
    if (!inputs.categories.cargo) {
        return {};
    }
    return {
        scanner_->scan(std::nullopt, inputs.betaAnswer(), inputs.existingItems, std::move(stop)),
        {},
        {}};
}

} // namespace veltrane
