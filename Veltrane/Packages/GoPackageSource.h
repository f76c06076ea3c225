#pragma once

#include <memory>
#include <string_view>

#include "Veltrane/Packages/GoPackageScanner.h"
#include "Veltrane/Sources/InventorySource.h"

namespace veltrane {

// The installed Go tools, when the `go` category is on and the ecosystem is configured. It neither
// logs nor reports progress.
class GoPackageSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "goTools";

    explicit GoPackageSource(std::shared_ptr<const GoPackageScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    // The ecosystem's scanner, for the single-row re-checks. Never null.
    [[nodiscard]] const GoPackageScanner& scanner() const { return *scanner_; }

private:
    std::shared_ptr<const GoPackageScanner> scanner_;
};

} // namespace veltrane
