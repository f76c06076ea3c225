#pragma once

#include <memory>
#include <string_view>

#include "Veltrane/Packages/CargoPackageScanner.h"
#include "Veltrane/Sources/InventorySource.h"

namespace veltrane {

// The installed Cargo crates, when the `cargo` category is on and the ecosystem is configured. It
// neither logs nor reports progress.
class CargoPackageSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "cargoCrates";

    explicit CargoPackageSource(std::shared_ptr<const CargoPackageScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    // The ecosystem's scanner, for the single-row re-checks. Never null.
    [[nodiscard]] const CargoPackageScanner& scanner() const { return *scanner_; }

private:
    std::shared_ptr<const CargoPackageScanner> scanner_;
};

} // namespace veltrane
