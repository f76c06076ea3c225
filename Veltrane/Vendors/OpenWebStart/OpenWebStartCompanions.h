#pragma once

// The Java launcher installs companion bundles beside its launcher bundle; they are part of that
// one product, not applications of their own.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

inline constexpr std::string_view openWebStartLauncherBundleName = "OpenWebStart javaws.app";

// The reviewed identifiers of the companion bundles (any letter case) and the publisher's team.
struct OpenWebStartCompanionIdentity {
    std::set<std::string, std::less<>> companionBundleIdentifiers;
    std::string teamIdentifier;

    [[nodiscard]] bool isConfigured() const {
        return !companionBundleIdentifiers.empty() && !teamIdentifier.empty();
    }
};

// The reviewed values in use. Not configured yet, so no bundle is recognised as a companion.
[[nodiscard]] const OpenWebStartCompanionIdentity& openWebStartCompanionIdentity();

// The items in order without the companions (recognised by identifier and team) that sit in the
// same folder as an "OpenWebStart javaws.app" item of the same version, build and source.
[[nodiscard]] std::vector<AppInventoryItem> removingOpenWebStartCompanions(
    std::vector<AppInventoryItem> items,
    const OpenWebStartCompanionIdentity& identity = openWebStartCompanionIdentity());

} // namespace veltrane
