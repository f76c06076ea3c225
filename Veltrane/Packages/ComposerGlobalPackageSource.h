#pragma once

#include <memory>
#include <string_view>

#include "Veltrane/Packages/ComposerGlobalPackageScanner.h"
#include "Veltrane/Sources/InventorySource.h"

namespace veltrane {

// The globally installed Composer packages, when the `composer` category is on and the ecosystem
// is configured. It neither logs nor reports progress.
class ComposerGlobalPackageSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "composerGlobalPackages";

    explicit ComposerGlobalPackageSource(
        std::shared_ptr<const ComposerGlobalPackageScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    // The ecosystem's scanner, for the single-row re-checks. Never null.
    [[nodiscard]] const ComposerGlobalPackageScanner& scanner() const { return *scanner_; }

private:
    std::shared_ptr<const ComposerGlobalPackageScanner> scanner_;
};

} // namespace veltrane
