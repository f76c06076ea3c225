#pragma once

// The row of a Cinema 4D copy that lives inside Adobe After Effects: Creative Cloud updates it
// together with After Effects, so the row offers no download of its own and sends the user to the
// publisher's application instead.

#include <optional>
#include <string_view>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

inline constexpr std::string_view cinema4DAfterEffectsAddOnSummary =
    "Cinema 4D is installed as an Adobe After Effects add-on and is updated through Adobe "
    "Creative Cloud.";

// The item as a vendor-managed Creative Cloud row: channel Adobe Remote Update Manager, status
// self-managed, every offered version, download, Homebrew and Sparkle value cleared, and a policy
// that opens the application. Homepage and release notes point at `adobeGuideURL` (Adobe's page
// on Cinema 4D in After Effects); without one both are absent.
[[nodiscard]] AppInventoryItem
makeCinema4DAfterEffectsAddOnItem(const AppInventoryItem& item,
                                  const std::optional<URL>& adobeGuideURL);

} // namespace veltrane
