#pragma once

// The rules that a row rebuilt from a stored application record passes through before anyone
// sees it. The field conversions themselves are `inventoryItem(record)`, which ends with these.

#include <optional>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Model/AppReleaseMetadata.h"
#include "Veltrane/Model/AppVersionMetadata.h"

namespace veltrane {

// The stable and the beta release a restored row offers.
struct RestoredReleases {
    std::optional<AppReleaseMetadata> gaRelease{};
    std::optional<AppReleaseMetadata> betaRelease{};

    bool operator==(const RestoredReleases&) const = default;
};

// From the stored latest-version metadata: on the Sparkle channel its two release tracks;
// otherwise the Obsidian release state's stable version (trimmed) and beta version, each as a
// release that carries only that version and its track. Absent metadata gives no releases.
[[nodiscard]] RestoredReleases
restoredReleases(AppInventoryItem::UpdateChannel channel,
                 const std::optional<AppVersionMetadata>& latestVersionMetadata);

// The closing rules, in this order: this application's own staging build becomes self-managed,
// the FileUtils publisher rule, the appcast-suppression answer (starting from the item's own flag),
// the update-check error as shown, and the Android Studio build rule.
[[nodiscard]] AppInventoryItem normalizedRestoredInventoryItem(AppInventoryItem item);

} // namespace veltrane
