#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Veltrane/Support/DeploymentSettings.h"
#include "Veltrane/Vendors/PublisherRules.h"

namespace veltrane {

// Parsec's product state as its shared data gives it.
struct ParsecProductStateFacts {
    std::optional<std::string> runtimeVersion;
    bool operator==(const ParsecProductStateFacts&) const = default;
};

// The publisher module of Parsec: a signed copy of the publisher's team takes its installed
// version from the product state, since the bundle's own version is the launcher's.
class ParsecPublisherRules final : public PublisherRules {
public:
    using ProductStateProvider = std::function<std::optional<ParsecProductStateFacts>()>;

    // The deployment value naming the publisher's 10-character team identifier; absent, no copy
    // is recognised as the publisher's and the product state is never read.
    static constexpr std::string_view teamIdentifierSettingName = "parsec.teamIdentifier";

    // `productState` empty: the product state is not read.
    explicit ParsecPublisherRules(const DeploymentSettings& deployment,
                                  ProductStateProvider productState = {});

    [[nodiscard]] std::string_view name() const override { return "Parsec"; }
    [[nodiscard]] std::vector<std::string> bundleIdentifiers() const override;
    [[nodiscard]] std::vector<std::string> deploymentSettingNames() const override;
    [[nodiscard]] std::vector<std::pair<std::string, bool>> collaborators() const override;

    [[nodiscard]] const std::string& teamIdentifier() const { return teamIdentifier_; }

    // With a valid signature, the configured team and a product state that names a runtime
    // version: that version.
    [[nodiscard]] std::optional<std::string>
    productStateVersion(const InspectedBundleIdentity& bundle) const override;
    // Unchanged until Parsec's runtime verification is built.
    [[nodiscard]] AppInventoryItem adjustInspectedItem(AppInventoryItem item) const override;
    // Unchanged until Parsec's installed runtime version rule is built.
    [[nodiscard]] AppInventoryItem adjustInstalledVersion(AppInventoryItem row) const override;
    // Unchanged until Parsec's runtime version check is built.
    [[nodiscard]] AppInventoryItem correctClosingRow(AppInventoryItem row) const override;

private:
    std::string teamIdentifier_;
    ProductStateProvider productState_;
};

} // namespace veltrane
