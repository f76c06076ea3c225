#include "Veltrane/Packages/PythonPackageSource.h"

#include <stdexcept>
#include <utility>

namespace veltrane {

PythonPackageSource::PythonPackageSource(std::shared_ptr<const PythonPackageScanner> scanner)
    : scanner_(std::move(scanner)) {
    if (!scanner_) {
        throw std::invalid_argument("PythonPackageSource needs a scanner");
    }
}

InventorySourceResult PythonPackageSource::run(const InventorySourceInputs& inputs,
                                               std::stop_token stop) const {
    if (!inputs.categories.python) {
        return {};
    }
    return {scanner_->scan(std::nullopt, inputs.betaAnswer(), std::nullopt, inputs.existingItems,
                           std::move(stop)),
            {},
            {}};
}

} // namespace veltrane
