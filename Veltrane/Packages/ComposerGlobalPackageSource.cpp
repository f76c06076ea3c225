#include "Veltrane/Packages/ComposerGlobalPackageSource.h"

#include <stdexcept>
#include <utility>

namespace veltrane {

ComposerGlobalPackageSource::ComposerGlobalPackageSource(
    std::shared_ptr<const ComposerGlobalPackageScanner> scanner)
    : scanner_(std::move(scanner)) {
    if (!scanner_) {
        throw std::invalid_argument("ComposerGlobalPackageSource needs a scanner");
    }
}

InventorySourceResult ComposerGlobalPackageSource::run(const InventorySourceInputs& inputs,
                                                       std::stop_token stop) const {
    if (!inputs.categories.composer) {
        return {};
    }
    return {scanner_->scan(std::nullopt, inputs.existingItems, std::move(stop)), {}, {}};
}

} // namespace veltrane
