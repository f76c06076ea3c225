#pragma once

#include <memory>
#include <string_view>

#include "Veltrane/Packages/PythonPackageScanner.h"
#include "Veltrane/Sources/InventorySource.h"

namespace veltrane {

// The packages of every Python environment, when the `python` category is on and the ecosystem
// is configured. It neither logs nor reports progress.
class PythonPackageSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "pythonPackages";

    explicit PythonPackageSource(std::shared_ptr<const PythonPackageScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    // The ecosystem's scanner, for the single-row re-checks. Never null.
    [[nodiscard]] const PythonPackageScanner& scanner() const { return *scanner_; }

private:
    std::shared_ptr<const PythonPackageScanner> scanner_;
};

} // namespace veltrane
