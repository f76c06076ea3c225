#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Vendors/PublisherRules.h"

namespace veltrane {

// The publisher module of Boom 3D: a copy is decided by the entries found for it alone, keeps the
// Homebrew cask found under its own per-copy key, and its release notes explain a release that
// is not acted on.
class Boom3DPublisherRules final : public PublisherRules {
public:
    [[nodiscard]] std::string_view name() const override { return "Boom 3D"; }
    [[nodiscard]] std::vector<std::string> bundleIdentifiers() const override;

    // A copy outside the App Store and the system is decided by its own per-copy entries.
    [[nodiscard]] bool resolvesFromPerCopyEntries(std::string_view bundleIdentifier,
                                                  AppInventoryItem::Source source) const override;
    [[nodiscard]] std::optional<std::string_view>
    homebrewEvidenceBundleIdentifier(const AppInventoryItem& row) const override;
    // Recognises no cask entry until the Boom 3D Homebrew rules are built.
    [[nodiscard]] bool isHomebrewEntry(const CatalogEntry& entry) const override;
    [[nodiscard]] bool explainsNonActionableRelease(const AppInventoryItem& row) const override;
};

} // namespace veltrane
