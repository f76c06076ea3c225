#include "Veltrane/Packages/GoPackageSource.h"

#include <stdexcept>
#include <utility>

namespace veltrane {

GoPackageSource::GoPackageSource(std::shared_ptr<const GoPackageScanner> scanner)
    : scanner_(std::move(scanner)) {
    if (!scanner_) {
        throw std::invalid_argument("GoPackageSource needs a scanner");
    }
}

InventorySourceResult GoPackageSource::run(const InventorySourceInputs& inputs,
                                           std::stop_token stop) const {
    if (!inputs.categories.go) {
        return {};
    }
    return {
        scanner_->scan(std::nullopt, inputs.betaAnswer(), inputs.existingItems, std::move(stop)),
        {},
        {}};
}

} // namespace veltrane
