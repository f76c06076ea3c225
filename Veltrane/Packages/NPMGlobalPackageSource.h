#pragma once

#include <memory>
#include <string_view>

#include "Veltrane/Packages/NPMGlobalPackageScanner.h"
#include "Veltrane/Sources/InventorySource.h"

namespace veltrane {

// The globally installed npm packages, when the `npm` category is on. Logs its completion with
// the number of rows and the time it took (no rows without a scanner).
class NPMGlobalPackageSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "npmGlobalPackages";

    // A null scanner lists nothing but still logs the completion.
    explicit NPMGlobalPackageSource(std::shared_ptr<const NPMGlobalPackageScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    // The ecosystem's scanner, for the single-row re-checks. May be null.
    [[nodiscard]] const NPMGlobalPackageScanner* scanner() const { return scanner_.get(); }

private:
    std::shared_ptr<const NPMGlobalPackageScanner> scanner_;
};

} // namespace veltrane
