#include "Veltrane/Vendors/Parsec/ParsecPublisherRules.h"

#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

constexpr std::string_view parsecBundleIdentifier = "tv.parsec.www";

} // namespace

ParsecPublisherRules::ParsecPublisherRules(const DeploymentSettings& deployment,
                                           ProductStateProvider productState)
    : teamIdentifier_(deployment.textOrEmpty(teamIdentifierSettingName)),
      productState_(std::move(productState)) {}

std::vector<std::string> ParsecPublisherRules::bundleIdentifiers() const {
    return {std::string(parsecBundleIdentifier)};
}

std::vector<std::string> ParsecPublisherRules::deploymentSettingNames() const {
    return {std::string(teamIdentifierSettingName)};
}

std::vector<std::pair<std::string, bool>> ParsecPublisherRules::collaborators() const {
    return {{"productStateProvider", static_cast<bool>(productState_)}};
}

std::optional<std::string>
ParsecPublisherRules::productStateVersion(const InspectedBundleIdentity& bundle) const {
    if (bundle.signingStatus != AppInventoryItem::SigningStatus::valid ||
        teamIdentifier_.empty() || !bundle.teamIdentifier ||
        !text::equalsIgnoringCase(*bundle.teamIdentifier, teamIdentifier_) || !productState_) {
        return std::nullopt;
    }
    if (auto state = productState_()) {
        return std::move(state->runtimeVersion);
    }
    return std::nullopt;
}

AppInventoryItem ParsecPublisherRules::adjustInspectedItem(AppInventoryItem item) const {
    return item;
}

AppInventoryItem ParsecPublisherRules::adjustInstalledVersion(AppInventoryItem row) const {
    return row;
}

AppInventoryItem ParsecPublisherRules::correctClosingRow(AppInventoryItem row) const {
    return row;
}

} // namespace veltrane
